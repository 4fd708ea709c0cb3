#include "loader/FieldValues.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"

namespace {

// Several DBF writers fill a numeric field with "*" to store NULL (and dBASE shows an
// overflowing value the same way).
bool AllStars(const std::string& s) {
  return !s.empty() && s.find_first_not_of('*') == std::string::npos;
}

bool AllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

TNumberValue ConvertNumber(const char* buffer, size_t fieldLength, char letter) {
  TNumberValue result;
  if (letter == 'B') {
    // A binary double: eight bytes, little-endian; a shorter field is zero-padded.
    std::uint64_t bits = 0;
    unsigned char bytes[8] = {};
    std::memcpy(bytes, buffer, fieldLength < 8 ? fieldLength : 8);
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    result.Number = std::bit_cast<double>(bits);
    result.Text = std::to_string(result.Number);
    result.Kind = std::isfinite(result.Number) ? TValueKind::Value : TValueKind::Failed;
    return result;
  }
  result.Text = Trim(buffer);
  if (result.Text.empty() || AllStars(result.Text)) {
    result.Kind = TValueKind::Null;
    return result;
  }
  try {
    result.Number = StrToFloat(result.Text);
    result.Kind = TValueKind::Value;
  } catch (const EConvertError&) {
    result.Kind = TValueKind::Failed;
  }
  return result;
}

TDateValue ConvertDate(const char* buffer) {
  TDateValue result;
  result.Text = Trim(buffer);
  // Blanks, or "00000000" as several writers store a missing date.
  if (result.Text.empty() || result.Text == "00000000") {
    result.Kind = TValueKind::Null;
    return result;
  }
  const std::string& t = result.Text;
  if (t.size() != 8 || !AllDigits(t) ||
      !TryEncodeDate(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)),
                     std::stoi(t.substr(6, 2)), result.Date)) {
    result.Kind = TValueKind::Failed;
    return result;
  }
  result.Kind = TValueKind::Value;
  return result;
}

std::string ConvertText(const char* buffer, const TCodePage& codePage) {
  // Blanks and control characters around the value go before the conversion: characters
  // outside ASCII never convert to them, so the converted text needs no second trim.
  std::string_view text(buffer, std::strlen(buffer));
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return codePage.ToUtf8(text);
}

std::string ConvertName(std::string_view raw, const TCodePage& codePage) {
  // The text ends at its first zero byte, as the reader zero-fills behind a value.
  const size_t end = raw.find('\0');
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  return codePage.ToUtf8(raw);
}

std::string ConversionFailureLine(const std::string& value, const std::string& field) {
  return "Неудачная попытка переконвертации " + value + ", для " + field;
}
