#include "core/Encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dar {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at s[i], advancing i; invalid input gives U+FFFD.
char32_t NextUtf8(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  char32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(len);
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
      cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFD;
  return cp;
}

// Decodes the UTF-8 text s into o, which has room for s.size() units, and
// returns the units written. With `whole` false, a character cut at the end
// of s is left: `used` tells how many bytes were decoded.
size_t DecodeUtf8(std::string_view s, char16_t* o, bool whole, size_t& used) {
  char16_t* const first = o;
  size_t i = 0;
  while (i < s.size()) {
#if defined(__SSE2__)
    // Sixteen plain ASCII bytes at a time: most script text is.
    while (i + 16 <= s.size()) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
      if (_mm_movemask_epi8(bytes) != 0) break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
      o += 16;
      i += 16;
    }
    if (i >= s.size()) break;
#endif
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      *o++ = c;
      ++i;
      continue;
    }
    if (!whole) {
      const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      if (i + len > s.size()) break;
    }
    const char32_t cp = NextUtf8(s, i);
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(cp);
    }
  }
  used = i;
  return static_cast<size_t>(o - first);
}

// Appends the decoding of s to out; returns the bytes decoded (see DecodeUtf8).
size_t AppendUtf8AsUtf16(std::string_view s, bool whole, std::u16string& out) {
  const size_t before = out.size();
  out.resize(before + s.size());
  size_t used = 0;
  out.resize(before + DecodeUtf8(s, out.data() + before, whole, used));
  return used;
}

// Appends the UTF-16 units of bytes to out, unpaired surrogates as U+FFFD.
// With `whole` false, a last odd byte and a last leading surrogate are left:
// returns how many bytes were decoded.
size_t AppendUtf16Bytes(std::string_view bytes, bool bigEndian, bool whole, std::u16string& out) {
  const auto unit = [&](size_t i) -> char16_t {
    const unsigned char a = static_cast<unsigned char>(bytes[i]);
    const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  const size_t units = bytes.size() / 2;
  out.reserve(out.size() + units);
  for (size_t k = 0; k < units; ++k) {
    const char16_t u = unit(2 * k);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 < units) {
        const char16_t next = unit(2 * k + 2);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          out += u;
          out += next;
          ++k;
        } else {
          out += u'\uFFFD';
        }
        continue;
      }
      if (!whole) return 2 * k;
      out += u'\uFFFD';
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out += u'\uFFFD';
    } else {
      out += u;
    }
  }
  return whole ? bytes.size() : 2 * units;
}

char16_t Cp1252Unit(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  const char16_t m = kCp1252High[b - 0x80];
  return m ? m : b;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  AppendUtf8AsUtf16(s, true, out);
  return out;
}

namespace {

// The code point that starts at s[i] (an unpaired surrogate gives U+FFFD);
// i moves past it.
char32_t NextUtf16(std::u16string_view s, size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return 0xFFFD;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

size_t Utf8Size(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendUtf8(out, NextUtf16(s, i));
  return out;
}

std::string Utf16ToUtf8Releasing(std::u16string&& s) {
  std::u16string text = std::move(s);
  // Code units converted between two releases of the text's memory.
  constexpr size_t kPedaco = size_t{1} << 19;
  if (text.size() < 4 * kPedaco) return Utf16ToUtf8(text);

  // The result's exact size, so it never moves while it grows; its pages
  // become resident only as they are written.
  size_t tamanho = 0;
  for (size_t i = 0; i < text.size();) tamanho += Utf8Size(NextUtf16(text, i));
  std::string out;
  out.reserve(tamanho);

  const uintptr_t pagina = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto inicio = reinterpret_cast<uintptr_t>(text.data());
  uintptr_t devolvido = (inicio + pagina - 1) / pagina * pagina;  // whole pages of the text only
  const std::u16string_view v(text);
  for (size_t i = 0; i < v.size();) {
    size_t fim = std::min(v.size(), i + kPedaco);
    if (fim < v.size() && v[fim - 1] >= 0xD800 && v[fim - 1] <= 0xDBFF) --fim;  // a pair stays whole
    while (i < fim) AppendUtf8(out, NextUtf16(v, i));
    // The pages of the text already converted hold nothing needed any more:
    // they go back to the system now rather than when the text is freed.
    const uintptr_t convertido = (inicio + i * sizeof(char16_t)) / pagina * pagina;
    if (convertido > devolvido) {
      ::madvise(reinterpret_cast<void*>(devolvido), convertido - devolvido, MADV_DONTNEED);
      devolvido = convertido;
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // A run of ASCII goes over as it is.
    size_t fim = i;
    while (fim < s.size() && static_cast<unsigned char>(s[fim]) < 0x80) ++fim;
    if (fim > i) {
      out.append(s.data() + i, fim - i);
      i = fim;
      continue;
    }
    const char32_t cp = NextUtf8(s, i);
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kCp1252High[k] != 0 && kCp1252High[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
      // The unassigned bytes round-trip through their C1 control characters.
      if (kCp1252High[k] == 0 && cp == static_cast<char32_t>(0x80 + k)) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += ch;
    else AppendUtf8(out, Cp1252Unit(b));
  }
  return out;
}

std::string DecodeTextBytes(std::string_view bytes) {
  // Through UTF-16, so invalid UTF-8 never gets through.
  TextDecoder decoder;
  std::u16string text;
  decoder.Decode(bytes, text);
  decoder.Finish(text);
  return Utf16ToUtf8(text);
}

void TextDecoder::Feed(std::string_view bytes, bool last, std::u16string& out) {
  std::string joined;
  if (!waiting_.empty()) {
    joined = std::move(waiting_);
    joined.append(bytes);
    waiting_.clear();
    bytes = joined;
  }
  if (kind_ == Kind::Undecided) {
    if (bytes.size() < 3 && !last) {
      waiting_.assign(bytes);
      return;
    }
    const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    if (starts("\xEF\xBB\xBF")) {
      kind_ = Kind::Utf8;
      bytes.remove_prefix(3);
    } else if (starts("\xFF\xFE")) {
      kind_ = Kind::Utf16Le;
      bytes.remove_prefix(2);
    } else if (starts("\xFE\xFF")) {
      kind_ = Kind::Utf16Be;
      bytes.remove_prefix(2);
    } else {
      kind_ = Kind::Cp1252;
    }
  }
  size_t used = bytes.size();
  switch (kind_) {
    case Kind::Undecided: break;
    case Kind::Cp1252: {
      const size_t before = out.size();
      out.resize(before + bytes.size());
      char16_t* o = out.data() + before;
      for (const char b : bytes) *o++ = Cp1252Unit(static_cast<unsigned char>(b));
      break;
    }
    case Kind::Utf8: used = AppendUtf8AsUtf16(bytes, last, out); break;
    case Kind::Utf16Le: used = AppendUtf16Bytes(bytes, false, last, out); break;
    case Kind::Utf16Be: used = AppendUtf16Bytes(bytes, true, last, out); break;
  }
  waiting_.assign(bytes.substr(used));
}

std::string ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  struct FdGuard {
    int fd;
    ~FdGuard() { ::close(fd); }
  } guard{fd};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

std::string ReadTextFile(const std::string& path) { return DecodeTextBytes(ReadFileBytes(path)); }

std::string_view Utf8Prefix(std::string_view s, size_t characters) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    if (starts && seen++ == characters) return s.substr(0, i);
  }
  return s;
}

}  // namespace dar
