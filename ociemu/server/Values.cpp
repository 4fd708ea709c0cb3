/*
 * Converts values between the server's kinds and text, and compares them. Dates are formatted and
 * parsed against format models such as DD-MON-YYYY. Numbers are rounded on their decimal digits,
 * parsed, and laid out under 9/0/G/D models. ToText, ToNumber, ToDate and CompareValues dispatch
 * on Value::Kind to these helpers. SplitDateFormat turns a date model into elements that
 * FormatDate and ParseDate walk in order, and JulianDay supplies the day of week, the day of year
 * and date ordering. Month and day names, and the decimal and group characters, come from the Nls
 * settings, and every failure is an error built by MakeError with a numeric code.
 */
#include "ociemu/server/Values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "ociemu/server/Number.h"

namespace ociemu {

namespace {

// Years before 1582 use the Julian rule, where every fourth astronomical year is leap; later years
// use the Gregorian rule. The double modulo keeps the remainder non-negative for BC years: -5 (6
// BC) maps to -4 and counts as leap.
bool IsLeap(int year) {
  // Astronomical year for BC: -1 (1 BC) is year 0, a leap year in the Julian
  // calendar.
  int y = year < 0 ? year + 1 : year;
  if (year < 1582) return ((y % 4) + 4) % 4 == 0;
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Julian day number of a calendar date (Julian calendar before 1582-10-15).
long JulianDay(const DateTime& d) {
  int y = d.year < 0 ? d.year + 1 : d.year;
  // a is 1 for January and February, which are counted as months 10 and 11 of the previous year so
  // the leap day falls at the end. For 2000-01-01 this gives yy 6799, mm 10 and day number
  // 2451545.
  int a = (14 - d.month) / 12;
  long yy = y + 4800 - a;
  int mm = d.month + 12 * a - 3;
  // The calendar is chosen by the date itself: 1582-10-15 and later get the Gregorian century
  // terms, and earlier dates get the Julian constant 32083.
  bool gregorian =
      d.year > 1582 || (d.year == 1582 && (d.month > 10 || (d.month == 10 && d.day >= 15)));
  if (gregorian)
    return d.day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return d.day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

// Name tables are indexed by month minus one, and by weekday with 0 for Sunday, which matches the
// dow that FormatDate derives from the Julian day.
const char* const kMonthsEn[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                 "MAY",       "JUNE",     "JULY",     "AUGUST",
                                 "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
// Russian names are stored in upper case, and their abbreviations come from separate tables rather
// than from the first three letters.
const char* const kMonthsRu[] = {"ЯНВАРЬ", "ФЕВРАЛЬ", "МАРТ",     "АПРЕЛЬ",  "МАЙ",    "ИЮНЬ",
                                 "ИЮЛЬ",   "АВГУСТ",  "СЕНТЯБРЬ", "ОКТЯБРЬ", "НОЯБРЬ", "ДЕКАБРЬ"};
const char* const kMonAbbrRu[] = {"ЯНВ", "ФЕВ", "МАР", "АПР", "МАЙ", "ИЮН",
                                  "ИЮЛ", "АВГ", "СЕН", "ОКТ", "НОЯ", "ДЕК"};
const char* const kDaysEn[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                               "THURSDAY", "FRIDAY", "SATURDAY"};
const char* const kDaysRu[] = {"ВОСКРЕСЕНЬЕ", "ПОНЕДЕЛЬНИК", "ВТОРНИК", "СРЕДА",
                               "ЧЕТВЕРГ",     "ПЯТНИЦА",     "СУББОТА"};
const char* const kDyRu[] = {"ВС", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ"};

// Only the exact value RUSSIAN selects the Cyrillic tables; any other date language falls back to
// English.
bool Russian(const Nls& nls) {
  return nls.dateLanguage == "RUSSIAN";
}

// m must be 1 to 12. English abbreviations are the first three letters of the full name.
std::string MonthName(int m, bool abbr, const Nls& nls) {
  if (Russian(nls)) return abbr ? kMonAbbrRu[m - 1] : kMonthsRu[m - 1];
  std::string s = kMonthsEn[m - 1];
  return abbr ? s.substr(0, 3) : s;
}
// dow must be 0 (Sunday) to 6.
std::string DayName(int dow, bool abbr, const Nls& nls) {
  if (Russian(nls)) return abbr ? kDyRu[dow] : kDaysRu[dow];
  std::string s = kDaysEn[dow];
  return abbr ? s.substr(0, 3) : s;
}

// Applies the letter case of a format element ("Mon", "MON", "mon") to a name.
// Only ASCII letters change; Cyrillic names stay upper case.
std::string ApplyCase(std::string s, std::string_view elem) {
  // The first output letter follows the case of the element's first letter, and every later letter
  // follows its second letter. So "Mon" yields "Jan", "MON" yields "JAN" and "mon" yields "jan".
  bool up0 = !elem.empty() && std::isupper(static_cast<unsigned char>(elem[0]));
  bool up1 = elem.size() > 1 && std::isupper(static_cast<unsigned char>(elem[1]));
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes at or above 0x80 are skipped so multi-byte UTF-8 sequences are never split or altered.
    if (c >= 0x80) continue;
    bool up = i == 0 ? up0 : up1;
    s[i] = static_cast<char>(up ? std::toupper(c) : std::tolower(c));
  }
  return s;
}

std::string Pad(long v, int width) {
  char buf[32];
  // Zero-pads to at least width digits and writes wider values in full: Pad(7, 2) is "07" and
  // Pad(123, 2) is "123".
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// Date format elements, longest first so that prefixes match correctly.
const char* const kDateElems[] = {
    "SYYYY", "YYYY", "RRRR", "YYY",  "YY",   "RR", "Y",  "MONTH", "MON", "MM", "DDD", "DD",
    "DAY",   "DY",   "D",    "HH24", "HH12", "HH", "MI", "SSSSS", "SS",  "AM", "PM",  "A.M.",
    "P.M.",  "AD",   "BC",   "A.D.", "B.C.", "J",  "FM", "FX",    "Q",   "WW", "W"};

// Splits a format model into elements: known element names, quoted literals
// and punctuation. Throws ORA-01821 for anything else.
struct FmtElem {
  std::string name;  // upper-case element name, or "" for literal text
  std::string text;  // element as written, or the literal
};

// Elements are matched case-insensitively but keep their written form in text, which FormatDate
// passes to ApplyCase. For example, "dd-Mon-yyyy" gives DD, "-", MON with text "Mon", "-", YYYY.
std::vector<FmtElem> SplitDateFormat(std::string_view fmt) {
  std::vector<FmtElem> out;
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    // A quoted literal keeps the text between the quotes without the quotes themselves; a quote
    // that is never closed raises 1821.
    if (c == '"') {
      size_t j = fmt.find('"', i + 1);
      if (j == std::string_view::npos) throw MakeError(1821, "date format not recognized");
      out.push_back({"", std::string(fmt.substr(i + 1, j - i - 1))});
      i = j + 1;
      continue;
    }
    // Each non-letter, including blanks and digits, becomes its own one-character literal.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      out.push_back({"", std::string(1, c)});
      ++i;
      continue;
    }
    bool found = false;
    // The first table entry that matches wins, so "MONTH" is taken whole before "MON" could match,
    // while a word such as "XYZ" matches nothing and fails.
    for (const char* e : kDateElems) {
      size_t n = std::strlen(e);
      if (i + n <= fmt.size() && Upper(fmt.substr(i, n)) == e) {
        out.push_back({e, std::string(fmt.substr(i, n))});
        i += n;
        found = true;
        break;
      }
    }
    if (!found) throw MakeError(1821, "date format not recognized");
  }
  return out;
}

}  // namespace

// month must be 1 to 12. February gets 29 days in the leap years of whichever calendar IsLeap
// applies to that year.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

bool IsValidDate(const DateTime& d) {
  // There is no year 0: 1 BC is stored as -1.
  if (d.year == 0 || d.year < -4712 || d.year > 9999) return false;
  if (d.month < 1 || d.month > 12) return false;
  if (d.day < 1 || d.day > DaysInMonth(d.year, d.month)) return false;
  return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 &&
         d.second < 60;
}

// Applies the same bounds as IsValidDate, but each failing field raises its own error, checked in
// field order. A day within 1 to 31 that is too large for its month, such as 2023-02-30, gets 1839
// rather than 1847.
void CheckDate(const DateTime& d) {
  if (d.year == 0 || d.year < -4712 || d.year > 9999)
    throw MakeError(1841, "(full) year must be between -4713 and +9999, and not be 0");
  if (d.month < 1 || d.month > 12) throw MakeError(1843, "not a valid month");
  if (d.day < 1 || d.day > 31)
    throw MakeError(1847, "day of month must be between 1 and last day of month");
  if (d.day > DaysInMonth(d.year, d.month))
    throw MakeError(1839, "date not valid for month specified");
  if (d.hour < 0 || d.hour > 23) throw MakeError(1850, "hour must be between 0 and 23");
  if (d.minute < 0 || d.minute > 59) throw MakeError(1851, "minutes must be between 0 and 59");
  if (d.second < 0 || d.second > 59) throw MakeError(1852, "seconds must be between 0 and 59");
}

std::string DateToIso(const DateTime& d) {
  // Written by hand: this runs for every DATE value bound or stored.
  char buf[24];
  char* p = buf;
  if (d.year < 0) *p++ = '-';
  // The year is always four digits, written as two pairs, and the time part is always present. For
  // example, year -44, March 15 gives "-0044-03-15 00:00:00"; the longest result is 20 characters.
  int y = std::abs(d.year);
  auto two = [&](int v) {
    *p++ = static_cast<char>('0' + v / 10 % 10);
    *p++ = static_cast<char>('0' + v % 10);
  };
  two(y / 100);
  two(y % 100);
  *p++ = '-';
  two(d.month);
  *p++ = '-';
  two(d.day);
  *p++ = ' ';
  two(d.hour);
  *p++ = ':';
  two(d.minute);
  *p++ = ':';
  two(d.second);
  return std::string(buf, static_cast<size_t>(p - buf));
}

bool IsoToDate(std::string_view s, DateTime& out) {
  // A leading minus marks a BC year; it is removed so the year parses as positive and is negated
  // afterwards.
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  std::string tmp(s);
  int n = std::sscanf(tmp.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
  // Accepts only a date alone, which leaves the time at midnight, or a full date and time.
  // "2024-01-05 10" yields 4 fields and is rejected, and sscanf ignores any text after the last
  // field.
  if (n != 3 && n != 6) return false;
  // out is filled even when the date is invalid, so callers must go by the return value.
  out = DateTime{neg ? -y : y, mo, d, h, mi, se};
  return IsValidDate(out);
}

std::string FormatDate(const DateTime& d, std::string_view format, const Nls& nls) {
  std::string out;
  // Each FM element toggles padding, switching it off or back on for the elements that follow.
  bool fm = false;
  // Hours 0 and 12 show as 12, and 13 shows as 1.
  int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  int absYear = std::abs(d.year);
  long jd = JulianDay(d);
  // For 2000-01-01, day 2451545, this gives 2451546 % 7 = 6, which is Saturday in the name tables.
  int dow = static_cast<int>((jd + 1) % 7);
  for (const FmtElem& e : SplitDateFormat(format)) {
    const std::string& n = e.name;
    // Without FM, numbers are zero-padded to the element's width; with FM they are written
    // plainly, e.g. month 3 as "03" or "3".
    auto num = [&](long v, int w) { out += fm ? std::to_string(v) : Pad(v, w); };
    if (n.empty())
      out += e.text;
    else if (n == "FM")
      fm = !fm;
    else if (n == "FX") {
    } else if (n == "YYYY" || n == "RRRR")
      num(absYear, 4);
    else if (n == "SYYYY") {
      // Characters, not literals: GCC 12 at -O3 warns falsely (-Wrestrict) about the literals.
      out += d.year < 0 ? '-' : ' ';
      // SYYYY always pads and always keeps a sign position, a blank for AD years, whatever the FM
      // state.
      out += Pad(absYear, 4);
    } else if (n == "YYY")
      num(absYear % 1000, 3);
    else if (n == "YY" || n == "RR")
      num(absYear % 100, 2);
    else if (n == "Y")
      num(absYear % 10, 1);
    else if (n == "MM")
      num(d.month, 2);
    else if (n == "MON")
      out += ApplyCase(MonthName(d.month, true, nls), e.text);
    else if (n == "MONTH") {
      // Names are padded with blanks to nine characters counted by Utf8Length, so Cyrillic names
      // pad by letters rather than bytes.
      std::string m = ApplyCase(MonthName(d.month, false, nls), e.text);
      if (!fm)
        while (Utf8Length(m) < 9) m += ' ';
      out += m;
    } else if (n == "DD")
      num(d.day, 2);
    else if (n == "DDD") {
      // Day of year is the Julian-day difference to January 1 of the same year plus one; February
      // 1 gives 32.
      DateTime jan1{d.year, 1, 1};
      num(jd - JulianDay(jan1) + 1, 3);
    } else if (n == "D")
      num(dow + 1, 1);
    else if (n == "DY")
      out += ApplyCase(DayName(dow, true, nls), e.text);
    else if (n == "DAY") {
      std::string m = ApplyCase(DayName(dow, false, nls), e.text);
      if (!fm)
        while (Utf8Length(m) < 9) m += ' ';
      out += m;
    } else if (n == "HH24")
      num(d.hour, 2);
    else if (n == "HH" || n == "HH12")
      num(hour12, 2);
    else if (n == "MI")
      num(d.minute, 2);
    else if (n == "SS")
      num(d.second, 2);
    else if (n == "SSSSS")
      num(d.hour * 3600 + d.minute * 60 + d.second, 5);
    else if (n == "AM" || n == "PM")
      out += ApplyCase(d.hour < 12 ? "AM" : "PM", e.text);
    else if (n == "A.M." || n == "P.M.")
      out += ApplyCase(d.hour < 12 ? "A.M." : "P.M.", e.text);
    else if (n == "AD" || n == "BC")
      out += ApplyCase(d.year < 0 ? "BC" : "AD", e.text);
    else if (n == "A.D." || n == "B.C.")
      out += ApplyCase(d.year < 0 ? "B.C." : "A.D.", e.text);
    else if (n == "J")
      num(jd, 7);
    else if (n == "Q")
      num((d.month - 1) / 3 + 1, 1);
    else if (n == "WW") {
      DateTime jan1{d.year, 1, 1};
      // Weeks are seven-day blocks counted from January 1 (January 7 is week 1, January 8 week 2).
      // W does the same from the first of the month, and Q maps month 5 to quarter 2.
      num((jd - JulianDay(jan1)) / 7 + 1, 2);
    } else if (n == "W")
      num((d.day - 1) / 7 + 1, 1);
  }
  return out;
}

DateTime ParseDate(std::string_view text, std::string_view format, const Nls& nls) {
  std::time_t now = std::time(nullptr);
  std::tm tmNow{};
  localtime_r(&now, &tmNow);
  // Fields the format never sets keep these defaults: the current local year and month, day 1 and
  // midnight.
  DateTime d{tmNow.tm_year + 1900, tmNow.tm_mon + 1, 1, 0, 0, 0};
  bool pm = false, hasAmPm = false, bc = false;
  // -1 means no HH or HH12 element was read. The 12-hour value becomes d.hour only after the loop,
  // once any AM/PM marker is known.
  int hour12 = -1;
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < text.size() && text[p] == ' ') ++p;
  };
  // Skips blanks, takes a sign only when allowSign is set, then reads at most maxDigits digits. So
  // "20240105" under YYYYMMDD reads 2024, 01 and 05 with no separators.
  auto readInt = [&](int maxDigits, bool allowSign = false) -> long {
    skipBlanks();
    bool neg = false;
    if (allowSign && p < text.size() && (text[p] == '-' || text[p] == '+')) neg = text[p++] == '-';
    size_t start = p;
    while (p < text.size() && p - start < static_cast<size_t>(maxDigits) &&
           std::isdigit(static_cast<unsigned char>(text[p])))
      ++p;
    if (p == start)
      throw MakeError(1858, "a non-numeric character was found where a numeric was expected");
    long v = std::strtol(std::string(text.substr(start, p - start)).c_str(), nullptr, 10);
    return neg ? -v : v;
  };
  // Returns the zero-based index of the name that matches the most input characters, comparing
  // against the upper-cased input. Full names are tried unless abbr is set, so "JUNE" under MON is
  // read whole instead of stopping after "JUN".
  auto readName = [&](bool months, bool abbr) -> int {
    skipBlanks();
    int count = months ? 12 : 7;
    int best = -1;
    size_t bestLen = 0;
    for (int i = 0; i < count; ++i) {
      for (int a = 0; a < 2; ++a) {
        bool ab = a == 0;
        if (abbr && !ab) continue;
        std::string name = months ? MonthName(i + 1, ab, nls) : DayName(i, ab, nls);
        // The length check keeps the comparison within the remaining input.
        if (text.size() - p >= name.size() && Upper(text.substr(p, name.size())) == name &&
            name.size() > bestLen) {
          best = i;
          bestLen = name.size();
        }
      }
    }
    if (best < 0) {
      if (months) throw MakeError(1843, "not a valid month");
      throw MakeError(1846, "not a valid day of the week");
    }
    p += bestLen;
    return best;
  };
  std::vector<FmtElem> elems = SplitDateFormat(format);
  for (const FmtElem& e : elems) {
    const std::string& n = e.name;
    if (n.empty()) {
      // Punctuation and literals match loosely: skip any non-alphanumeric input.
      bool alnumLiteral = std::any_of(e.text.begin(), e.text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
      });
      if (alnumLiteral) {
        skipBlanks();
        if (Upper(text.substr(p, e.text.size())) != Upper(e.text))
          throw MakeError(1861, "literal does not match format string");
        p += e.text.size();
      } else {
        // A punctuation literal skips any run of non-alphanumeric input but stops at a sign. It
        // then consumes one sign unless the literal is a blank, so "YYYY-MM-DD" eats the hyphens,
        // while in "DD SYYYY" the blank leaves "-0044" for the signed year.
        while (p < text.size() && !std::isalnum(static_cast<unsigned char>(text[p])) &&
               text[p] != '-' && text[p] != '+')
          ++p;
        if (p < text.size() && (text[p] == '-' || text[p] == '+') && e.text != " ") ++p;
      }
      continue;
    }
    // Once the input runs out, the remaining elements are ignored and keep their defaults, so
    // "05-JAN-2024" parses under a format that also has a time part.
    if (p >= text.size() && n != "FM" && n != "FX") break;
    if (n == "FM" || n == "FX") continue;
    if (n == "YYYY" || n == "SYYYY") {
      // Only SYYYY accepts a sign. The zero check runs before any BC marker is applied.
      long y = readInt(4, n == "SYYYY");
      d.year = static_cast<int>(y);
      if (y == 0)
        throw MakeError(1841, "(full) year must be between -4713 and +9999, and not be 0");
    } else if (n == "RRRR" || n == "RR") {
      size_t start = p;
      long y = readInt(4);
      // A year of at most two characters is placed around a cut-off of 50: "24" gives 2024 and
      // "75" gives 1975. Longer years are taken as written.
      if (p - start <= 2) y = y < 50 ? 2000 + y : 1900 + y;
      d.year = static_cast<int>(y);
    } else if (n == "YYY" || n == "YY" || n == "Y") {
      long y = readInt(static_cast<int>(n.size()));
      // The short year forms replace only the low digits of the year held so far. With a default
      // of 2024, YY "98" gives 2098 and Y "7" gives 2027.
      int century = d.year - d.year % (n == "Y" ? 10 : n == "YY" ? 100 : 1000);
      d.year = century + static_cast<int>(y);
    } else if (n == "MM") {
      long m = readInt(2);
      if (m < 1 || m > 12) throw MakeError(1843, "not a valid month");
      d.month = static_cast<int>(m);
    } else if (n == "MON" || n == "MONTH") {
      // MON and MONTH both accept full and abbreviated names.
      d.month = readName(true, false) + 1;
    } else if (n == "DD") {
      long v = readInt(2);
      if (v < 1 || v > 31)
        throw MakeError(1847, "day of month must be between 1 and last day of month");
      d.day = static_cast<int>(v);
    } else if (n == "DDD") {
      // Day of year, day of week and weekday names are read to keep the input in step; they are
      // checked only for form and never change the date.
      readInt(3);
    } else if (n == "DY" || n == "DAY") {
      readName(false, n == "DY");
    } else if (n == "D") {
      readInt(1);
    } else if (n == "HH24") {
      long v = readInt(2);
      if (v > 23) throw MakeError(1850, "hour must be between 0 and 23");
      d.hour = static_cast<int>(v);
    } else if (n == "HH" || n == "HH12") {
      long v = readInt(2);
      // The 1 to 12 range is checked here; the conversion to a 24-hour value waits for the end of
      // the loop.
      if (v < 1 || v > 12) throw MakeError(1849, "hour must be between 1 and 12");
      hour12 = static_cast<int>(v);
    } else if (n == "MI") {
      long v = readInt(2);
      if (v > 59) throw MakeError(1851, "minutes must be between 0 and 59");
      d.minute = static_cast<int>(v);
    } else if (n == "SS") {
      long v = readInt(2);
      if (v > 59) throw MakeError(1852, "seconds must be between 0 and 59");
      d.second = static_cast<int>(v);
    } else if (n == "SSSSS") {
      // Seconds since midnight are split into fields, so 47109 gives 13:05:09. Values of 86400 and
      // up yield an hour that CheckDate rejects.
      long v = readInt(5);
      d.hour = static_cast<int>(v / 3600);
      d.minute = static_cast<int>(v / 60 % 60);
      d.second = static_cast<int>(v % 60);
    } else if (n == "AM" || n == "PM" || n == "A.M." || n == "P.M.") {
      skipBlanks();
      // The marker is read with the length of the format element. Any of the four spellings of
      // that length is accepted, and only its first letter decides the meaning.
      std::string w = Upper(text.substr(p, n.size()));
      if (w != "AM" && w != "PM" && w != "A.M." && w != "P.M.")
        throw MakeError(1855, "AM/A.M. or PM/P.M. required");
      pm = w[0] == 'P';
      hasAmPm = true;
      p += n.size();
    } else if (n == "AD" || n == "BC" || n == "A.D." || n == "B.C.") {
      skipBlanks();
      std::string w = Upper(text.substr(p, n.size()));
      if (w != "AD" && w != "BC" && w != "A.D." && w != "B.C.")
        throw MakeError(1856, "BC/B.C. or AD/A.D. required");
      bc = w[0] == 'B';
      p += n.size();
    } else if (n == "J") {
      // Reverses JulianDay. From 2299161 (1582-10-15) on, the Gregorian steps with the 146097-day
      // cycle apply; before it, the Julian ones. 2451545 comes back as 2000-01-01.
      long jd = readInt(7);
      // Convert a Julian day number back (Gregorian from 2299161).
      long a = jd + 32044;
      if (jd < 2299161) a = jd + 32082;
      long b = jd >= 2299161 ? (4 * a + 3) / 146097 : 0;
      long c = jd >= 2299161 ? a - 146097 * b / 4 : a;
      long dd = (4 * c + 3) / 1461;
      long ee = c - 1461 * dd / 4;
      long m = (5 * ee + 2) / 153;
      d.day = static_cast<int>(ee - (153 * m + 2) / 5 + 1);
      d.month = static_cast<int>(m + 3 - 12 * (m / 10));
      d.year = static_cast<int>(100 * b + dd - 4800 + m / 10);
      // Astronomical year 0 and earlier move down by one, so year 0 becomes -1, the stored form of
      // 1 BC.
      if (d.year <= 0) d.year -= 1;
    } else {
      // Q, WW and W are read as up to two digits and ignored.
      readInt(2);
    }
  }
  while (p < text.size() && text[p] == ' ') ++p;
  // Any input left after the format, other than trailing blanks, is an error.
  if (p < text.size())
    throw MakeError(1830, "date format picture ends before converting entire input string");
  // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. Without an AM/PM element, the hour is
  // taken as morning.
  if (hour12 >= 0) d.hour = hour12 % 12 + ((hasAmPm && pm) ? 12 : 0);
  // A year already made negative by SYYYY is not flipped back by a BC marker.
  if (bc && d.year > 0) d.year = -d.year;
  // This final check catches combinations no single field could, such as day 31 with February
  // (1839).
  CheckDate(d);
  return d;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so "ЯНВАРЬ" is 12 bytes but 6
// characters.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

bool IsNumber(const Value& v) {
  return v.kind == Value::Kind::Integer || v.kind == Value::Kind::Real ||
         v.kind == Value::Kind::Decimal;
}

double AsDouble(const Value& v) {
  // Decimal values keep their digits in s, so the double is only as exact as strtod can make it.
  if (v.kind == Value::Kind::Decimal) return std::strtod(v.s.c_str(), nullptr);
  return v.kind == Value::Kind::Integer ? static_cast<double>(v.i) : v.d;
}

std::string DecimalText(const Value& v) {
  if (v.kind == Value::Kind::Integer) return std::to_string(v.i);
  if (v.kind == Value::Kind::Decimal) return v.s;
  return RealText(v.d);
}

namespace {

// Value from decimal text, in the kind that holds it exactly.
Value FromDecimal(const std::string& s) {
  // Text with no point or exponent that fits int64 becomes Integer. An overflow such as twenty
  // nines fails from_chars and falls through. Everything else goes to NumberFromText, and a double
  // is used only when that yields nothing.
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) {
    std::int64_t i = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), i);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return Value::Int(i);
  }
  if (auto n = NumberFromText(s)) return *n;
  return Value::Real(std::strtod(s.c_str(), nullptr));
}

}  // namespace

