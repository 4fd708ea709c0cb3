/*
 * Converts between TDateTime values and calendar dates, times of day and their text. Dates go
 * through a day count in which 01.01.0001 is day 1: DaysFromCivil and CivilFromDays map a year,
 * month and day to and from it, and kDateDelta shifts that count to the TDateTime origin. Split
 * checks a value's range and separates it into whole days and milliseconds, which DecodeDate and
 * DecodeTime read. StrToDate, DateToStr and TimeToStr read FormatSettings() on every call.
 */
#include "platform/DateTime.h"

#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace {

constexpr std::int64_t kMsecsPerDay = 86400000;
// Days from 01.01.0001 (day 1) to 30.12.1899 (TDateTime 0).
constexpr std::int64_t kDateDelta = 693594;

// Days since 01.01.0001 (day 1 being that date) of a valid date.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Counting years from March moves the leap day to the end of the year.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  // y is never negative for the years 1 to 9999 (January of year 1 gives y = 0), so plain division
  // gives the 400-year era of 146097 days.
  const std::int64_t era = y / 400;
  const std::int64_t yoe = y - era * 400;
  // mp numbers the months from March (March 0, January 10, February 11); (153 * mp + 2) / 5 is the
  // number of days before that month, e.g. 306 for January.
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  // Leap days are yoe / 4 - yoe / 100. Example 01.01.0001: y = 0, mp = 10, doy = 306, doe = 306,
  // and the result is 0 + 306 - 306 + 1 = 1.
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // era*146097 + doe counts from 01.03.0000; 306 days later is 01.01.0001.
  return era * 146097 + doe - 306 + 1;
}

// The inverse of DaysFromCivil. z counts from 01.03.0000, so day 1 gives z = 306, and the 400-year
// era is split off with floor division.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t z = days - 1 + 306;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 end a March-based year, so they belong to the next calendar year. Example: day
  // 0 gives 31.12.0000, year 0.
  year = static_cast<int>(era * 400 + yoe + (month <= 2 ? 1 : 0));
}

// Whole days and milliseconds of the time of day; the fraction of a negative value counts
// forward from the midnight of its day, as the value's sign belongs to the day count only.
void Split(TDateTime value, std::int64_t& days, std::int64_t& msecs) {
  // The bounds are one day wider than the dates. -693593.5 truncates to day -693593, which is
  // 01.01.0001 at 12:00. Values that land on 31.12.0000 or 01.01.10000 pass here and are rejected
  // by DecodeDate's year check.
  if (!std::isfinite(value) || value < kMinDateTime - 1 || value > 2958466.0) {
    throw EConvertError("Invalid argument to date encode");
  }
  const double whole = std::trunc(value);
  days = static_cast<std::int64_t>(whole);
  // The fraction is taken without its sign: -1.25 is day -1 at 06:00.
  msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
  // A fraction that rounds up to a whole day, such as 0.9999999999, stays on its day as
  // 23:59:59.999 rather than moving to the next.
  if (msecs >= kMsecsPerDay) msecs = kMsecsPerDay - 1;
}

// Pads with zeros up to width and never cuts digits: 5 at width 2 gives "05", 2003 at width 2
// stays "2003".
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// Counts how often the character at s[i] repeats from i on.
std::size_t RunLength(const std::string& s, std::size_t i) {
  std::size_t n = 1;
  while (i + n < s.size() && (s[i + n] | 0x20) == (s[i] | 0x20)) ++n;
  return n;
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  // Example: 30.12.1899 is day 693594 and gives 0; 01.01.0001 gives 1 - 693594 = kMinDateTime.
  result = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) {
    throw EConvertError("Invalid argument to date encode");
  }
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    throw EConvertError("Invalid argument to time encode");
  }
  // The millisecond count is at most 86399999 and fits in an int. Example: 12:00:00.000 gives
  // 43200000 / 86400000 = 0.5.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsecsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  std::int64_t days = 0, msecs = 0;
  Split(value, days, msecs);
  CivilFromDays(days + kDateDelta, year, month, day);
  if (year < 1 || year > 9999) throw EConvertError("Invalid argument to date encode");
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  std::int64_t days = 0, msecs = 0;
  Split(value, days, msecs);
  // Split keeps msecs within 0 to 86399999, so the hour is within 0 to 23.
  hour = static_cast<int>(msecs / 3600000);
  minute = static_cast<int>(msecs / 60000 % 60);
  second = static_cast<int>(msecs / 1000 % 60);
  msec = static_cast<int>(msecs % 1000);
}

