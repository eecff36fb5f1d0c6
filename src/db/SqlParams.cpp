/*
 * Rewrites a statement for positional binding: each named parameter becomes "?" and its name is
 * recorded in order. Quoted runs and comments are copied unchanged, so colons inside them stay
 * literal.
 */
#include "db/SqlParams.h"

namespace dar {
namespace {

bool IsNameChar(char c) {
  // Every byte from 0x80 up counts, so all bytes of a multi-byte UTF-8 character stay inside the
  // name.
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
         u >= 0x80;
}

// Copies the quoted run that starts at `i` (quote character `q`, doubled
// inside) and returns the position after it.
size_t CopyQuoted(const std::string& sql, size_t i, char q, std::string& out) {
  const size_t start = i++;
  while (i < sql.size()) {
    if (sql[i] == q) {
      // A doubled quote is an escaped quote, not the end; an unterminated run is copied to the end
      // of the text.
      if (i + 1 < sql.size() && sql[i + 1] == q) {
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    ++i;
  }
  out.append(sql, start, i - start);
  return i;
}

size_t CopyUntil(const std::string& sql, size_t i, const char* end, std::string& out) {
  const size_t found = sql.find(end, i);
  // The end marker is copied too.
  const size_t stop = found == std::string::npos ? sql.size() : found + std::char_traits<char>::length(end);
  out.append(sql, i, stop - i);
  return stop;
}

}  // namespace

ParsedSql ParseSqlParams(const std::string& sql) {
  ParsedSql parsed;
  std::string& out = parsed.text;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '\'' || c == '"') {
      i = CopyQuoted(sql, i, c, out);
    } else if (c == '-' && next == '-') {
      i = CopyUntil(sql, i, "\n", out);
    } else if (c == '/' && next == '*') {
      i = CopyUntil(sql, i + 2, "*/", out.append("/*"));
    } else if (c == ':' && next == ':') {
      out += ':';
      i += 2;
    } else if (c == ':' && IsNameChar(next)) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      // Repeats are kept: ":id = :id" gives "? = ?" with names id, id.
      parsed.names.push_back(sql.substr(i + 1, end - i - 1));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return parsed;
}

}  // namespace dar
