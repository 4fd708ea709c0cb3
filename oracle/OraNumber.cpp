/*
 * Converts between plain decimal text and the OCINumber bytes by hand. DecimalToOraNumber parses
 * the text into at most 38 significant digits and a decimal exponent, then packs base-100 pairs
 * behind an exponent byte. OraNumberToDecimal unpacks the pairs and places the point. TOraNumber
 * wraps both and raises EConvertError when they fail.
 */
#include "oracle/OraNumber.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace {

// The precision of NUMBER. Only digits from the first nonzero one to the last nonzero one count
// toward it.
constexpr std::size_t kMaxSignificantDigits = 38;

}  // namespace

// Example, "123.45": digits 12345 with exp10 3, so 0.12345 x 10^3. The odd exponent pads to pairs
// 01 23 45 with e = 1, giving the bytes {4, 194, 2, 24, 46}.
bool DecimalToOraNumber(std::string_view text, OCINumber& out) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  // Significant digits and the decimal exponent of the first of them:
  // value = 0.d1d2... x 10^exp10.
  char digits[kMaxSignificantDigits];
  std::size_t count = 0, zeros = 0;
  int exp10 = 0;
  bool any = false, point = false, leading = true;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any = true;
    if (leading && c == '0') {
      if (point) --exp10;
      continue;
    }
    leading = false;
    if (!point) ++exp10;
    // Zeros are kept back until a nonzero digit follows them: trailing ones
    // are no significant digits.
    if (c == '0') {
      ++zeros;
      continue;
    }
    // Kept-back zeros count once a nonzero digit follows them. So 1 followed by 50 zeros passes as
    // one digit, while 39 digits ending in a nonzero one fail.
    if (count + zeros + 1 > kMaxSignificantDigits) return false;
    for (; zeros > 0; --zeros) digits[count++] = '0';
    digits[count++] = c;
  }
  if (!any) return false;
  unsigned char* b = out.OCINumberPart;
  std::fill(b, b + sizeof out.OCINumberPart, 0);
  // "0", "-0" and "0.000" all become the one-byte zero with exponent byte 128.
  if (count == 0) {  // zero
    b[0] = 1;
    b[1] = 128;
    return true;
  }
  // Base-100 digits: an odd decimal exponent puts a zero before the first digit.
  const bool pad = (exp10 % 2 + 2) % 2 != 0;
  const int e = (exp10 + (pad ? 1 : 0)) / 2 - 1;
  // e is the base-100 exponent. The byte stores it as 193 + e when positive and as 62 - e when
  // negative, so only -65..62 fits.
  if (e > 62 || e < -65) return false;
  std::size_t len = 1;
  b[1] = static_cast<unsigned char>(negative ? 62 - e : 193 + e);
  for (std::size_t k = 0, n = count + (pad ? 1 : 0); k < n; k += 2) {
    const int hi = pad ? (k == 0 ? 0 : digits[k - 1] - '0') : digits[k] - '0';
    const std::size_t lo = pad ? k : k + 1;
    const int pair = hi * 10 + (lo < count ? digits[lo] - '0' : 0);
    b[++len] = static_cast<unsigned char>(negative ? 101 - pair : pair + 1);
  }
  // A negative number ends with byte 102 unless its digits fill all 21 bytes: 38 digits plus a pad
  // make 20 pairs, so len is 21.
  if (negative && len < 21) b[++len] = 102;
  b[0] = static_cast<unsigned char>(len);
  return true;
}

bool OraNumberToDecimal(const OCINumber& number, std::string& out) {
  const unsigned char* b = number.OCINumberPart;
  const int len = b[0];
  if (len < 1 || len > 21) return false;
  if (len == 1 && b[1] == 128) {
    out = "0";
    return true;
  }
  const bool positive = (b[1] & 0x80) != 0;
  // The high bit of the exponent byte marks a positive number. A negative number's exponent and
  // pairs are complemented, and byte 102 ends its digits.
  const int e = positive ? b[1] - 193 : 62 - b[1];
  std::string digits;
  for (int k = 2; k <= len; ++k) {
    if (!positive && b[k] == 102) break;
    const int pair = positive ? b[k] - 1 : 101 - b[k];
    if (pair < 0 || pair > 99) return false;
    digits += static_cast<char>('0' + pair / 10);
    digits += static_cast<char>('0' + pair % 10);
  }
  // Example, {4, 194, 2, 24, 46}: e is 1 and the digits are "012345", so exp10 is 4. Dropping the
  // leading zero makes it "12345" with exp10 3, and the text is "123.45".
  int exp10 = (e + 1) * 2;  // value = 0.digits x 10^exp10
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    out = "0";
    return true;
  }
  digits.erase(0, first);
  exp10 -= static_cast<int>(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  const int nd = static_cast<int>(digits.size());
  out = positive ? "" : "-";
  // The three shapes: 0.05 (exp10 -1) gives "0.05", 100 (digits "1", exp10 3) gives "100", and
  // 123.45 splits its digits at exp10.
  if (exp10 <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10), '0');
    out += digits;
  } else if (nd <= exp10) {
    out += digits;
    out.append(static_cast<std::size_t>(exp10 - nd), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exp10));
    out += '.';
    out.append(digits, static_cast<std::size_t>(exp10));
  }
  return true;
}

void TOraNumber::SetAsString(std::string_view decimalText) {
  if (!DecimalToOraNumber(decimalText, number_))
    throw EConvertError("'" + std::string(decimalText) + "' is not a valid decimal number");
  // null_ changes only when the conversion succeeded.
  null_ = false;
}

std::string TOraNumber::AsString() const {
  std::string text;
  if (null_) return text;
  if (!OraNumberToDecimal(number_, text)) throw EConvertError("Invalid Oracle number");
  return text;
}

double TOraNumber::AsFloat() const {
  if (null_) return 0;
  // Goes through the exact decimal text, so strtod does the only rounding. NULL reads as 0.
  return std::strtod(AsString().c_str(), nullptr);
}
