// Conversion of one DBF field value, as the reader copies it out of the record, into
// the element that its column's collection receives: a text, a number, a date or
// NULL. A value that cannot be converted is reported and stored as NULL, so every
// collection of a portion keeps one element per record.
#pragma once

#include <string>
#include <string_view>

#include "platform/CodePages.h"
#include "platform/DateTime.h"

enum class TValueKind {
  Value,   // convert succeeded
  Null,    // the file stores no value (blanks, "*" fill, "00000000" date)
  Failed,  // the text is no number or no date: reported, stored as NULL
};

struct TNumberValue {
  TValueKind Kind = TValueKind::Null;
  double Number = 0.0;
  std::string Text;  // the trimmed field text, for the failure line
};

struct TDateValue {
  TValueKind Kind = TValueKind::Null;
  TDateTime Date = 0.0;
  std::string Text;
};

// Field buffer: the raw bytes of the field followed by at least one zero byte.
// letter is the DBF type letter; "B" fields hold a little-endian IEEE double.
TNumberValue ConvertNumber(const char* buffer, size_t fieldLength, char letter);
// A DBF date yyyymmdd.
TDateValue ConvertDate(const char* buffer);
// A text field in the file's code page as trimmed UTF-8.
std::string ConvertText(const char* buffer, const TCodePage& codePage);
// A field name stored in the file, in the file's code page, as UTF-8.
std::string ConvertName(std::string_view raw, const TCodePage& codePage);

// "Неудачная попытка переконвертации <value>, для <field>".
std::string ConversionFailureLine(const std::string& value, const std::string& field);
