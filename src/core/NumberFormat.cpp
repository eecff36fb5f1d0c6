/*
 * Formats and reads numbers in the decimal-comma style. FormatFloatGeneral takes the digits and
 * exponent printed by snprintf and lays them out in fixed or scientific form. The readers check
 * the text by hand, rewriting a float into the full-stop form that std::from_chars accepts, and
 * the raising variants wrap the Try functions.
 */
#include "core/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Exception.h"

namespace dar {

char DecimalSeparator() { return ','; }

std::string FormatFloatGeneral(double v, char sep) {
  if (std::isnan(v)) return std::signbit(v) ? "-NAN" : "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";
  char buf[64];
  // d.dddddddddddddde±X : 15 significant digits, correctly rounded.
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string s(buf);
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-') {
    neg = true;
    i = 1;
  }
  std::string digits;
  size_t epos = s.find('e');
  // Keeping only digits drops the point snprintf prints, whatever character the C locale gives it.
  for (size_t k = i; k < epos; ++k)
    if (s[k] >= '0' && s[k] <= '9') digits += s[k];
  int exp10 = std::atoi(s.c_str() + epos + 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) return "0";
  // value = 0.d1d2... x 10^e
  const int e = exp10 + 1;
  std::string out = neg ? "-" : "";
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      out += '0';
      out += sep;
      // Example: 0.00123 gives digits 123 and exp10 -3, so e is -2 and the text is "0,00123".
      out.append(static_cast<size_t>(-e), '0');
      out += digits;
    } else {
      // Example: 100 gives digits 1 and e 3, so two zeros are padded: "100".
      if (static_cast<int>(digits.size()) <= e) {
        out += digits;
        out.append(static_cast<size_t>(e) - digits.size(), '0');
      } else {
        out.append(digits, 0, static_cast<size_t>(e));
        out += sep;
        out.append(digits, static_cast<size_t>(e), std::string::npos);
      }
    }
  } else {
    // Example: 1E20 has e 21 and 1E-5 has e -4, both outside -3..15; x is exp10 again, and a
    // positive exponent gets no "+".
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1, std::string::npos);
    }
    out += 'E';
    const int x = e - 1;
    if (x < 0) out += '-';
    out += std::to_string(x < 0 ? -x : x);
  }
  return out;
}

std::string FloatToStr(double v) { return FormatFloatGeneral(v, DecimalSeparator()); }

bool TryStrToFloat(std::string_view s, double& out, char sep) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b == e) return false;
  std::string norm;
  size_t i = b;
  if (s[i] == '+' || s[i] == '-') {
    if (s[i] == '-') norm += '-';
    ++i;
  }
  size_t intDigits = 0, fracDigits = 0;
  while (i < e && s[i] >= '0' && s[i] <= '9') {
    norm += s[i++];
    ++intDigits;
  }
  // Only the given separator counts: with ',' the text "2.5" stops at "." and is refused by the i
  // != e check.
  if (i < e && s[i] == sep) {
    norm += '.';
    ++i;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      norm += s[i++];
      ++fracDigits;
    }
  }
  // A lone sign or separator has no digits and is refused; ",5" and "5," are accepted.
  if (intDigits + fracDigits == 0) return false;
  if (i < e && (s[i] == 'e' || s[i] == 'E')) {
    norm += 'e';
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) norm += s[i++];
    size_t expDigits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') {
      norm += s[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != e) return false;
  double v = 0;
  const char* first = norm.c_str();
  // from_chars reads only the magnitude and the minus is applied after; a value beyond double's
  // range gives result_out_of_range, so "1e999" is refused.
  if (*first == '-') {
    auto [p, ec] = std::from_chars(first + 1, first + norm.size(), v);
    if (ec != std::errc() || p != first + norm.size()) return false;
    v = -v;
  } else {
    auto [p, ec] = std::from_chars(first, first + norm.size(), v);
    if (ec != std::errc() || p != first + norm.size()) return false;
  }
  out = v;
  return true;
}

bool TryStrToFloat(std::string_view s, double& out) {
  return TryStrToFloat(s, out, DecimalSeparator());
}

double StrToFloat(std::string_view s) {
  double v = 0;
  if (!TryStrToFloat(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  return v;
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  if (b == e) return false;
  bool neg = false;
  if (s[b] == '+' || s[b] == '-') {
    neg = s[b] == '-';
    ++b;
  }
  int base = 10;
  // The sign comes before the prefix, so "-$FF" reads as -255; "0x" alone fails the length test,
  // falls to base 10 and is refused at "x".
  if (b < e && s[b] == '$') {
    base = 16;
    ++b;
  } else if (e - b > 2 && s[b] == '0' && (s[b + 1] == 'x' || s[b + 1] == 'X')) {
    base = 16;
    b += 2;
  }
  if (b == e) return false;
  uint64_t mag = 0;
  auto [p, ec] = std::from_chars(s.data() + b, s.data() + e, mag, base);
  if (ec != std::errc() || p != s.data() + e) return false;
  if (neg) {
    // INT64_MAX + 1 is the magnitude of INT64_MIN; 0 - mag wraps in unsigned arithmetic, so
    // "-9223372036854775808" reads.
    if (mag > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    out = static_cast<int64_t>(0 - mag);
  } else {
    if (mag > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(mag);
  }
  return true;
}

bool TryStrToInt(std::string_view s, int32_t& out) {
  int64_t v = 0;
  // Reading as 64-bit first makes 32-bit overflow a range test: "2147483648" parses but is
  // refused.
  if (!TryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(std::string_view s) {
  int32_t v = 0;
  if (!TryStrToInt(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v))
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return v;
}

}  // namespace dar