// Rounds half away from zero on the decimal digits rather than on a double, setting the sign
// aside. scale may be negative to round to tens or hundreds. When intDigits is given, it receives
// the number of integer digits in the result, or 0 when the integer part is zero.
Value RoundNumber(const Value& v, int scale, int* intDigits) {
  std::string s = DecimalText(v);
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t dot = s.find('.');
  std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : s.substr(dot + 1);
  // Digits as one string with the point at position ip.size().
  std::string digits = ip + fp;
  long point = static_cast<long>(ip.size());
  // For 123.456 at scale 2: digits is "123456", point is 3 and keep is 5. The sixth digit, 6,
  // rounds "12345" up to "12346", which reads as 123.46.
  long keep = point + scale;  // number of digits kept
  // Single digits are assigned as characters: GCC 12 at -O3 warns falsely (-Wrestrict) about
  // assigning a string literal here.
  if (keep < 0) {
    // Rounding at a place left of every digit, such as 12.5 at scale -3, gives zero.
    digits.assign(1, '0');
    point = 1;
  } else if (keep < static_cast<long>(digits.size())) {
    // Rounding happens only when digits lie beyond the kept place; otherwise the digits stay as
    // they are and no zeros are added.
    bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      long k = keep - 1;
      while (k >= 0 && digits[static_cast<size_t>(k)] == '9')
        digits[static_cast<size_t>(k--)] = '0';
      if (k >= 0) {
        digits[static_cast<size_t>(k)]++;
      } else {
        // All digits were 9 and became 0: the carry adds a leading 1.
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
    // Rounding left of the point drops integer digits, and zeros refill them up to the point. For
    // example, 995 at scale -1 carries to "100" with point 4 and becomes 1000.
    if (keep < point)
      digits.append(static_cast<size_t>(point - static_cast<long>(digits.size())), '0');
    if (digits.empty()) {
      digits.assign(1, '0');
      point = 1;
    }
  }
  std::string ip2 = digits.substr(
      0, static_cast<size_t>(std::min<long>(point, static_cast<long>(digits.size()))));
  std::string fp2 =
      point < static_cast<long>(digits.size()) ? digits.substr(static_cast<size_t>(point)) : "";
  // Leading integer zeros and trailing fraction zeros are dropped, so 0.004 at scale 2 gives 0,
  // and -0.004 loses its sign.
  size_t nz = ip2.find_first_not_of('0');
  ip2 = nz == std::string::npos ? "0" : ip2.substr(nz);
  while (!fp2.empty() && fp2.back() == '0') fp2.pop_back();
  if (intDigits) *intDigits = ip2 == "0" ? 0 : static_cast<int>(ip2.size());
  std::string out = ip2;
  if (!fp2.empty()) out += "." + fp2;
  bool zero = out == "0";
  if (neg && !zero) out = "-" + out;
  return FromDecimal(out);
}

Value TruncNumber(const Value& v, int scale) {
  return TruncateNumber(v, scale);
}

std::string NumberToText(const Value& v, const Nls& nls) {
  std::string s = DecimalText(v);
  // Infinite and NaN doubles get fixed spellings before any other handling.
  if (v.kind == Value::Kind::Real && (std::isinf(v.d) || std::isnan(v.d)))
    return std::isnan(v.d) ? "Nan" : (v.d > 0 ? "~" : "-~");
  // Oracle writes no zero before the point: ".5", "-.25".
  if (s.rfind("0.", 0) == 0)
    s.erase(0, 1);
  else if (s.rfind("-0.", 0) == 0)
    s.erase(1, 1);
  // Only the decimal point is localized and no group separators are added: 1.5 with ',' gives
  // "1,5".
  if (nls.decimalChar != '.') std::replace(s.begin(), s.end(), '.', nls.decimalChar);
  return s;
}

Value ParseNumber(std::string_view text, const Nls& nls) {
  auto invalid = [] { return MakeError(1722, "invalid number"); };
  // Surrounding whitespace is trimmed, so text that is only blanks is invalid.
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string_view t = text.substr(b, e - b);
  if (t.empty()) throw invalid();
  std::string s;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') s += t[i++];
  bool digits = false, point = false;
  while (i < t.size()) {
    char c = t[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      s += c;
      digits = true;
    } else if (c == nls.decimalChar && !point) {
      s += '.';
      point = true;
    } else {
      break;
    }
    ++i;
  }
  // At least one digit is required, so "." and "-" fail while ".5" and "5." pass.
  if (!digits) throw invalid();
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) s += t[i++];
    size_t st = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) s += t[i++];
    // An exponent needs digits: "1e" and "1e+" fail.
    if (i == st) throw invalid();
  }
  if (i != t.size()) throw invalid();
  if (s[0] == '+') s.erase(0, 1);
  // "1.50", "-0", "1e3" and 30-digit texts all come out in the kind that holds
  // them exactly.
  if (auto n = NumberFromText(s)) return *n;
  throw invalid();
}

