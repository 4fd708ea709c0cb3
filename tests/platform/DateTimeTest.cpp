/*
 * Tests the date and time routines. A date is a count of days held in a double, with
 * EncodeDate(1899, 12, 30) as day 0, and the time of day is held as the fraction. EncodeDate and
 * StrToDate throw EConvertError for days that do not exist. StrToDate, DateToStr and DateTimeToStr
 * follow the process-wide FormatSettings, and a test that changes them puts them back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace {

TEST(EncodeDate, CountsDaysFromTheEndOf1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day 0 lies two days before this date, so the result is 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2008, 8, 15), 39675.0);
  // The smallest valid date doubles as the empty-date marker that StrToDate yields for
  // "01.01.0001".
  EXPECT_EQ(EncodeDate(1, 1, 1), kMinDateTime);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  EXPECT_THROW(EncodeDate(2008, 2, 30), EConvertError);
  // Years 0 and 10000 both throw, so valid years run from 1 to 9999.
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
}

TEST(DecodeDate, RoundTripsEveryDayOfTheCalendarEdges) {
  // Whole years at both ends of the range, across leap years and the 1900/2000 rules.
  for (int year : {1, 4, 100, 1600, 1899, 1900, 2000, 2024, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        int y = 0, m = 0, d = 0;
        DecodeDate(EncodeDate(year, month, day), y, m, d);
        // Packing the date into one number makes a failed assertion show the whole date at once.
        ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
      }
    }
  }
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
}

TEST(DecodeTime, TakesTheFractionAsTheTimeOfDay) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(EncodeDate(2008, 8, 15) + EncodeTime(13, 45, 30, 250), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
  // Before 1899 the fraction still counts forward from midnight.
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(h, 6);
  int y = 0, m = 0, d = 0;
  DecodeDate(-1.25, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(StrToDate, ReadsDayMonthYearOfExistingDates) {
  EXPECT_EQ(StrToDate("15.08.2008"), EncodeDate(2008, 8, 15));
  EXPECT_EQ(StrToDate("01.01.0001"), kMinDateTime);  // the empty-date marker
  EXPECT_EQ(StrToDate("1.2.2003"), EncodeDate(2003, 2, 1));
  EXPECT_EQ(StrToDate(" 29.02.2000 "), EncodeDate(2000, 2, 29));
  EXPECT_EQ(StrToDate("31.12.9999"), 2958465.0);
  // "08" is read as year 8 and is not widened to a four-digit year.
  EXPECT_EQ(StrToDate("05.06.08"), EncodeDate(8, 6, 5));  // the year is taken as written
  // Blanks around the date are accepted (see " 29.02.2000 "), but a time after it is rejected, and
  // so is 29.02.1900 because 1900 is not a leap year.
  for (const char* bad : {"", "  ", "30.02.2008", "29.02.1900", "00.01.2008", "01.13.2008",
                          "01.01.0000", "01.01.10000", "..2008", "15.08", "15.08.2008.",
                          "15/08/2008", "a5.08.2008", "15.08.2008 12:00", "123.08.2008"}) {
    EXPECT_THROW(StrToDate(bad), EConvertError) << bad;
  }
  try {
    StrToDate("30.02.2008");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'30.02.2008' is not a valid date");
  }
}

TEST(StrToDate, FollowsTheProcessSettings) {
  TFormatSettings saved = FormatSettings();
  // The '/' in the format stands for DateSeparator, which is why "2008-08-15" parses.
  FormatSettings().ShortDateFormat = "yyyy/mm/dd";
  FormatSettings().DateSeparator = '-';
  EXPECT_EQ(StrToDate("2008-08-15"), EncodeDate(2008, 8, 15));
  EXPECT_EQ(DateToStr(EncodeDate(2008, 8, 5)), "2008-08-05");
  EXPECT_THROW(StrToDate("15.08.2008"), EConvertError);
  // EXPECT failures do not leave the test early, so this restore always runs and later tests see
  // the default settings.
  FormatSettings() = saved;
}

TEST(DateTimeToStr, WritesTheShortDateThenTheTime) {
  const TDateTime value = EncodeDate(2008, 8, 5) + EncodeTime(9, 7, 3, 999);
  EXPECT_EQ(DateToStr(value), "05.08.2008");
  // The 999 milliseconds are dropped rather than rounded, so the seconds stay 03.
  EXPECT_EQ(DateTimeToStr(value), "05.08.2008 09:07:03");
  EXPECT_EQ(DateTimeToStr(EncodeDate(1, 1, 1)), "01.01.0001 00:00:00");
}

TEST(Now, IsToday) {
  const TDateTime now = Now();
  int y = 0, m = 0, d = 0;
  DecodeDate(now, y, m, d);
  // This lower bound holds only when the system clock is set to a current date.
  EXPECT_GE(y, 2024);
  EXPECT_LT(now - std::floor(now), 1.0);
}

}  // namespace
