/*
 * Turns raw DBF field bytes into typed values for loading. Numbers come from text or from binary
 * integer, double and currency fields, and dates from eight-digit text or from day and millisecond
 * pairs. Logicals come from one letter, and text is cut at its first zero byte. Each converter
 * returns a kind (value, NULL or failed) and keeps the raw text for the log. Numbers also carry a
 * canonical decimal string; every numeric path except the 32-bit integer one builds it through
 * CanonicalDecimal.
 */
#include "loader/FieldValues.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/CodePages.h"
#include "platform/Strings.h"

namespace {

// Several DBF writers fill a numeric field with "*" to store NULL (and dBASE shows an
// overflowing value the same way).
bool AllStars(std::string_view s) {
  // Empty text is not all stars; callers test emptiness separately.
  return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool AllBlank(std::string_view s) {
  return s.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

// Reads n bytes as an unsigned integer, little-endian unless bigEndian; bytes past the end of raw
// count as zero, so a short field still yields a number.
std::uint64_t Bytes(std::string_view raw, std::size_t n, bool bigEndian) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = bigEndian ? i : n - 1 - i;
    v = v << 8 | (k < raw.size() ? static_cast<unsigned char>(raw[k]) : 0u);
  }
  return v;
}

// Julian day number of 30.12.1899, day 0 of TDateTime.
constexpr std::int64_t kJulianDayZero = 2415019;
// Milliseconds in a day, the exclusive upper bound of a datetime's time part.
constexpr std::int64_t kMsPerDay = 86400000;

// The decimal text of an integer scaled down by 10^scale, canonical.
std::string ScaledInteger(std::int64_t value, int scale) {
  const bool negative = value < 0;
  // The magnitude is negated in unsigned arithmetic so the lowest int64 value does not overflow.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (scale > 0) {
    // Example: value -5 with scale 4 pads "5" to "00005", puts the point before the last four
    // digits to get "0.0005", and returns "-0.0005".
    if (digits.size() <= static_cast<std::size_t>(scale)) {
      digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
  }
  return *CanonicalDecimal((negative ? "-" : "") + digits);
}

TNumberValue DoubleValue(double d) {
  TNumberValue result;
  result.Number = d;
  char text[64];
  // If to_chars fails, Text is empty, and CanonicalDecimal then rejects it, so the value fails.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, d);
  result.Text.assign(text, ec == std::errc() ? end : text);
  // Infinity and NaN keep their text for the log but are Failed.
  if (!std::isfinite(d)) {
    result.Kind = TValueKind::Failed;
    return result;
  }
  // The shortest text that reads back as the same double.
  std::optional<std::string> decimal = CanonicalDecimal(result.Text);
  // A finite double beyond the server's range or with too many significant digits, such as 1e300,
  // fails here.
  result.Kind = decimal ? TValueKind::Value : TValueKind::Failed;
  if (decimal) result.Decimal = std::move(*decimal);
  return result;
}

// dBASE 7 turns the sign bit over so that the bytes sort as the numbers do.
std::uint64_t Level7Bits(std::uint64_t bits, int width) {
  // width is 32 or 64; flipping the top bit turns 0x80000005 into 5 and 0x7FFFFFFB into
  // 0xFFFFFFFB, which reads as -5.
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  return bits ^ sign;
}

}  // namespace

