/*
 * Checks the date-time helpers against fixed values: formatting patterns applied to one known
 * instant, the numeric value whose zero is 30.12.1899, round trips through encode and decode,
 * splitting into date and time parts, a replaceable clock, and parsing of the system's date texts.
 * The clock test must hand nullptr back to SetClockForTesting before it ends, so that later tests
 * see the real clock.
 */
#include <gtest/gtest.h>

#include "core/DateTime.h"

namespace dar {
namespace {

struct FormatCase {
  const char* pattern;
  const char* expected;
};

// 5 March 2024 14:07:09.045
class FormatDateTimeTest : public ::testing::TestWithParam<FormatCase> {};

// The last argument is milliseconds, so 45 shows as 045 under zzz. Every case below formats this
// one instant.
TEST_P(FormatDateTimeTest, FormatsThePattern) {
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(FormatDateTime(GetParam().pattern, dt), GetParam().expected);
}

// mm right after an hour gives minutes (14:07) and elsewhere the month, nn gives minutes, letter
// case does not matter, yyy still prints four digits, a single letter drops the leading zero, and
// quoted text is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatDateTimeTest,
    ::testing::Values(FormatCase{"dd.mm.yyyy hh:mm:ss", "05.03.2024 14:07:09"},
                      FormatCase{"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
                      FormatCase{"yyyymmdd", "20240305"},
                      FormatCase{"dd.mm.yyyy", "05.03.2024"},
                      FormatCase{"hh:mm", "14:07"},
                      FormatCase{"HH:NN:SS", "14:07:09"},
                      FormatCase{"dd.mm.yyy hh:m:ss", "05.03.2024 14:7:09"},
                      FormatCase{"d/m/yy", "5/3/24"},
                      FormatCase{"hh:nn:ss.zzz", "14:07:09.045"},
                      FormatCase{"'dia' dd", "dia 05"},
                      FormatCase{"\"mm\" mm", "mm 03"}));

TEST(DateTimeTest, EpochIsZeroAndFormatsAsTheNullDateText) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30).value, 0.0);
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:mm:ss", TDateTime(0)), "30.12.1899 00:00:00");
}

TEST(DateTimeTest, EncodeAndDecodeRoundTrip) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
  };
  // The cases include a leap day at its last millisecond and a day before the epoch, so every
  // field, milliseconds included, must survive the round trip exactly.
  for (const Case c : {Case{2024, 2, 29, 23, 59, 59, 999}, Case{1900, 1, 1, 0, 0, 0, 0},
                       Case{2000, 12, 31, 12, 0, 0, 500}, Case{1899, 12, 29, 6, 0, 0, 0}}) {
    const DateParts p = DecodeDateTime(EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms));
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.mo);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(p.hour, c.h);
    EXPECT_EQ(p.minute, c.mi);
    EXPECT_EQ(p.second, c.s);
    EXPECT_EQ(p.millisecond, c.ms);
  }
  // The value counts days from 30.12.1899 plus the fraction of the day. Before the epoch the whole
  // value is negative: 29.12.1899 06:00 is -1 day and 0.25 day, which gives -1.25.
  EXPECT_EQ(EncodeDateTime(2024, 1, 31).value, 45322.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6).value, -1.25);
}

TEST(DateTimeTest, DateOfAndTimeOfSplitTheValue) {
  const TDateTime dt = EncodeDateTime(2024, 1, 31, 18);
  EXPECT_EQ(DateOf(dt).value, 45322.0);
  // 18:00 is 18/24 = 0.75 of a day, while DateOf keeps only the whole day count 45322.
  EXPECT_DOUBLE_EQ(TimeOf(dt).value, 0.75);
}

TEST(DateTimeTest, ClockCanBeReplacedAndRestored) {
  SetClockForTesting([] { return EncodeDateTime(2030, 6, 1, 8, 30); });
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", Now()), "2030-06-01 08:30");
  SetClockForTesting(nullptr);
  EXPECT_GT(Now().value, EncodeDateTime(2020, 1, 1).value);
}

TEST(DateTimeTest, ParsesTheSystemsDateTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* formatted;  // "dd.mm.yyyy hh:mm:ss" when ok
  };
  // Accepted: dots, slashes and ISO order, with or without seconds. Rejected: dates that do not
  // exist (2023 has no 29 February and April has no 31st), hour 24, mixed separators, trailing
  // text and empty input.
  const Case cases[] = {
      {"31.01.2024", true, "31.01.2024 00:00:00"},
      {"31.01.2024 14:05", true, "31.01.2024 14:05:00"},
      {"31.01.2024 14:05:09", true, "31.01.2024 14:05:09"},
      {"31/01/2024", true, "31.01.2024 00:00:00"},
      {"2024-01-31 14:05:09", true, "31.01.2024 14:05:09"},
      {"30.12.1899 00:00:00", true, "30.12.1899 00:00:00"},
      {"29.02.2023", false, ""},
      {"31.04.2024", false, ""},
      {"31.01.2024 24:00", false, ""},
      {"31.01-2024", false, ""},
      {"31.01.2024 x", false, ""},
      {"", false, ""},
      {"abc", false, ""},
  };
  for (const Case& c : cases) {
    TDateTime dt;
    EXPECT_EQ(TryStrToDateTime(c.text, dt), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:mm:ss", dt), c.formatted) << c.text;
    }
  }
}

}  // namespace
}  // namespace dar
