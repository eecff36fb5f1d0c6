// Numbers as text. The process's number format uses the decimal comma (the
// installations' regional setting) whatever the host locale says; the JSON
// writer passes the full stop explicitly.
// Thread safety: all functions are safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dar {

// The process's decimal separator: ','.
char DecimalSeparator();

// General format with 15 significant digits: "0", "-2,5", "100", "1E20",
// "1E-5", "INF", "-INF", "NAN". Fixed notation while the decimal exponent
// (value = 0.d1d2... x 10^e) lies in -3..15, scientific otherwise.
std::string FormatFloatGeneral(double v, char decimalSeparator);

// FormatFloatGeneral with the process's separator.
std::string FloatToStr(double v);

// Reads a float: optional blanks, sign, digits with the given separator,
// optional exponent, optional blanks. Rejects everything else.
bool TryStrToFloat(std::string_view s, double& out, char decimalSeparator);
bool TryStrToFloat(std::string_view s, double& out);
// As TryStrToFloat; raises EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(std::string_view s);

// Reads a decimal (or "$"/"0x" hexadecimal) integer with optional blanks
// around it and an optional sign; rejects overflow.
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
// Raise EConvertError "'<s>' is not a valid integer value".
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);

}  // namespace dar
