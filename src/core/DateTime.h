// TDateTime: a date and time as the count of days since 30 December 1899
// 00:00, the fraction being the time of day. Zero means "no date". A distinct
// type (not a plain double) so that published properties of this type can be
// told apart from other floating properties.
// Thread safety: values; all functions are safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace dar {

struct TDateTime {
  double value = 0.0;

  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double v) : value(v) {}

  friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.value == b.value; }
  friend constexpr bool operator!=(TDateTime a, TDateTime b) { return a.value != b.value; }
};

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Builds a date-time from calendar parts. REQUIRES: valid date and time.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int millisecond = 0);
// Splits a date-time into calendar parts (milliseconds rounded to nearest).
DateParts DecodeDateTime(TDateTime dt);

// The current local date and time. Tests may replace the clock with
// SetClockForTesting (a null function restores the system clock).
TDateTime Now();
using ClockFunction = TDateTime (*)();
void SetClockForTesting(ClockFunction clock);

// Whole days only / time of day only.
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

// Formats a date-time with the system's pattern letters:
//   d, dd day; m, mm month (minutes when right after an h/hh);
//   yy two-digit year, yyy and yyyy four-digit year;
//   h, hh hour; n, nn minutes; s, ss seconds; z, zzz milliseconds;
//   ":" the time separator (":"), "/" the date separator ("/");
//   text in double or single quotes is copied; any other character is copied.
// Letters are accepted in either case ("HH:NN:SS").
// Examples: "dd.mm.yyyy hh:mm:ss", "yyyy-mm-dd hh:nn:ss", "yyyymmdd", "hh:mm",
// and "dd.mm.yyy hh:m:ss" (5 March 2024 14:07:09 gives "05.03.2024 14:7:09").
std::string FormatDateTime(const std::string& pattern, TDateTime dt);

// Parses "dd.mm.yyyy", "dd.mm.yyyy hh:mm", "dd.mm.yyyy hh:mm:ss" (also with
// "/" or "-" between date parts, and "yyyy-mm-dd ..."). Returns false when the
// text is not such a date.
bool TryStrToDateTime(const std::string& text, TDateTime& out);

}  // namespace dar
