/*
 * Converts between calendar parts and TDateTime through day arithmetic whose day zero is
 * 1970-01-01, shifted by kEpochDays. EncodeDateTime and DecodeDateTime both treat a negative
 * value's fraction as counting away from zero, and FormatDateTime and TryStrToDateTime build on
 * them. Now prefers a test clock, otherwise reading the system clock converted to local time once
 * per minute per thread.
 */
#include "core/DateTime.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace dar {
namespace {

// Now loads it into a local once, so a concurrent SetClockForTesting cannot swap it between the
// null check and the call.
std::atomic<ClockFunction> g_clock{nullptr};

// Days from 0001-01-01 style civil calendar; algorithm of days_from_civil.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March so the leap day comes last; an era is 400 years of 146097 days,
  // and subtracting 719468 makes 1970-01-01 day zero (1970-01-01 gives era 4, doe 135080,
  // 4*146097+135080-719468 = 0).
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970-01-01; month and day come from the March-based day of
// year, and January and February move into the following civil year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Equals -25569, since 1899-12-30 lies 25569 days before 1970-01-01; subtracting it turns
// Unix-based days into TDateTime days.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// The local time of the current minute's start, kept per thread: the time
// zone's offset changes only at whole minutes, so the seconds of the same
// minute are added to it instead of converting each reading again (the
// conversion takes the C library's time-zone lock).
struct MinutoLocal {
  int64_t minuto = INT64_MIN;  // Unix minutes
  std::tm inicio{};
};

TDateTime SystemNow() {
  using namespace std::chrono;
  const int64_t msUnix = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Floor division, so instants before 1970 still leave a non-negative remainder: msUnix -1 gives
  // second -1 and millisecond 999.
  const int64_t segundos = msUnix >= 0 ? msUnix / 1000 : (msUnix - 999) / 1000;
  const int64_t minuto = segundos >= 0 ? segundos / 60 : (segundos - 59) / 60;
  thread_local MinutoLocal cache;
  // Only the first reading of each new minute calls localtime_r; later readings reuse the
  // broken-down minute start.
  if (cache.minuto != minuto) {
    const std::time_t t = static_cast<std::time_t>(minuto * 60);
    std::tm tm{};
    localtime_r(&t, &tm);
    cache.inicio = tm;
    cache.minuto = minuto;
  }
  const std::tm& tm = cache.inicio;
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec + static_cast<int>(segundos - minuto * 60),
                        static_cast<int>(msUnix - segundos * 1000));
}

std::string Pad(int v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month),
                                     static_cast<unsigned>(day)) - kEpochDays;
  // Example: 1899-12-29 06:00 gives days -1 and time 0.25, so the value is -1.25, not -0.75.
  const double time =
      (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
  // Before the epoch the fraction counts away from zero, as the day count does.
  return TDateTime(days >= 0 ? days + time : days - time);
}

DateParts DecodeDateTime(TDateTime dt) {
  DateParts p;
  double whole = std::trunc(dt.value);
  double frac = std::fabs(dt.value - whole);
  int64_t ms = std::llround(frac * 86400000.0);
  // Rounding can reach a full day (fraction 0.9999999999 gives 86400000 ms); the carry moves the
  // whole part one day further from zero.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += dt.value >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<int64_t>(whole) + kEpochDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime Now() {
  ClockFunction clock = g_clock.load();
  return clock ? clock() : SystemNow();
}

void SetClockForTesting(ClockFunction clock) { g_clock.store(clock); }

TDateTime DateOf(TDateTime dt) { return TDateTime(std::trunc(dt.value)); }
// fabs keeps the time positive for values before the epoch, so -1.25 gives 0.25.
TDateTime TimeOf(TDateTime dt) { return TDateTime(std::fabs(dt.value - std::trunc(dt.value))); }