// Models may use 9, 0, group characters (',' or G) and decimal characters ('.' or D), with
// optional prefixes in the order FM, S, $ and an MI suffix. Any other character, including a
// prefix out of that order such as "$S999", raises 1481.
std::string FormatNumber(const Value& v, std::string_view format, const Nls& nls) {
  std::string fmt = Upper(format);
  bool fm = false;
  if (fmt.rfind("FM", 0) == 0) {
    fm = true;
    fmt.erase(0, 2);
  }
  bool trailingMinus = fmt.size() >= 2 && fmt.compare(fmt.size() - 2, 2, "MI") == 0;
  if (trailingMinus) fmt.resize(fmt.size() - 2);
  bool leadingS = !fmt.empty() && fmt[0] == 'S';
  if (leadingS) fmt.erase(0, 1);
  bool dollar = false;
  if (!fmt.empty() && fmt[0] == '$') {
    dollar = true;
    fmt.erase(0, 1);
  }
  // The count of 9 and 0 slots after the first point sets the rounding scale: "999.90" gives 2.
  size_t dpos = fmt.find_first_of(".D");
  int decimals = 0;
  if (dpos != std::string::npos)
    for (size_t i = dpos + 1; i < fmt.size(); ++i)
      if (fmt[i] == '9' || fmt[i] == '0') ++decimals;
  for (char c : fmt)
    if (!std::strchr("90.,DG", c)) throw MakeError(1481, "invalid number format model");
  Value r = RoundNumber(v, decimals);
  std::string s = DecimalText(r);
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.erase(0, 1);
  size_t dot = s.find('.');
  std::string ip = dot == std::string::npos ? s : s.substr(0, dot);
  std::string fp = dot == std::string::npos ? "" : s.substr(dot + 1);
  while (static_cast<int>(fp.size()) < decimals) fp += '0';
  std::string intFmt = dpos == std::string::npos ? fmt : fmt.substr(0, dpos);
  int intSlots = 0;
  for (char c : intFmt)
    if (c == '9' || c == '0') ++intSlots;
  // A zero integer part prints no digit, so 0.5 under "999.99" becomes "    .50".
  if (ip == "0") ip = "";
  if (static_cast<int>(ip.size()) > intSlots) {
    // Too many integer digits fill the field with '#', one per model character plus the sign
    // position: 123 under "99" gives "###".
    return std::string(fmt.size() + 1 + (dollar ? 1 : 0), '#');
  }
  // Fill integer slots from the right.
  std::string out;
  int di = static_cast<int>(ip.size()) - 1;
  bool zeroForce = false;
  size_t firstZero = intFmt.find('0');
  // Digits fill slots from the right. Once they run out, slots at or right of the model's first 0
  // print zeros and the others print blanks, so 5 under "9099" gives " 005" and 1234 under "9,999"
  // gives "1,234".
  for (int k = static_cast<int>(intFmt.size()) - 1; k >= 0; --k) {
    char c = intFmt[static_cast<size_t>(k)];
    zeroForce = firstZero != std::string::npos && static_cast<size_t>(k) >= firstZero;
    if (c == '9' || c == '0') {
      if (di >= 0)
        out.insert(out.begin(), ip[static_cast<size_t>(di--)]);
      else if (zeroForce || (c == '0'))
        out.insert(out.begin(), '0');
      else
        out.insert(out.begin(), ' ');
    } else {  // group separator
      // A separator prints only while digits remain to its left, so separators ahead of the number
      // become blanks.
      if (di >= 0)
        out.insert(out.begin(), c == 'G' ? nls.groupChar : ',');
      else
        out.insert(out.begin(), ' ');
    }
  }
  // A zero value with only integer slots would be all blanks, so its last slot shows 0.
  if (ip.empty() && decimals == 0 && out.find_first_not_of(' ') == std::string::npos)
    out.back() = '0';
  // D takes the session decimal character, while '.' is always a period.
  if (dpos != std::string::npos) out += fmt[dpos] == 'D' ? nls.decimalChar : '.';
  out += fp;
  // The dollar sign goes directly before the first printed character.
  if (dollar) {
    size_t st = out.find_first_not_of(' ');
    out.insert(st == std::string::npos ? out.size() : st, 1, '$');
  }
  // Sign position.
  size_t st = out.find_first_not_of(' ');
  // S puts '+' or '-' right before the first printed character, and MI appends '-' or a blank.
  // Otherwise a negative value takes the blank just before its first character, or is prefixed
  // when there is none, and a positive value gets a leading blank. So -12 under "999" gives "-12"
  // and 12 gives "  12".
  if (leadingS)
    out.insert(st == std::string::npos ? 0 : st, 1, neg ? '-' : '+');
  else if (trailingMinus)
    out += neg ? "-" : " ";
  else if (neg) {
    if (st != std::string::npos && st > 0)
      out[st - 1] = '-';
    else
      out.insert(out.begin(), '-');
  } else {
    out.insert(out.begin(), ' ');
  }
  // FM trims blanks at both ends, including the blank MI leaves for positive values.
  if (fm) {
    size_t a = out.find_first_not_of(' ');
    size_t b = out.find_last_not_of(' ');
    out = a == std::string::npos ? "" : out.substr(a, b - a + 1);
  } else {
    // Blanks left over from unused 9 slots stay; strip doubled leading blank.
    size_t extra = 0;
    while (extra + 1 < out.size() && out[extra] == ' ' && out[extra + 1] == ' ') ++extra;
    (void)extra;
  }
  return out;
}