// Accepts blanks and NULs around the number, one sign, digits with at most one point, and an
// exponent of at most 1000; anything else fails. Example "-012.3400E2": the digits are "0123400",
// the point moves from 3 to 5, the significant digits run from index 1 to 4, and the result is
// "-1234".
std::optional<std::string> CanonicalDecimal(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::string digits;  // all mantissa digits
  long long point = -1;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && point < 0) {
      // Only the first point is taken; a second one stops the scan, and the text then fails for
      // its trailing characters.
      point = static_cast<long long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) expNegative = s[i++] == '-';
    // An "e" or exponent sign with nothing after it fails.
    if (i == s.size()) return std::nullopt;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      exponent = exponent * 10 + (s[i] - '0');
      if (exponent > 1000) return std::nullopt;
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  if (point < 0) point = static_cast<long long>(digits.size());
  // The point moves by the exponent; then the number is digits with the point at `point`.
  point += exponent;
  const std::size_t first = digits.find_first_not_of('0');
  // All zeros give "0", even for "-0.00", so the sign is dropped.
  if (first == std::string::npos) return std::string("0");
  const std::size_t last = digits.find_last_not_of('0');
  // Significant digits run from the first to the last non-zero one, three for "1.05".
  if (last - first + 1 > static_cast<std::size_t>(kMaxNumberDigits)) return std::nullopt;
  // Oracle's range ends about 1E126 and 1E-130.
  const long long magnitude = point - static_cast<long long>(first);
  if (magnitude > 126 || magnitude < -130) return std::nullopt;

  std::string integer;
  std::string fraction;
  const long long begin = static_cast<long long>(first);
  const long long end = static_cast<long long>(last) + 1;
  // The loop covers both the significant digits and the point, filling zeros outside the digits:
  // "0.05" gives an empty integer part and the fraction "05"; "5E3" gives the integer "5000".
  for (long long k = std::min(begin, point); k < std::max(end, point); ++k) {
    const char c = k >= 0 && k < static_cast<long long>(digits.size()) ? digits[k] : '0';
    (k < point ? integer : fraction) += c;
  }
  const std::size_t lead = integer.find_first_not_of('0');
  integer = lead == std::string::npos ? "0" : integer.substr(lead);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = negative ? "-" : "";
  out += integer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

// "-0.05" gives 0 integer and 2 fraction digits, and "123.4" gives 3 and 1; the sign is never
// counted.
void DecimalDigits(std::string_view canonical, int& integerDigits, int& fractionDigits) {
  if (!canonical.empty() && canonical.front() == '-') canonical.remove_prefix(1);
  const std::size_t point = canonical.find('.');
  const std::string_view integer = canonical.substr(0, point);
  integerDigits = integer == "0" ? 0 : static_cast<int>(integer.size());
  fractionDigits =
      point == std::string_view::npos ? 0 : static_cast<int>(canonical.size() - point - 1);
}

TNumberValue ConvertNumber(std::string_view raw, char letter, bool level7) {
  switch (letter) {
    case 'B':
    case 'O': {
      // Double fields are 8 bytes, read big-endian only for dBASE 7.
      std::uint64_t bits = Bytes(raw, 8, level7);
      if (level7) {
        // Positive numbers have the sign bit set; negative ones have every bit turned over.
        bits = (bits >> 63) ? Level7Bits(bits, 64) : ~bits;
      }
      return DoubleValue(std::bit_cast<double>(bits));
    }
    case 'I':
    case '+': {
      // The low 32 bits are then read as a signed two's-complement integer.
      std::uint64_t bits = Bytes(raw, 4, level7);
      if (level7) bits = Level7Bits(bits, 32);
      TNumberValue result;
      const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
      result.Kind = TValueKind::Value;
      result.Number = n;
      result.Decimal = std::to_string(n);
      result.Text = result.Decimal;
      return result;
    }
    case 'Y': {
      TNumberValue result;
      // Currency is 8 little-endian bytes counting ten-thousandths: 12345 gives "1.2345".
      const auto n = static_cast<std::int64_t>(Bytes(raw, 8, false));
      result.Kind = TValueKind::Value;
      result.Decimal = ScaledInteger(n, 4);
      result.Number = static_cast<double>(n) / 10000.0;
      result.Text = result.Decimal;
      return result;
    }
    default:
      break;
  }
  TNumberValue result;
  // Numeric text ends at its first zero byte; Text keeps the trimmed raw so a failure is logged as
  // stored.
  const std::size_t end = raw.find('\0');
  result.Text = Trim(raw.substr(0, end));
  // Blank text and all-star text such as "****" are both NULL.
  if (result.Text.empty() || AllStars(result.Text)) {
    result.Kind = TValueKind::Null;
    return result;
  }
  std::optional<std::string> decimal = CanonicalDecimal(result.Text);
  if (!decimal) {
    result.Kind = TValueKind::Failed;
    return result;
  }
  result.Decimal = std::move(*decimal);
  // Number is parsed from the canonical text, so it agrees with Decimal.
  result.Number = std::strtod(result.Decimal.c_str(), nullptr);
  result.Kind = TValueKind::Value;
  return result;
}

