// Oracle value semantics shared by the SQL functions and the PL/SQL interpreter:
// session NLS settings, DATE validity and text forms, NUMBER rounding and the
// conversions between numbers, dates and texts that Oracle does implicitly and
// through TO_CHAR / TO_DATE / TO_NUMBER.
#pragma once

#include <string>
#include <string_view>

#include "ociemu/server/Server.h"

namespace ociemu {

// The session's NLS settings (ALTER SESSION SET ...).
struct Nls {
  std::string dateFormat = "DD-MON-RR";
  char decimalChar = '.';
  char groupChar = ',';
  std::string dateLanguage = "AMERICAN";
  std::string timestampFormat = "DD-MON-RR HH.MI.SSXFF AM";
};

// Julian calendar before 15 October 1582, Gregorian from then on; years 1..9999
// and -4712..-1 (BC).
int DaysInMonth(int year, int month);
bool IsValidDate(const DateTime& d);
// Checks the DATE range and calendar; throws ORA-01841/01843/01847/01839/01850/
// 01851/01852.
void CheckDate(const DateTime& d);

// Storage form of a DATE in SQLite: "YYYY-MM-DD HH:MM:SS" ("-YYYY-..." for BC).
std::string DateToIso(const DateTime& d);
bool IsoToDate(std::string_view text, DateTime& out);

std::string FormatDate(const DateTime& d, std::string_view format, const Nls& nls);
DateTime ParseDate(std::string_view text, std::string_view format, const Nls& nls);

// Number text as TO_CHAR without format gives it (".5", "-12.25", "100").
std::string NumberToText(const Value& v, const Nls& nls);
// TO_NUMBER without format: sign, digits, the session decimal character and an
// exponent; anything else is ORA-01722. Returns an Integer or Real value.
Value ParseNumber(std::string_view text, const Nls& nls);
std::string FormatNumber(const Value& v, std::string_view format, const Nls& nls);

// Number as exact decimal text "[-]digits[.digits]" (shortest round trip for reals).
std::string DecimalText(const Value& v);
// Rounds half away from zero to `scale` decimals (negative scales round to
// tens, hundreds...). Sets `intDigits` to the count of significant digits left
// of the point after rounding.
Value RoundNumber(const Value& v, int scale, int* intDigits = nullptr);
Value TruncNumber(const Value& v, int scale);
double AsDouble(const Value& v);
bool IsNumber(const Value& v);

// Converts a value to the kind an Oracle context wants, as implicit conversion
// does (numbers and dates to text by the NLS settings, text to number / date).
Value ToText(const Value& v, const Nls& nls);
Value ToNumber(const Value& v, const Nls& nls);
Value ToDate(const Value& v, const Nls& nls);

// Byte and character lengths of UTF-8 text.
size_t Utf8Length(std::string_view s);

// Three-way comparison of two non-null values of compatible kinds (numbers with
// numbers, texts with texts, dates with dates).
int CompareValues(const Value& a, const Value& b);

}  // namespace ociemu
