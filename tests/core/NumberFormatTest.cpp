/*
 * Tests the number conversions. FloatToStr writes a decimal comma and at most fifteen significant
 * digits, and switches to exponent form for very large or very small magnitudes. The readers
 * accept surrounding spaces and only the configured decimal separator. Failure is reported either
 * as a false return from the Try functions or as an EConvertError carrying the text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Exception.h"
#include "core/NumberFormat.h"

namespace dar {
namespace {

TEST(NumberFormatTest, FloatToStrUsesTheDecimalCommaAndFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-2.5, "-2,5"},
      {100.0, "100"},
      {1.5, "1,5"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.25e-7, "1,25E-7"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {-1234.5678, "-1234,5678"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  // Traces: 0.1 + 0.2 is 0.30000000000000004 and rounds to 0,3 at fifteen digits. 123456789012345
  // has fifteen integer digits and stays fixed, while 1e15 needs sixteen and turns into "1E15".
  // 0.0001 stays fixed but 0.00001 becomes "1E-5".
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  // The second argument replaces the decimal comma for this call only.
  EXPECT_EQ(FormatFloatGeneral(-2.5, '.'), "-2.5");
}

TEST(NumberFormatTest, StrToFloatReadsTheProcessFormatOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // "1.5" fails because the default separator is the comma. A missing integer part (",5") or
  // fraction part ("5,") is accepted, but a lone "," is not. Inner spaces ("1 000") and trailing
  // text ("1,5x") reject the whole string.
  const Case cases[] = {
      {"1,5", true, 1.5},     {" -2,25 ", true, -2.25}, {"+3", true, 3.0},
      {"1E3", true, 1000.0},  {"2,5e-1", true, 0.25},   {",5", true, 0.5},
      {"5,", true, 5.0},      {"1.5", false, 0},        {"", false, 0},
      {" ", false, 0},        {"1e", false, 0},         {"abc", false, 0},
      {"1,5x", false, 0},     {"1 000", false, 0},      {",", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  // The same text that failed above succeeds once '.' is passed as the separator.
  EXPECT_TRUE(TryStrToFloat("1.5", v, '.'));
  EXPECT_DOUBLE_EQ(v, 1.5);
}

TEST(NumberFormatTest, ConversionFailuresRaiseEConvertErrorWithTheText) {
  try {
    StrToFloat("1.5");
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the text exactly as given.
    EXPECT_STREQ(e.what(), "'1.5' is not a valid floating point value");
  }
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
}

TEST(NumberFormatTest, StrToIntReadsDecimalAndHexadecimalWithinRange) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Both "$" and "0x" prefixes read hexadecimal. 2147483648 is one past INT32_MAX and is rejected
  // instead of wrapping, while -2147483648 is still accepted. "--1" and a bare "$" with no digits
  // fail.
  const Case cases[] = {
      {"42", true, 42},        {" -7 ", true, -7},   {"$FF", true, 255},
      {"0x10", true, 16},      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},              {"2147483648", false, 0},
      {"", false, 0},          {"1,0", false, 0},    {"--1", false, 0},
      {"$", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // The 64-bit readers keep the same boundary rule: INT64_MAX reads, and one more fails.
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  int64_t big = 0;
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
}

}  // namespace
}  // namespace dar