TDateValue ConvertDate(std::string_view raw) {
  TDateValue result;
  result.Text = Trim(raw.substr(0, raw.find('\0')));
  // Blanks, or "00000000" as several writers store a missing date.
  if (result.Text.empty() || result.Text == "00000000") {
    result.Kind = TValueKind::Null;
    return result;
  }
  const std::string& t = result.Text;
  // Only eight digits are read, as year, month and day; TryEncodeDate rejects impossible ones such
  // as month 13, and any other length or a non-digit fails. stoi cannot throw once every byte is a
  // digit.
  if (t.size() != 8 || !AllDigits(t) ||
      !TryEncodeDate(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)),
                     std::stoi(t.substr(6, 2)), result.Date)) {
    result.Kind = TValueKind::Failed;
    return result;
  }
  result.Kind = TValueKind::Value;
  return result;
}

TDateValue ConvertDateTime(std::string_view raw, char letter) {
  TDateValue result;
  // '@' fields store both halves big-endian, 'T' fields little-endian.
  const bool bigEndian = letter == '@';
  const auto day = static_cast<std::int64_t>(Bytes(raw.substr(0, 4), 4, bigEndian));
  // The time half is the four bytes after the day; missing bytes of a short field count as zero.
  const auto ms =
      static_cast<std::int64_t>(Bytes(raw.substr(raw.size() < 4 ? raw.size() : 4), 4, bigEndian));
  // Text holds the two raw numbers for a failure line.
  result.Text = std::to_string(day) + " " + std::to_string(ms);
  // Day 0 (or blanks) is an empty value.
  if (AllBlank(raw) || day == 0) {
    result.Kind = TValueKind::Null;
    return result;
  }
  const double first = kMinDateTime;  // 01.01.0001
  const double last = EncodeDate(9999, 12, 31);
  // The stored day number minus kJulianDayZero is the TDateTime day count.
  const double date = static_cast<double>(day - kJulianDayZero);
  if (ms < 0 || ms >= kMsPerDay || date < first || date > last) {
    result.Kind = TValueKind::Failed;
    return result;
  }
  // To the second, rounded.
  std::int64_t seconds = (ms + 500) / 1000;
  double whole = date;
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  result.Date = whole + static_cast<double>(seconds) / 86400.0;
  result.Kind = TValueKind::Value;
  return result;
}

TTextValue ConvertLogical(std::string_view raw) {
  TTextValue result;
  // Only the first byte decides; an empty field reads as a blank, which is NULL.
  const char c = raw.empty() ? ' ' : raw.front();
  switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      result = {TValueKind::Value, "T"};
      break;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      result = {TValueKind::Value, "F"};
      break;
    case '?':
    case ' ':
    case '\0':
      result = {TValueKind::Null, ""};
      break;
    default:
      // Any other byte fails and keeps that byte as its text.
      result = {TValueKind::Failed, std::string(1, c)};
      break;
  }
  return result;
}

// Trailing blanks are dropped after the cut at the first zero byte; ConvertName then converts what
// is left.
std::string ConvertText(std::string_view raw, int codePageIndex) {
  raw = raw.substr(0, raw.find('\0'));
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return ConvertName(raw, codePageIndex);
}

// Unlike ConvertText, trailing blanks are kept.
std::string ConvertName(std::string_view raw, int codePageIndex) {
  // The text ends at its first zero byte, as the reader zero-fills behind a value.
  const size_t end = raw.find('\0');
  if (end != std::string_view::npos) raw = raw.substr(0, end);
  return ToUtf8(raw, codePageIndex == 0 ? TCodePage::Cp866 : TCodePage::Cp1251);
}

// The log line for a value that did not convert, naming the raw value and the field.
std::string ConversionFailureLine(const std::string& value, const std::string& field) {
  return "Неудачная попытка переконвертации " + value + ", для " + field;
}