std::string FormatDateTime(const std::string& pattern, TDateTime dt) {
  const DateParts p = DecodeDateTime(dt);
  std::string out;
  // Set by an hour letter and kept across separators, so in "hh:mm" the mm reads minutes; any
  // other letter clears it.
  bool lastWasHour = false;
  size_t i = 0;
  const size_t n = pattern.size();
  // Counts the letters at i equal to lower in either case, so "Dd" is a run of two.
  auto runOf = [&](char lower) {
    size_t k = i;
    while (k < n && std::tolower(static_cast<unsigned char>(pattern[k])) == lower) ++k;
    return k - i;
  };
  while (i < n) {
    const char c = pattern[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, i + 1);
      if (end == std::string::npos) end = n;
      out.append(pattern, i + 1, end - i - 1);
      i = end < n ? end + 1 : n;
      continue;
    }
    size_t run = 0;
    switch (lc) {
      case 'd':
        run = runOf('d');
        out += run >= 2 ? Pad(p.day, 2) : std::to_string(p.day);
        lastWasHour = false;
        break;
      case 'y':
        run = runOf('y');
        out += run <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
        lastWasHour = false;
        break;
      case 'm':
        run = runOf('m');
        if (lastWasHour) {
          out += run >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        } else {
          out += run >= 2 ? Pad(p.month, 2) : std::to_string(p.month);
        }
        lastWasHour = false;
        break;
      case 'h':
        run = runOf('h');
        out += run >= 2 ? Pad(p.hour, 2) : std::to_string(p.hour);
        lastWasHour = true;
        break;
      case 'n':
        run = runOf('n');
        out += run >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        lastWasHour = false;
        break;
      case 's':
        run = runOf('s');
        out += run >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
        lastWasHour = false;
        break;
      case 'z':
        run = runOf('z');
        out += run >= 3 ? Pad(p.millisecond, 3) : std::to_string(p.millisecond);
        lastWasHour = false;
        break;
      default:
        run = 1;
        out += c;  // ':' and '/' are the separators themselves
        break;
    }
    i += run;
  }
  return out;
}

bool TryStrToDateTime(const std::string& text, TDateTime& out) {
  int a = 0, b = 0, c = 0, hh = 0, mi = 0, ss = 0;
  char s1 = 0, s2 = 0;
  int consumed = 0;
  const char* t = text.c_str();
  while (*t == ' ') ++t;
  // All five conversions must succeed; %n records how many characters the date used.
  if (std::sscanf(t, "%d%c%d%c%d%n", &a, &s1, &b, &s2, &c, &consumed) < 5) return false;
  if (s1 != s2 || (s1 != '.' && s1 != '/' && s1 != '-')) return false;
  int year, month, day;
  // A first number above 31 can only be a year, so "2024-03-05" reads year-first and "05.03.2024"
  // day-first.
  if (a > 31) {
    year = a; month = b; day = c;
  } else {
    day = a; month = b; year = c;
  }
  const char* rest = t + consumed;
  while (*rest == ' ') ++rest;
  if (*rest) {
    int n2 = 0;
    // %n is not counted in the result, so two matches mean hours and minutes were read; seconds
    // are optional.
    int got = std::sscanf(rest, "%d:%d%n", &hh, &mi, &n2);
    if (got < 2) return false;
    rest += n2;
    if (*rest == ':') {
      int n3 = 0;
      if (std::sscanf(rest, ":%d%n", &ss, &n3) < 1) return false;
      rest += n3;
    }
    while (*rest == ' ') ++rest;
    if (*rest) return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hh < 0 || hh > 23 || mi < 0 ||
      mi > 59 || ss < 0 || ss > 59)
    return false;
  int cy, cm, cd;
  CivilFromDays(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)),
                cy, cm, cd);
  // The round trip rejects days past the month's end: 30.02.2024 maps to 1 March 2024, so the
  // parts differ.
  if (cy != year || cm != month || cd != day) return false;
  out = EncodeDateTime(year, month, day, hh, mi, ss);
  return true;
}

}  // namespace dar
