// Date-time values: TDateTime is a day count from 30.12.1899 whose fraction is the time of
// day (for days before that date the fraction still counts forward from midnight). Dates use
// the proleptic Gregorian calendar of the years 1 to 9999. Text conversions follow the
// process-wide settings of FormatSettings().
#pragma once

#include <string>
#include <string_view>

using TDateTime = double;

// Day number of 01.01.0001 as a TDateTime, the smallest date there is.
inline constexpr TDateTime kMinDateTime = -693593.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False when the date does not exist in the calendar of the years 1 to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Raises EConvertError when the date does not exist.
TDateTime EncodeDate(int year, int month, int day);
// Time of day as a fraction of a day; raises EConvertError outside 00:00:00.000-23:59:59.999.
TDateTime EncodeTime(int hour, int minute, int second, int msec);

// Splits a value into its calendar date and its time of day (rounded to the millisecond).
// Values outside 01.01.0001-31.12.9999 raise EConvertError.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// Reads a date in the order of the short date format (day, month, year for "dd.mm.yyyy"),
// the parts separated by the date separator: 1-2 digit day and month, 1-4 digit year taken
// as written, surrounding blanks allowed. Anything else, the empty text and dates that do not
// exist raise EConvertError "'<s>' is not a valid date".
TDateTime StrToDate(std::string_view s);

// The date in the short date format; the time in the long time format.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The default date-time text: the date in the short date format, a blank, then the time.
std::string DateTimeToStr(TDateTime value);

// The current local date and time.
TDateTime Now();
