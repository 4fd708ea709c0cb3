// Conversion of one DBF field value, as the reader hands its bytes over, into the element
// that its column's collection receives: a text, a number, a date or NULL. A value that
// cannot be converted is reported and stored as NULL, so every collection of a portion keeps
// one element per record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

enum class TValueKind {
  Value,   // convert succeeded
  Null,    // the file stores no value (blanks, "*" fill, "00000000" date)
  Failed,  // the text is no number or no date: reported, stored as NULL
};

struct TNumberValue {
  TValueKind Kind = TValueKind::Null;
  double Number = 0.0;
  // With Kind Value: the exact decimal the field holds, canonical: an optional "-", digits,
  // optionally "." and digits; no exponent, no "+", no leading zeros of the integer part (a
  // lone "0" before the point excepted), no trailing zeros of the fraction, at most 38
  // significant digits.
  std::string Decimal;
  std::string Text;  // the field as shown in a failure line
};

struct TDateValue {
  TValueKind Kind = TValueKind::Null;
  TDateTime Date = 0.0;
  std::string Text;
};

struct TTextValue {
  TValueKind Kind = TValueKind::Null;
  std::string Text;  // with Kind Value the converted text; with Failed the raw value
};

// The most significant digits an exact number may have.
inline constexpr int kMaxNumberDigits = 38;

// The canonical form of a decimal number written as text (blanks around it allowed, an
// exponent "E" or "e" allowed); nothing when the text is no number or needs more than 38
// significant digits.
std::optional<std::string> CanonicalDecimal(std::string_view text);
// Digits of a canonical decimal before and after its point ("0.5" has 0 and 1, "-120" 3, 0).
void DecimalDigits(std::string_view canonical, int& integerDigits, int& fractionDigits);

// A number field by its DBF type letter: N and F hold text; B (Visual FoxPro) and O hold an
// 8-byte double; I and + a 32-bit integer; Y a 64-bit integer in ten-thousandths. level7
// tells that the table is a dBASE 7 one, whose I, + and O bytes are big-endian with the sign
// bit turned over.
TNumberValue ConvertNumber(std::string_view raw, char letter, bool level7 = false);
// A DBF date yyyymmdd.
TDateValue ConvertDate(std::string_view raw);
// A date with its time of day: T (Visual FoxPro: the Julian day and the milliseconds of the
// day, little-endian) and @ (dBASE 7: the same two numbers, big-endian). Kept to the second.
TDateValue ConvertDateTime(std::string_view raw, char letter);
// A logical field: "T" for T t Y y, "F" for F f N n, NULL for "?" and blank.
TTextValue ConvertLogical(std::string_view raw);
// A text field in the chosen code page (0 "DOS" CP866, 1 "WIN" CP1251) as UTF-8: the text
// ends at its first zero byte; trailing blanks are removed, leading blanks kept.
std::string ConvertText(std::string_view raw, int codePageIndex);
// A field name stored in the file, in the chosen code page, as UTF-8.
std::string ConvertName(std::string_view raw, int codePageIndex);

// "Неудачная попытка переконвертации <value>, для <field>".
std::string ConversionFailureLine(const std::string& value, const std::string& field);
