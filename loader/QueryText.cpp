/*
 * Writes a dataset as tab-separated text: a line of field names, then one line per record, each
 * value rendered by FieldText. Approximate numbers come out as their shortest round-trip digits in
 * fixed notation, and dates as day.month.year, with the time only when the clock part is nonzero.
 * WriteRows walks from the dataset's current record to Eof, so it leaves the cursor at Eof.
 */
#include "loader/QueryText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "dataaccess/DB.h"
#include "platform/DateTime.h"

namespace {

bool IsNumber(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
    case ftxNumber:
      return true;
    default:
      return false;
  }
}

std::string NumberText(double value) {
  // The test also catches -0.0, because -0.0 == 0 holds.
  if (value == 0) return "0";  // no "-0"
  char buffer[400];
  // The shortest digits that read back as the same double, never in exponent form.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // If to_chars fails, the fallback still avoids exponent form but keeps six fraction digits.
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

std::string DateText(TDateTime value) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
  DecodeDate(value, y, m, d);
  DecodeTime(value, hh, mm, ss, ms);
  char buffer[32];
  // Milliseconds are ignored here, so 00:00:00.400 prints as the date alone.
  if (hh == 0 && mm == 0 && ss == 0) {
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d, m, y);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d %02d:%02d:%02d", d, m, y, hh, mm, ss);
  }
  return buffer;
}

}  // namespace

std::string FieldText(const TField& field) {
  // A NULL and an empty string both come out as an empty cell.
  if (field.IsNull()) return {};
  const TFieldType type = field.DataType();
  // Exact numbers (wide NUMBER columns read with EnableNumbers) carry their digits as text.
  if (type == ftxNumber) return field.AsString();
  if (IsNumber(type)) return NumberText(field.AsFloat());
  if (type == ftDate || type == ftDateTime) return DateText(field.AsDateTime());
  return field.AsString();
}

int WriteRows(TDataSet& dataSet, std::ostream& out) {
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    if (i > 0) out << '\t';
    out << dataSet.Fields(i).FieldName();
  }
  out << '\n';
  // Counts data lines only; the header is not included.
  int rows = 0;
  for (; !dataSet.Eof(); dataSet.Next()) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
      if (i > 0) out << '\t';
      out << FieldText(dataSet.Fields(i));
    }
    out << '\n';
    ++rows;
  }
  return rows;
}
