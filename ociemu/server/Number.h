// Exact NUMBER values: which Value kind holds a number, exact comparison and
// arithmetic on decimals, and the byte key that orders numbers in SQLite.
//
// A number is kept as an Integer when it is integral and fits 64 bits, as a Real
// when it has at most 15 significant digits (a double holds exactly those
// digits and gives them back), and otherwise as a Decimal holding its canonical
// text. Every number has one kind only, so equal numbers are equal in SQLite.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ociemu/server/Server.h"

namespace ociemu {

// The number (negative ? -1 : 1) * 0.digits * 10^exp10; normalised, the digits
// have no leading or trailing zeros and zero has none (and no sign).
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exp10 = 0;
  bool isZero() const { return digits.empty(); }
};
void NormalizeDecimal(DecimalDigits& d);
// Rounds to n significant digits, half away from zero, and normalises.
void RoundDecimal(DecimalDigits& d, size_t n);

// The number 0.digits x 10^exp10 (digits '0'..'9', leading and trailing zeros
// allowed) rounded half away from zero to 40 significant digits, in its kind.
Value MakeNumber(bool negative, std::string_view digits, int exp10);
// "[+-]digits[.digits][(e|E)[+-]digits]" with '.' as the decimal point (blanks
// not allowed); nullopt when the text is not such a number.
std::optional<Value> NumberFromText(std::string_view text);
// Whether `text` is a canonical Decimal text as Value::Dec holds it.
bool IsCanonicalDecimal(std::string_view text);

// The shortest digits that read back as the same double, as plain decimal text
// ("15000000000000000000000000" for 1.5e25, "0.1", "-0.25"); "inf"/"nan" texts
// for those.
std::string RealText(double d);

// Exact three-way comparison of two non-null numbers.
int CompareNumbers(const Value& a, const Value& b);
// Bytes whose memcmp order is the numeric order (the Oracle NUMBER layout with a
// two-byte exponent).
std::string NumberKey(const Value& v);

// Exact sum, difference, product and negation (results rounded to 40 digits).
Value AddNumbers(const Value& a, const Value& b, bool subtract);
Value MultiplyNumbers(const Value& a, const Value& b);
Value NegateNumber(const Value& v);
// Truncation toward zero to `scale` decimals (negative scales cut tens, ...).
Value TruncateNumber(const Value& v, int scale);

}  // namespace ociemu