TDateTime StrToDate(std::string_view s) {
  const auto fail = [&]() -> TDateTime {
    throw EConvertError("'" + std::string(s) + "' is not a valid date");
  };
  const TFormatSettings& settings = FormatSettings();
  // The order of the parts is the order of d, m and y in the short date format.
  char order[3] = {0, 0, 0};
  int parts = 0;
  for (char c : settings.ShortDateFormat) {
    const char lower = static_cast<char>(c | 0x20);
    if ((lower == 'd' || lower == 'm' || lower == 'y') && parts < 3 &&
        (parts == 0 || order[parts - 1] != lower)) {
      order[parts++] = lower;
    }
  }
  // A short date format that lacks any of d, m or y makes every input fail. Repeats of one letter
  // in a row count once, so "dd.mm.yyyy" gives d, m, y.
  if (parts != 3) return fail();
  std::size_t i = 0;
  std::size_t end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  int day = 0, month = 0, year = 0;
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= end || s[i] != settings.DateSeparator) return fail();
      ++i;
    }
    // A digit beyond the limit fails instead of ending the part. With "dd.mm.yyyy", "1.2.03" gives
    // 01.02.0003 because the year is taken as written.
    const std::size_t maxDigits = order[p] == 'y' ? 4 : 2;
    std::size_t digits = 0;
    int value = 0;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
      if (digits == maxDigits) return fail();
      value = value * 10 + (s[i] - '0');
    }
    if (digits == 0) return fail();
    (order[p] == 'd' ? day : order[p] == 'm' ? month : year) = value;
  }
  // Trailing text fails, e.g. "01.02.2003 10:00".
  if (i != end) return fail();
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) return fail();
  return result;
}

std::string DateToStr(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  const TFormatSettings& settings = FormatSettings();
  const std::string& format = settings.ShortDateFormat;
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char lower = static_cast<char>(format[i] | 0x20);
    const std::size_t n = RunLength(format, i);
    if (lower == 'd') {
      AppendNumber(out, day, n >= 2 ? 2 : 1);
    } else if (lower == 'm') {
      AppendNumber(out, month, n >= 2 ? 2 : 1);
    } else if (lower == 'y') {
      // Three or more y give the full year padded to 4 digits (5 gives "0005"); fewer give the
      // last two digits (2003 gives "03").
      if (n >= 3) {
        AppendNumber(out, year, 4);
      } else {
        AppendNumber(out, year % 100, 2);
      }
    } else if (format[i] == '/') {
      out += settings.DateSeparator;
      i += 1;
      continue;
    } else {
      out += format[i];
      i += 1;
      continue;
    }
    i += n;
  }
  return out;
}

std::string TimeToStr(TDateTime value) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  const TFormatSettings& settings = FormatSettings();
  const std::string& format = settings.LongTimeFormat;
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char lower = static_cast<char>(format[i] | 0x20);
    const std::size_t n = RunLength(format, i);
    const int width = n >= 2 ? 2 : 1;
    if (lower == 'h') {
      AppendNumber(out, hour, width);
    } else if (lower == 'n') {
      AppendNumber(out, minute, width);
    } else if (lower == 's') {
      AppendNumber(out, second, width);
    } else if (format[i] == ':') {
      out += settings.TimeSeparator;
      i += 1;
      continue;
    } else {
      out += format[i];
      i += 1;
      continue;
    }
    i += n;
  }
  return out;
}

std::string DateTimeToStr(TDateTime value) {
  return DateToStr(value) + " " + TimeToStr(value);
}

TDateTime Now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                    static_cast<int>(now.tv_usec / 1000));
}