Value ToText(const Value& v, const Nls& nls) {
  switch (v.kind) {
    case Value::Kind::Null:
    case Value::Kind::Text:
      // NULL and text pass through unchanged.
      return v;
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
      return Value::Text(NumberToText(v, nls));
    case Value::Kind::Date:
      // Dates use the session's default date format.
      return Value::Text(FormatDate(v.dt, nls.dateFormat, nls));
    case Value::Kind::Raw: {
      // Each raw byte becomes two upper-case hex digits, high nibble first: byte 0x1F gives "1F".
      static const char* hex = "0123456789ABCDEF";
      std::string s;
      for (unsigned char c : v.s) {
        s += hex[c >> 4];
        s += hex[c & 15];
      }
      return Value::Text(s);
    }
    case Value::Kind::Collection:
      break;
  }
  // Only collections reach here, since every other kind returns inside the switch.
  throw MakeError(932, "inconsistent datatypes: expected CHAR got COLLECTION");
}

Value ToNumber(const Value& v, const Nls& nls) {
  switch (v.kind) {
    case Value::Kind::Null:
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
      return v;
    case Value::Kind::Text:
      // Empty text converts to NULL rather than raising an invalid-number error.
      if (v.s.empty()) return Value::Null();
      return ParseNumber(v.s, nls);
    case Value::Kind::Date:
      throw MakeError(932, "inconsistent datatypes: expected NUMBER got DATE");
    default:
      // Every remaining kind, raw and collection alike, reports the BINARY message.
      throw MakeError(932, "inconsistent datatypes: expected NUMBER got BINARY");
  }
}

