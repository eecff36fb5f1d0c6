/*
 * ASCII-only text helpers on byte strings. Bytes at or above 128, which include every byte of a
 * multi-byte UTF-8 character, are never trimmed, case-changed or case-folded, so these functions
 * leave non-ASCII text unchanged.
 */
#include "core/StrUtils.h"

namespace dar {

std::string TrimLeft(std::string_view s) {
  // The unsigned cast keeps bytes 128..255 from counting as negative and being trimmed as
  // whitespace; control characters and space (0..32) are trimmed.
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(0, e));
}

// Right side first, then left; an all-blank or empty input gives "".
std::string Trim(std::string_view s) { return TrimLeft(TrimRight(s)); }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Compares byte by byte after folding a-z to A-Z, so "Id" equals "ID" but "é" does not equal "É".
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Example: O'Neil becomes 'O''Neil'; an empty input gives ''.
std::string QuotedStr(std::string_view s) {
  std::string r = "'";
  for (char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  r += '\'';
  return r;
}

// Scans left to right without overlap: "aaa" with from "aa" and to "b" gives "ba". An empty `from`
// returns the input unchanged, because searching for it would never advance.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string r;
  size_t pos = 0;
  while (true) {
    size_t f = s.find(from, pos);
    if (f == std::string_view::npos) break;
    r.append(s, pos, f - pos);
    r.append(to);
    pos = f + from.size();
  }
  r.append(s, pos);
  return r;
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

}  // namespace dar