Value ToDate(const Value& v, const Nls& nls) {
  switch (v.kind) {
    case Value::Kind::Null:
    case Value::Kind::Date:
      return v;
    case Value::Kind::Text:
      // Empty text converts to NULL, and other text is parsed with the session date format.
      if (v.s.empty()) return Value::Null();
      return Value::Date(ParseDate(v.s, nls.dateFormat, nls));
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
      throw MakeError(932, "inconsistent datatypes: expected DATE got NUMBER");
    default:
      throw MakeError(932, "inconsistent datatypes: expected DATE got BINARY");
  }
}

// Returns -1, 0 or 1.
int CompareValues(const Value& a, const Value& b) {
  if (IsNumber(a) && IsNumber(b)) return CompareNumbers(a, b);
  if (a.kind == Value::Kind::Date && b.kind == Value::Kind::Date) {
    std::string x = DateToIso(a.dt), y = DateToIso(b.dt);
    // Dates order by Julian day first, because ISO text would order BC years wrongly ("-0044"
    // sorts before "-0100"). On the same day, the ISO strings differ only in their fixed-width
    // time fields.
    long jx = JulianDay(a.dt), jy = JulianDay(b.dt);
    if (jx != jy) return jx < jy ? -1 : 1;
    return x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
  }
  // Every other pairing, text with text included, compares the s strings byte by byte.
  int c = a.s.compare(b.s);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace ociemu
