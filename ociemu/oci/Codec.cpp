// Oracle NUMBER and DATE byte formats and client buffer conversions.
#include "ociemu/oci/Codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ociemu/oci/Lob.h"
#include "ociemu/server/Number.h"
#include "ociemu/server/Values.h"

namespace ociemu::oci {

namespace {

// Turns each byte into two uppercase hex digits, high nibble first, so the byte 0x3A becomes "3A"
// and an empty input gives an empty string; ValueToText uses it to show Raw values.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Maps one hex character of either case to its value 0..15 and returns -1 for anything else, which
// Unhex turns into ORA-1465.
int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Inverse of Hex, used for RAW output buffers. With an odd number of characters the first one
// stands alone as a whole byte, so "ABC" yields the bytes 0x0A and 0xBC; any non-hex character
// throws ORA-1465.
std::string Unhex(const std::string& text) {
  std::string out;
  size_t i = 0;
  if (text.size() % 2 == 1) {
    int n = HexNibble(text[0]);
    if (n < 0) throw Ora(1465, "invalid hex number");
    out.push_back(static_cast<char>(n));
    i = 1;
  }
  for (; i < text.size(); i += 2) {
    int hi = HexNibble(text[i]), lo = HexNibble(text[i + 1]);
    if (hi < 0 || lo < 0) throw Ora(1465, "invalid hex number");
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Julian leap rule before 1582 and Gregorian from 1582 on. After the shift, 1 BC (-1) becomes 0
// and is a leap year, while 1500 is leap and 1900 is not.
bool IsLeap(int year) {
  if (year < 0) year += 1;  // astronomical numbering: 1 BC is year 0
  if (year < 1582) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already lie in 1..12 because it indexes the table; CheckDateTime tests the month
// before it calls this.
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeap(year)) return 29;
  return kDays[month - 1];
}

// Reads through memcpy so client buffers need no particular alignment for the loaded type.
template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Parses "YYYY-MM-DD[ HH:MI:SS]" (the engine's storage form), with "-" before BC years.
bool ParseIsoDate(const std::string& s, DateTime& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  int n = 0;
  const char* p = s.c_str();
  bool bc = false;
  // A leading '-' marks a BC year: the digits after it are read as positive and negated at the
  // end, so the stored year comes out negative.
  if (*p == '-') {
    bc = true;
    ++p;
  }
  // %n records how many characters the date part used, so p can move on to check what follows it.
  if (std::sscanf(p, "%d-%d-%d%n", &y, &mo, &d, &n) != 3) return false;
  p += n;
  // Either a space or 'T' may introduce the time, and no field ranges are checked here; any other
  // trailing character rejects the text.
  if (*p == ' ' || *p == 'T') {
    if (std::sscanf(p + 1, "%d:%d:%d", &h, &mi, &se) != 3) return false;
  } else if (*p != 0) {
    return false;
  }
  out = DateTime{bc ? -y : y, mo, d, h, mi, se};
  return true;
}

}  // namespace

bool ParseDecimal(std::string_view text, char decimalChar, Decimal& out) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  Decimal d;
  if (i < n && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  std::string digits;
  int intDigits = 0;
  bool any = false, point = false;
  // Stops at the first character that is not a digit or the first decimalChar, so a second point
  // as in "1.2.3" ends the loop and later fails the i != n test.
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (!point) ++intDigits;
      any = true;
    } else if (c == decimalChar && !point) {
      point = true;
    } else {
      break;
    }
  }
  // At least one mantissa digit is required: "", "-", "." and "e5" all fail.
  if (!any) return false;
  long exp = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
    bool edig = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      exp = exp * 10 + (text[i] - '0');
      // An exponent is rejected as soon as it passes 100000, which keeps exp from overflowing and
      // keeps the later int cast meaningful.
      if (exp > 100000) return false;
      edig = true;
    }
    // An 'e' must be followed by at least one digit, so "1e" and "1e+" fail.
    if (!edig) return false;
    if (eneg) exp = -exp;
  }
  if (i != n) return false;
  d.digits = std::move(digits);
  // Each integer digit adds one to the power and the explicit exponent shifts it further;
  // NormalizeDecimal then works on the raw digits, which may still hold leading or trailing zeros,
  // as in "007.50".
  d.exp10 = intDigits + static_cast<int>(exp);
  NormalizeDecimal(d);
  out = d;
  return true;
}

// Renders 0.digits × 10^exp10 with no leading zero before the point. Exponents above 40 or below
// -39 switch to one digit, the point, the rest and an E exponent of exp10 - 1: digits "15" with
// exp10 45 give "1.5E+44". Otherwise digits "5" with exp10 -2 give ".005", "12" with exp10 4 give
// "1200", and "125" with exp10 1 give "1.25".
std::string DecimalToText(const Decimal& d, char decimalChar) {
  // Zero prints as "0" with no sign, whatever the negative flag holds.
  if (d.isZero()) return "0";
  std::string out = d.negative ? "-" : "";
  const int nd = static_cast<int>(d.digits.size());
  if (d.exp10 > 40 || d.exp10 < -39) {
    out += d.digits[0];
    out += decimalChar;
    // A single digit still gets a fraction so the form stays d.dE±xx, e.g. "1.0E+50".
    out += nd > 1 ? d.digits.substr(1) : "0";
    int e = d.exp10 - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    return out + buf;
  }
  if (d.exp10 <= 0) {
    out += decimalChar;
    out.append(static_cast<size_t>(-d.exp10), '0');
    out += d.digits;
  } else if (nd <= d.exp10) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exp10 - nd), '0');
  } else {
    out += d.digits.substr(0, static_cast<size_t>(d.exp10));
    out += decimalChar;
    out += d.digits.substr(static_cast<size_t>(d.exp10));
  }
  return out;
}

// The digits are the decimal text of v and exp10 is its length, so 1200 starts as "1200" with
// exp10 4 before NormalizeDecimal.
Decimal DecimalFromUnsigned(std::uint64_t v) {
  Decimal d;
  d.digits = std::to_string(v);
  d.exp10 = static_cast<int>(d.digits.size());
  NormalizeDecimal(d);
  return d;
}

Decimal DecimalFromInt(std::int64_t v) {
  bool neg = v < 0;
  // Negating in unsigned arithmetic (~v + 1) gives the magnitude even for the smallest int64,
  // whose positive counterpart 9223372036854775808 has no int64 form.
  std::uint64_t u = neg ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
  Decimal d = DecimalFromUnsigned(u);
  d.negative = neg && !d.isZero();
  return d;
}

namespace {

// Limit for ShortExactDouble: an integer below 10^15 has at most 15 digits.
constexpr std::uint64_t kTenPow15 = 1000000000000000ULL;

// Exact powers of ten as doubles (10^22 is the largest one a double holds).
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A nonzero finite double whose exact value has at most 15 significant digits,
// as n / 10^scale: then "%.14e" prints exactly those digits, so no rounding is
// involved. False when the value needs more digits.
bool ShortExactDouble(double v, std::uint64_t& n, int& scale) {
  int exp2 = 0;
  double frac = std::frexp(std::fabs(v), &exp2);  // |v| = frac * 2^exp2, frac in [0.5, 1)
  // Scaling by 2^53 turns the normalized fraction into the integer mantissa; this is exact because
  // frexp yields at most 53 significant bits.
  auto mant = static_cast<std::uint64_t>(std::ldexp(frac, 53));  // exact: 53 bits
  int e = exp2 - 53;                                             // |v| = mant * 2^e
  if (mant == 0) return false;
  // Dropping trailing zero bits leaves an odd mantissa, so the checks below see the shortest form;
  // 0.75 = 3 × 2^-2 ends here with mant 3 and e -2.
  int tz = std::countr_zero(mant);
  mant >>= tz;
  e += tz;
  unsigned __int128 x = mant;
  scale = 0;
  if (e >= 0) {
    // 2^51 already exceeds 10^15, so larger shifts could never pass the final test; the cutoff
    // also keeps mant << e well inside 128 bits.
    if (e > 50) return false;
    x <<= e;
  } else {
    // mant × 2^-s equals mant × 5^s / 10^s, so multiplying by 5 scale times gives the exact
    // decimal numerator: 0.75 becomes 3 × 25 = 75 with scale 2, meaning 75/100.
    scale = -e;
    if (scale > 22) return false;  // 5^23 alone has 17 digits
    for (int k = 0; k < scale; ++k) x *= 5;
  }
  // Values that need 16 or more digits make the callers fall back to their rounding paths.
  if (x >= kTenPow15) return false;
  n = static_cast<std::uint64_t>(x);
  return true;
}

bool ShortExactDecimal(double v, Decimal& out) {
  std::uint64_t n = 0;
  int scale = 0;
  if (!ShortExactDouble(v, n, scale)) return false;
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out = Decimal{};
  out.negative = v < 0;
  out.digits.assign(buf, res.ptr);
  out.exp10 = static_cast<int>(out.digits.size()) - scale;
  NormalizeDecimal(out);
  return true;
}

// NUMBER bytes of (negative ? -1 : 1) * n / 10^scale straight from the integer:
// the base-100 digits with no leading or trailing zero digit, which is what
// EncodeNumber produces. False when n is zero or would overflow.
bool EncodeScaled(bool negative, std::uint64_t n, int scale, OCINumber* out) {
  if (n == 0) return false;
  // An odd scale would split a base-100 digit, so n gains a decimal zero: 2.5 = 25/10 becomes
  // 250/100 with scale 2. The multiply is refused when it would overflow uint64.
  if (scale % 2 != 0) {
    if (n > std::numeric_limits<std::uint64_t>::max() / 10) return false;
    n *= 10;
    ++scale;
  }
  // Trailing zero base-100 digits are dropped and the scale lowered, which may make it negative:
  // 1200 with scale 0 becomes 12 with scale -2. The loop ends because n is nonzero.
  while (n % 100 == 0) {
    n /= 100;
    scale -= 2;
  }
  ub1 pairs[10];
  int k = 0;
  // A uint64 is below 100^10, so there are at most ten pairs; 250 yields 50 then 2.
  for (; n != 0; n /= 100) pairs[k++] = static_cast<ub1>(n % 100);  // least significant first
  // The value is 0.p1p2... in base 100 times 100^(k - scale/2), and the NUMBER exponent is one
  // less because it places the point after the first pair; 250/100 gives k 2, e 0 and the bytes
  // 193, 3, 51.
  const int e = k - scale / 2 - 1;
  // Same limits as EncodeNumber; out of range returns false so the caller's Decimal path throws or
  // produces zero.
  if (e > 62 || e < -65) return false;
  ub1* b = out->OCINumberPart;
  // OCINumberPart[0] holds the count of bytes that follow, OCINumberPart[1] the exponent byte and
  // the digit bytes come after; the whole array is zeroed first so unused bytes are predictable.
  std::memset(b, 0, sizeof out->OCINumberPart);
  int len = 1;
  // Negative numbers store 62 - e and each pair as 101 - pair, so -0.75 (e -1, pair 75) becomes
  // 63, 26 followed by the 102 terminator.
  b[1] = static_cast<ub1>(negative ? 62 - e : 193 + e);
  for (int i = k - 1; i >= 0; --i)
    b[++len] = static_cast<ub1>(negative ? 101 - pairs[i] : pairs[i] + 1);
  if (negative) b[++len] = 102;  // at most 10 pairs here, far below the 20 that omit it
  b[0] = static_cast<ub1>(len);
  return true;
}

}  // namespace

// Non-finite doubles raise ORA-1426. Short exactly representable values keep their exact digits;
// everything else is rounded to 15 significant digits by printing "%.14e" (one digit before the
// point plus 14) and reading it back, so 0.1 comes back as 0.1 rather than its long binary
// expansion.
Decimal DecimalFromDouble(double v) {
  if (!std::isfinite(v)) throw Ora(1426, "numeric overflow");
  Decimal d;
  // Zero returns the default-constructed Decimal.
  if (v == 0) return d;
  if (ShortExactDecimal(v, d)) return d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  ParseDecimal(buf, '.', d);
  return d;
}

// Builds the text "0.<digits>e<exp10>" and lets strtod do the rounding, so digits "125" with exp10
// 3 parse as 0.125e3 = 125.
double DecimalToDouble(const Decimal& d) {
  if (d.isZero()) return 0;
  std::string s = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exp10);
  return std::strtod(s.c_str(), nullptr);
}

// Orders by sign first, then by magnitude, and flips the magnitude result when both are negative.
// Ordering by exp10 before the digits, and comparing digits as strings, matches numeric order only
// for normalized values with neither leading nor trailing zero digits: "125" sorts before "13", as
// 0.125 before 0.13.
int CompareDecimal(const Decimal& a, const Decimal& b) {
  auto sign = [](const Decimal& x) { return x.isZero() ? 0 : (x.negative ? -1 : 1); };
  int sa = sign(a), sb = sign(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  int mag;
  if (a.exp10 != b.exp10) {
    mag = a.exp10 < b.exp10 ? -1 : 1;
  } else {
    int c = a.digits.compare(b.digits);
    mag = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return sa < 0 ? -mag : mag;
}

// Writes the NUMBER bytes (exponent byte, then base-100 digits) to out and returns their count, at
// most 21, so out needs room for 21 bytes. The loop repeats only after RoundDecimal has shortened
// a value with too many digits, since rounding can change exp10 and so the pairing.
int EncodeNumber(const Decimal& in, ub1* out) {
  Decimal d = in;
  NormalizeDecimal(d);
  for (;;) {
    if (d.isZero()) {
      out[0] = 128;
      return 1;
    }
    std::string digits = d.digits;
    int p = d.exp10;
    // An odd decimal exponent would misalign the pairs, so a zero is prefixed and the power
    // raised: 125 (digits "125", exp10 3) becomes "0125" with p 4, i.e. the pairs 01 and 25.
    if (p % 2 != 0) {
      digits.insert(digits.begin(), '0');
      p += 1;
    }
    // Pads the last pair: "0125" stays, while 1.5 (digits "15", exp10 1) becomes "015" above and
    // "0150" here.
    if (digits.size() % 2 != 0) digits.push_back('0');
    size_t pairs = digits.size() / 2;
    if (pairs > 20) {
      // 20 base-100 digits hold 40 decimal digits when no leading zero pads them.
      RoundDecimal(d, digits[0] == '0' ? 39 : 40);
      continue;
    }
    // 125 with p 4 gives e 1, so its bytes are 194, 2, 26; the accepted exponent range is -65..62.
    int e = p / 2 - 1;
    if (e > 62) throw Ora(1426, "numeric overflow");
    if (e < -65) {
      out[0] = 128;  // below the smallest NUMBER: rounds to zero
      return 1;
    }
    if (!d.negative) {
      out[0] = static_cast<ub1>(193 + e);
      for (size_t k = 0; k < pairs; ++k)
        out[k + 1] = static_cast<ub1>((digits[2 * k] - '0') * 10 + (digits[2 * k + 1] - '0') + 1);
      return static_cast<int>(pairs) + 1;
    }
    // Negative form: exponent byte 62 - e, each pair stored as 101 - pair, and a 102 terminator
    // when fewer than 20 pairs leave room; -125 becomes 61, 100, 76, 102.
    out[0] = static_cast<ub1>(62 - e);
    for (size_t k = 0; k < pairs; ++k)
      out[k + 1] = static_cast<ub1>(101 - ((digits[2 * k] - '0') * 10 + (digits[2 * k + 1] - '0')));
    if (pairs < 20) {
      out[pairs + 1] = 102;
      return static_cast<int>(pairs) + 2;
    }
    return static_cast<int>(pairs) + 1;
  }
}

// Inverse of EncodeNumber for len bytes starting at the exponent byte. Each byte must map to a
// pair 0..99 or ORA-22060 is raised, and a negative number's digits end at the first 102. The
// pairs are read as a fraction, so exp10 = 2(e + 1): 194, 2, 26 gives e 1, digits "0125", exp10 4,
// i.e. 0.0125 × 10^4 = 125.
Decimal DecodeNumber(const ub1* b, int len) {
  if (len < 1 || len > 21) throw Ora(22060, "argument [1] is an invalid or uninitialized number");
  Decimal d;
  if (b[0] == 128 && len == 1) return d;  // zero; 128 with digits is a tiny positive
  // These two byte forms are refused as overflow rather than decoded.
  if (b[0] == 0 || (b[0] == 255 && len >= 2 && b[1] == 101)) throw Ora(1426, "numeric overflow");
  // The high bit of the exponent byte gives the sign.
  bool positive = (b[0] & 0x80) != 0;
  int e = positive ? b[0] - 193 : 62 - b[0];
  std::string digits;
  for (int k = 1; k < len; ++k) {
    int pair;
    if (positive) {
      pair = b[k] - 1;
    } else {
      if (b[k] == 102) break;
      pair = 101 - b[k];
    }
    if (pair < 0 || pair > 99)
      throw Ora(22060, "argument [1] is an invalid or uninitialized number");
    digits.push_back(static_cast<char>('0' + pair / 10));
    digits.push_back(static_cast<char>('0' + pair % 10));
  }
  d.negative = !positive;
  d.digits = digits;
  d.exp10 = (e + 1) * 2;
  NormalizeDecimal(d);
  return d;
}

// Short exact doubles are encoded straight from their integer numerator without going through
// text; zero, non-finite values, long values and exponents out of range go through
// DecimalFromDouble and ToOCINumber, which also raise the non-finite error.
void DoubleToOCINumber(double v, OCINumber* n) {
  std::uint64_t m = 0;
  int scale = 0;
  if (std::isfinite(v) && v != 0 && ShortExactDouble(v, m, scale) &&
      EncodeScaled(v < 0, m, scale, n))
    return;
  ToOCINumber(DecimalFromDouble(v), n);
}

// With scale 0, EncodeScaled fails only for a zero magnitude, since a uint64 reaches at most
// exponent 9; that case goes through the Decimal encoder.
void IntToOCINumber(bool negative, std::uint64_t magnitude, OCINumber* n) {
  if (EncodeScaled(negative, magnitude, 0, n)) return;
  Decimal d = DecimalFromUnsigned(magnitude);
  d.negative = negative && !d.isZero();
  ToOCINumber(d, n);
}

// Encodes into a 22-byte scratch buffer, then stores the length in OCINumberPart[0] and the bytes
// after it, with the rest zeroed.
void ToOCINumber(const Decimal& d, OCINumber* n) {
  ub1 buf[22];
  int len = EncodeNumber(d, buf);
  std::memset(n->OCINumberPart, 0, sizeof n->OCINumberPart);
  n->OCINumberPart[0] = static_cast<ub1>(len);
  std::memcpy(n->OCINumberPart + 1, buf, static_cast<size_t>(len));
}

Decimal FromOCINumber(const OCINumber* n) {
  // The length byte is checked here with the argument [2] message before DecodeNumber applies its
  // own checks.
  int len = n->OCINumberPart[0];
  if (len < 1 || len > 21) throw Ora(22060, "argument [2] is an invalid or uninitialized number");
  return DecodeNumber(n->OCINumberPart + 1, len);
}

// Integer and Real convert directly; Decimal and Text kinds hold number text parsed with '.', and
// unparsable text raises ORA-1722. Every other kind raises ORA-932, naming DATE for dates and
// BINARY otherwise.
Decimal DecimalOfValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Integer:
      return DecimalFromInt(v.i);
    case Value::Kind::Real:
      return DecimalFromDouble(v.d);
    case Value::Kind::Decimal:
    case Value::Kind::Text: {
      Decimal d;
      if (!ParseDecimal(v.s, '.', d)) throw Ora(1722, "invalid number");
      return d;
    }
    default:
      throw Ora(932, "inconsistent datatypes: expected NUMBER got " +
                         std::string(v.kind == Value::Kind::Date ? "DATE" : "BINARY"));
  }
}

Value ValueOfDecimal(const Decimal& d) {
  return MakeNumber(d.negative, d.digits, d.exp10);
}

Value ValueOfOCINumber(const OCINumber* num) {
  // Up to 9 mantissa bytes (18 digits) fit an unsigned 64-bit integer; anything
  // longer or malformed takes the decimal path, which also reports the errors.
  const ub1* b = num->OCINumberPart + 1;
  const int len = num->OCINumberPart[0];
  // The fast path takes at most nine digit bytes and excludes the overflow forms DecodeNumber
  // rejects, so the mantissa m stays below 10^18.
  if (len >= 1 && len <= 10 && b[0] != 0 && !(b[0] == 255 && len >= 2 && b[1] == 101)) {
    if (b[0] == 128 && len == 1) return Value::Int(0);
    const bool positive = (b[0] & 0x80) != 0;
    const int e = positive ? b[0] - 193 : 62 - b[0];
    std::uint64_t m = 0;
    int pairs = 0;
    bool valid = true;
    for (int k = 1; k < len; ++k) {
      int pair;
      if (positive) {
        pair = b[k] - 1;
      } else {
        if (b[k] == 102) break;
        pair = 101 - b[k];
      }
      if (pair < 0 || pair > 99) {
        valid = false;
        break;
      }
      // Pairs accumulate most significant first: bytes 194, 2, 26 give pairs 1 and 25, so m is
      // 125.
      m = m * 100 + static_cast<std::uint64_t>(pair);
      ++pairs;
    }
    if (valid) {
      if (m == 0) return Value::Int(0);
      int exp = (e + 1 - pairs) * 2;  // value = m * 10^exp
      // Decimal trailing zeros move into exp so nd counts only significant digits; 0.75 from bytes
      // 192, 76 reaches this point with m 75 and exp -2.
      while (m % 10 == 0) {
        m /= 10;
        ++exp;
      }
      int nd = 0;
      for (std::uint64_t t = m; t != 0; t /= 10) ++nd;
      // As ValueOfDecimal: an integer of at most 19 digits that fits int64.
      if (exp >= 0 && nd + exp <= 19) {
        // The 128-bit product holds m × 10^exp for up to 19 digits before the int64 range test; m
        // 125 with exp 0 returns Int 125.
        __int128 v = m;
        for (int k = 0; k < exp; ++k) v *= 10;
        if (!positive) v = -v;
        if (v >= std::numeric_limits<std::int64_t>::min() &&
            v <= std::numeric_limits<std::int64_t>::max())
          return Value::Int(static_cast<std::int64_t>(v));
      }
      // A mantissa and a power of ten both exact in binary: one IEEE operation
      // gives the correctly rounded double, as strtod does; up to 15 digits
      // that double is the Real kind of the number (MakeNumber).
      if (nd <= 15 && exp >= -22 && exp <= 22) {
        double r =
            exp >= 0 ? static_cast<double>(m) * kPow10[exp] : static_cast<double>(m) / kPow10[-exp];
        return Value::Real(positive ? r : -r);
      }
    }
  }
  // Longer mantissas, invalid bytes and values outside both fast forms take the general decode,
  // which raises the format errors.
  return ValueOfDecimal(FromOCINumber(num));
}

// Validates a DateTime against the ranges a DATE holds, raising the Oracle error for the first
// field out of range; the month is checked before the day because DaysIn indexes its table by
// month.
void CheckDateTime(const DateTime& d) {
  if (d.year < -4712 || d.year > 9999 || d.year == 0)
    throw Ora(1841, "(full) year must be between -4713 and +9999, and not be 0");
  if (d.month < 1 || d.month > 12) throw Ora(1843, "not a valid month");
  if (d.day < 1 || d.day > DaysIn(d.year, d.month))
    throw Ora(1847, "day of month must be between 1 and last day of month");
  if (d.hour < 0 || d.hour > 23) throw Ora(1850, "hour must be between 0 and 23");
  if (d.minute < 0 || d.minute > 59) throw Ora(1851, "minutes must be between 0 and 59");
  if (d.second < 0 || d.second > 59) throw Ora(1852, "seconds must be between 0 and 59");
}

void EncodeDate7(const DateTime& d, ub1* out) {
  // Century and year bytes are excess-100; BC years come out below 100 by the
  // same arithmetic (4712 BC is 53, 88).
  int c = d.year >= 0 ? d.year / 100 : -((-d.year) / 100);
  int y = d.year >= 0 ? d.year % 100 : -((-d.year) % 100);
  // Year 1987 splits into 19 and 87 and is stored as 119 and 187.
  out[0] = static_cast<ub1>(c + 100);
  out[1] = static_cast<ub1>(y + 100);
  out[2] = static_cast<ub1>(d.month);
  out[3] = static_cast<ub1>(d.day);
  // Time fields are stored one above their value, so hour 0 is stored as 1.
  out[4] = static_cast<ub1>(d.hour + 1);
  out[5] = static_cast<ub1>(d.minute + 1);
  out[6] = static_cast<ub1>(d.second + 1);
}

// Reverses EncodeDate7: bytes 53, 88 give (53 - 100) × 100 + (88 - 100) = -4712. The result is
// validated, so malformed bytes raise the date range errors instead of producing an impossible
// date.
DateTime DecodeDate7(const ub1* in) {
  DateTime d{(in[0] - 100) * 100 + (in[1] - 100), in[2], in[3], in[4] - 1, in[5] - 1, in[6] - 1};
  CheckDateTime(d);
  return d;
}

// Copies fields without validation; FromOCIDate is the checked direction.
void ToOCIDate(const DateTime& d, OCIDate* out) {
  out->OCIDateYYYY = static_cast<sb2>(d.year);
  out->OCIDateMM = static_cast<ub1>(d.month);
  out->OCIDateDD = static_cast<ub1>(d.day);
  out->OCIDateTime.OCITimeHH = static_cast<ub1>(d.hour);
  out->OCIDateTime.OCITimeMI = static_cast<ub1>(d.minute);
  out->OCIDateTime.OCITimeSS = static_cast<ub1>(d.second);
}

DateTime FromOCIDate(const OCIDate* in) {
  DateTime d{in->OCIDateYYYY,
             in->OCIDateMM,
             in->OCIDateDD,
             in->OCIDateTime.OCITimeHH,
             in->OCIDateTime.OCITimeMI,
             in->OCIDateTime.OCITimeSS};
  CheckDateTime(d);
  return d;
}

// Short DD-MON-YY text with a three-letter month; only the year's last two digits survive, so
// century and BC sign are lost.
std::string DateToText(const DateTime& d) {
  static const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                  "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  char buf[32];
  int yy = (d.year < 0 ? -d.year : d.year) % 100;
  std::snprintf(buf, sizeof buf, "%02d-%s-%02d", d.day, kMonths[(d.month - 1) % 12], yy);
  return buf;
}

// Text form used by the output paths. Real values go through DecimalFromDouble, so they print at
// most 15 significant digits; Decimal text is parsed and re-rendered in DecimalToText's form; Raw
// prints as uppercase hex; Null gives an empty string; collections raise ORA-932.
std::string ValueToText(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return {};
    case Value::Kind::Integer:
      return std::to_string(v.i);
    case Value::Kind::Real:
      return DecimalToText(DecimalFromDouble(v.d));
    case Value::Kind::Decimal: {
      Decimal d;
      ParseDecimal(v.s, '.', d);
      return DecimalToText(d);
    }
    case Value::Kind::Text:
      return v.s;
    case Value::Kind::Date:
      return DateToText(v.dt);
    case Value::Kind::Raw:
      return Hex(v.s);
    case Value::Kind::Collection:
      break;
  }
  throw Ora(932, "inconsistent datatypes: expected CHAR got collection");
}

// Converts UTF-8 to two-byte UTF-16 units written in the host's char16_t byte order. The lead byte
// chooses a one- to four-byte sequence; continuation bytes are masked but not tested. A lead byte
// whose sequence runs past the end, or any byte that is not a valid lead, yields U+FFFD and
// advances one byte.
std::string Utf8ToUtf16(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  auto put = [&](unsigned u) {
    char16_t c = static_cast<char16_t>(u);
    out.append(reinterpret_cast<const char*>(&c), 2);
  };
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    unsigned cp = 0xFFFD;
    size_t n = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b >> 5) == 6 && i + 1 < s.size()) {
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      n = 2;
    } else if ((b >> 4) == 14 && i + 2 < s.size()) {
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      n = 3;
    } else if ((b >> 3) == 30 && i + 3 < s.size()) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      n = 4;
    }
    i += n;
    // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// Decodes host-order two-byte units back to UTF-8; a trailing odd byte is ignored. A high
// surrogate followed by a low one joins into one code point (0xD83D, 0xDE00 give U+1F600, four
// bytes), while an unpaired surrogate is written as its own three-byte sequence.
std::string Utf16ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t units = s.size() / 2;
  auto unit = [&](size_t k) {
    char16_t c;
    std::memcpy(&c, s.data() + 2 * k, 2);
    return static_cast<unsigned>(c);
  };
  for (size_t k = 0; k < units; ++k) {
    unsigned cp = unit(k);
    if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

// Only character types with the UTF-16 charset id take the UTF-16 paths; binary, number and date
// types ignore charsetId.
bool IsUtf16Text(ub2 dty, ub2 charsetId) {
  return charsetId == OCI_UTF16ID && (dty == SQLT_CHR || dty == SQLT_STR || dty == SQLT_AFC ||
                                      dty == SQLT_AVC || dty == SQLT_LNG);
}

}  // namespace

// Turns a client bind buffer of external type dty into a server Value. LOB types are resolved
// first, UTF-16 character data is converted to UTF-8, and everything else is read from its byte
// layout. Empty text or binary reads as Null, and sizes that do not fit the type raise ORA-1460.
Value ReadExternal(ub2 dty, const InBuffer& in, ub2 charsetId) {
  if (IsLobDty(dty)) return ReadLobCell(in.p);
  if (IsUtf16Text(dty, charsetId)) {
    const auto* p = static_cast<const char*>(in.p);
    size_t size = static_cast<size_t>(in.size < 0 ? 0 : in.size);
    size_t len;
    // Null-terminated types need two zero bytes at an even offset within size; an empty buffer
    // reads as Null and a missing terminator raises ORA-1480.
    if (dty == SQLT_STR || dty == SQLT_AVC) {
      len = size;
      bool found = false;
      for (size_t k = 0; k + 1 < size; k += 2) {
        if (p[k] == 0 && p[k + 1] == 0) {
          len = k;
          found = true;
          break;
        }
      }
      if (!found) {
        if (size == 0) return Value::Null();
        throw Ora(1480, "trailing null missing from STR bind value");
      }
    } else {
      // Other types use the explicit length when given, capped by the buffer size.
      len = std::min<size_t>(in.hasLen ? in.len : size, size);
    }
    // Masking off the low bit keeps whole UTF-16 units only.
    std::string text = Utf16ToUtf8(std::string_view(p, len & ~size_t{1}));
    return text.empty() ? Value::Null() : Value::Text(std::move(text));
  }
  const auto* p = static_cast<const char*>(in.p);
  auto text = [](std::string s) { return s.empty() ? Value::Null() : Value::Text(std::move(s)); };
  auto raw = [](std::string s) { return s.empty() ? Value::Null() : Value::Bytes(std::move(s)); };
  // Minimum buffer size check shared by the fixed-size types.
  auto needSize = [&](sb4 want) {
    if (in.size < want) throw Ora(1460, "unimplemented or unreasonable conversion requested");
  };
  // Bytes of a value that starts with its own length (ub2 for VCS/VBI, sb4 for LVC/LVB).
  auto prefixed = [&](auto lengthType) -> std::string {
    using L = decltype(lengthType);
    const sb4 head = static_cast<sb4>(sizeof(L));
    needSize(head);
    const L n = Load<L>(p);
    // The stored length must be non-negative and fit in the bytes after the header, so a 10-byte
    // VCS buffer carries at most 8 bytes of text.
    if (n < 0 || static_cast<sb4>(n) > in.size - head)
      throw Ora(1460, "unimplemented or unreasonable conversion requested");
    return std::string(p + head, static_cast<size_t>(n));
  };
  switch (dty) {
    case SQLT_CHR:
    case SQLT_LNG:
    case SQLT_AFC: {
      // The length comes from the indicator when present, else the whole buffer, and never exceeds
      // the buffer.
      ub4 len = in.hasLen ? in.len : static_cast<ub4>(in.size < 0 ? 0 : in.size);
      if (len > static_cast<ub4>(in.size < 0 ? 0 : in.size)) len = static_cast<ub4>(in.size);
      return text(std::string(p, len));
    }
    case SQLT_STR:
    case SQLT_AVC: {
      size_t limit = static_cast<size_t>(in.size < 0 ? 0 : in.size);
      // The text ends at the first zero byte within size, which need not be the last byte.
      const void* nul = std::memchr(p, 0, limit);
      if (nul == nullptr) {
        if (limit == 0) return Value::Null();
        throw Ora(1480, "trailing null missing from STR bind value");
      }
      return text(std::string(p, static_cast<const char*>(nul) - p));
    }
    case SQLT_VCS:
      return text(prefixed(ub2{}));
    case SQLT_LVC:
      return text(prefixed(sb4{}));
    case SQLT_BIN:
    case SQLT_LBI: {
      // Binary data uses the explicit length when given, else the buffer size.
      ub4 len = in.hasLen ? in.len : static_cast<ub4>(in.size < 0 ? 0 : in.size);
      return raw(std::string(p, len));
    }
    case SQLT_VBI:
      return raw(prefixed(ub2{}));
    case SQLT_LVB:
      return raw(prefixed(sb4{}));
    case SQLT_INT:
      // The buffer size picks the integer width; only 1, 2, 4 and 8 are accepted.
      switch (in.size) {
        case 1:
          return Value::Int(Load<sb1>(p));
        case 2:
          return Value::Int(Load<sb2>(p));
        case 4:
          return Value::Int(Load<sb4>(p));
        case 8:
          return Value::Int(Load<sb8>(p));
        default:
          break;
      }
      throw Ora(1460, "unimplemented or unreasonable conversion requested");
    case SQLT_UIN:
      switch (in.size) {
        case 1:
          return Value::Int(Load<ub1>(p));
        case 2:
          return Value::Int(Load<ub2>(p));
        case 4:
          return Value::Int(Load<ub4>(p));
        case 8: {
          // Unsigned 64-bit values above INT64_MAX keep their exact value as a decimal number
          // instead of wrapping.
          ub8 u = Load<ub8>(p);
          if (u > static_cast<ub8>(std::numeric_limits<std::int64_t>::max()))
            return ValueOfDecimal(DecimalFromUnsigned(u));
          return Value::Int(static_cast<std::int64_t>(u));
        }
        default:
          break;
      }
      throw Ora(1460, "unimplemented or unreasonable conversion requested");
    case SQLT_FLT:
      // FLT takes its precision from the size: 4 bytes read a float, 8 a double.
      if (in.size == 4) return Value::Real(Load<float>(p));
      if (in.size == 8) return Value::Real(Load<double>(p));
      throw Ora(1460, "unimplemented or unreasonable conversion requested");
    case SQLT_BFLOAT:
      needSize(4);
      return Value::Real(Load<float>(p));
    case SQLT_BDOUBLE:
      needSize(8);
      return Value::Real(Load<double>(p));
    case SQLT_NUM: {
      // Bare NUMBER bytes start at the exponent byte; a zero length means Null and DecodeNumber
      // validates the rest.
      ub4 len = in.hasLen ? in.len : static_cast<ub4>(in.size);
      if (len == 0) return Value::Null();
      return ValueOfDecimal(DecodeNumber(reinterpret_cast<const ub1*>(p), static_cast<int>(len)));
    }
    case SQLT_VNU: {
      needSize(1);
      // The first byte counts the NUMBER bytes that follow; zero means Null, and the count may
      // exceed neither 21 nor the buffer.
      ub1 len = static_cast<ub1>(p[0]);
      if (len == 0) return Value::Null();
      if (len > 21 || len > in.size - 1)
        throw Ora(22060, "argument [1] is an invalid or uninitialized number");
      return ValueOfDecimal(DecodeNumber(reinterpret_cast<const ub1*>(p) + 1, len));
    }
    case SQLT_DAT:
      needSize(7);
      return Value::Date(DecodeDate7(reinterpret_cast<const ub1*>(p)));
    case SQLT_ODT:
      needSize(7);
      return Value::Date(FromOCIDate(static_cast<const OCIDate*>(in.p)));
    case SQLT_VST: {
      // The buffer holds a pointer to a string object resolved by AsString; a null result raises
      // ORA-21560.
      needSize(static_cast<sb4>(sizeof(void*)));
      StringObj* s = AsString(Load<void*>(p));
      if (s == nullptr) throw Ora(21560, "argument 6 is null, invalid, or out of range");
      return text(s->data);
    }
    default:
      break;
  }
  throw Ora(3115, "unsupported network datatype or representation");
}

// Writes a Value into a client define or out-bind buffer of size bytes in external type dty, and
// reports in OutResult the bytes written, the value's full length and whether it was cut.
// Character and binary data are cut to fit; the other types raise an error when the buffer cannot
// hold them. LOB cells report the pointer size as their length.
OutResult WriteExternal(ub2 dty, const Value& in, void* p, sb4 size, const Nls* nls,
                        ub2 charsetId) {
  OutResult r;
  auto* out = static_cast<char*>(p);
  if (IsLobDty(dty)) {
    WriteLobCell(p, dty, in);
    r.length = r.fullLength = sizeof(void*);
    return r;
  }
  // Implicit conversions by the session's NLS settings: text forms of numbers
  // and dates, and numbers or dates read from text.
  Value converted;
  const Value* src = &in;
  // Without NLS settings the value goes on unconverted and the defaults below apply: ValueToText
  // for text and storage-form text for dates.
  if (nls != nullptr) {
    bool textOut = dty == SQLT_CHR || dty == SQLT_LNG || dty == SQLT_STR || dty == SQLT_AFC ||
                   dty == SQLT_AVC || dty == SQLT_VCS || dty == SQLT_LVC;
    bool dateOut = dty == SQLT_DAT || dty == SQLT_ODT;
    bool numberOut = dty == SQLT_INT || dty == SQLT_UIN || dty == SQLT_FLT || dty == SQLT_BFLOAT ||
                     dty == SQLT_BDOUBLE || dty == SQLT_NUM || dty == SQLT_VNU;
    if (textOut && (in.kind == Value::Kind::Date || in.kind == Value::Kind::Integer ||
                    in.kind == Value::Kind::Real || in.kind == Value::Kind::Decimal)) {
      converted = ToText(in, *nls);
      src = &converted;
    } else if (dateOut && in.kind == Value::Kind::Text) {
      converted = ToDate(in, *nls);
      src = &converted;
    } else if (numberOut && in.kind == Value::Kind::Text) {
      converted = ToNumber(in, *nls);
      src = &converted;
    }
  }
  const Value& v = *src;
  const size_t cap0 = static_cast<size_t>(size < 0 ? 0 : size);
  // UTF-16 capacity is rounded down to whole units; STR and AVC keep two bytes back for the
  // terminator, so a 10-byte AVC buffer holds eight bytes of text and blanks, then two zero bytes.
  if (IsUtf16Text(dty, charsetId)) {
    std::string u = Utf8ToUtf16(ValueToText(v));
    size_t cap = cap0 & ~size_t{1};
    if (dty == SQLT_STR || dty == SQLT_AVC) cap = cap0 >= 2 ? (cap0 - 2) & ~size_t{1} : 0;
    size_t n = std::min(u.size(), cap);
    std::memcpy(out, u.data(), n);
    r.length = static_cast<ub4>(n);
    r.fullLength = static_cast<ub4>(u.size());
    r.truncated = u.size() > cap;
    // CHAR and CHARZ fill the rest of the buffer with blanks, but the returned
    // length stays the value's own: clients read the text by that length.
    if (dty == SQLT_AFC || dty == SQLT_AVC) {
      for (size_t k = n; k < cap; k += 2) {
        out[k] = ' ';
        out[k + 1] = 0;
      }
    }
    // STR ends right after the text, AVC after the padded area.
    if ((dty == SQLT_STR || dty == SQLT_AVC) && cap0 >= 2) {
      size_t end = dty == SQLT_STR ? n : cap;
      out[end] = 0;
      out[end + 1] = 0;
    }
    return r;
  }
  // Copies at most cap bytes at offset and records both the copied and the full length; returns
  // the copied count so callers can place terminators or length headers.
  auto putText = [&](const std::string& s, size_t cap, size_t offset) {
    size_t n = std::min(s.size(), cap);
    std::memcpy(out + offset, s.data(), n);
    r.length = static_cast<ub4>(n);
    r.fullLength = static_cast<ub4>(s.size());
    r.truncated = s.size() > cap;
    return n;
  };
  // RAW output takes Raw bytes as they are and reads Text as hex through Unhex, which may raise
  // ORA-1465.
  auto rawOf = [&]() -> std::string {
    if (v.kind == Value::Kind::Raw) return v.s;
    if (v.kind == Value::Kind::Text) return Unhex(v.s);
    throw Ora(932, "inconsistent datatypes: expected BINARY got NUMBER");
  };
  switch (dty) {
    case SQLT_CHR:
    case SQLT_LNG:
      putText(ValueToText(v), cap0, 0);
      return r;
    case SQLT_STR: {
      // A zero-size STR buffer cannot even hold the terminator: nothing is written, and any
      // non-empty value reports truncation with its full length.
      if (cap0 == 0) {
        std::string s = ValueToText(v);
        r.fullLength = static_cast<ub4>(s.size());
        r.truncated = !s.empty();
        return r;
      }
      // One byte stays free for the terminator written straight after the text.
      size_t n = putText(ValueToText(v), cap0 - 1, 0);
      out[n] = 0;
      return r;
    }
    case SQLT_AFC: {
      // Blank-padded to the buffer; the returned length is the value's, as
      // the server holds it (a VARCHAR2 value carries no padding of its own).
      size_t n = putText(ValueToText(v), cap0, 0);
      std::memset(out + n, ' ', cap0 - n);
      return r;
    }
    case SQLT_AVC: {
      if (cap0 == 0) return r;
      size_t n = putText(ValueToText(v), cap0 - 1, 0);
      // Blank padding runs up to the last byte, which holds the terminator: "ab" in a 6-byte
      // buffer becomes "ab", three blanks and a zero byte.
      std::memset(out + n, ' ', cap0 - 1 - n);
      out[cap0 - 1] = 0;
      return r;
    }
    case SQLT_VCS: {
      if (cap0 < 2) throw Ora(1460, "unimplemented or unreasonable conversion requested");
      // The ub2 header holds the copied text length, and the returned length counts the text only,
      // not the header.
      size_t n = putText(ValueToText(v), cap0 - 2, 2);
      Store<ub2>(out, static_cast<ub2>(n));
      return r;
    }
    case SQLT_LVC: {
      if (cap0 < 4) throw Ora(1460, "unimplemented or unreasonable conversion requested");
      // As VCS, with a four-byte sb4 header.
      size_t n = putText(ValueToText(v), cap0 - 4, 4);
      Store<sb4>(out, static_cast<sb4>(n));
      return r;
    }
    case SQLT_BIN:
    case SQLT_LBI:
      putText(rawOf(), cap0, 0);
      return r;
    case SQLT_VBI: {
      if (cap0 < 2) throw Ora(1460, "unimplemented or unreasonable conversion requested");
      size_t n = putText(rawOf(), cap0 - 2, 2);
      Store<ub2>(out, static_cast<ub2>(n));
      return r;
    }
    case SQLT_LVB: {
      if (cap0 < 4) throw Ora(1460, "unimplemented or unreasonable conversion requested");
      size_t n = putText(rawOf(), cap0 - 4, 4);
      Store<sb4>(out, static_cast<sb4>(n));
      return r;
    }
    case SQLT_INT:
    case SQLT_UIN: {
      Decimal d = DecimalOfValue(v);
      if (d.exp10 <= 0) {
        // |v| < 1: rounds to 0 or to 1 (half away from zero).
        bool up = d.exp10 == 0 && !d.isZero() && d.digits[0] >= '5';
        bool negative = d.negative;
        d = up ? DecimalFromInt(1) : Decimal{};
        d.negative = up && negative;
      } else {
        // Keeps exp10 significant digits, i.e. the integer part, rounded by RoundDecimal.
        RoundDecimal(d, static_cast<size_t>(d.exp10));
      }
      bool neg = d.negative;
      // More than 20 integer digits cannot fit even an unsigned 64-bit value, while 20 digits
      // still fit the 128-bit accumulator.
      if (d.exp10 > 20) throw Ora(1455, "converting column overflows integer datatype");
      unsigned __int128 mag = 0;
      // Positions past the stored digits count as zeros: digits "12" with exp10 4 give 1200.
      for (int k = 0; k < d.exp10; ++k)
        mag = mag * 10 + (k < static_cast<int>(d.digits.size()) ? d.digits[k] - '0' : 0);
      bool isUnsigned = dty == SQLT_UIN;
      if (isUnsigned && neg && mag != 0)
        throw Ora(1455, "converting column overflows integer datatype");
      auto fits = [&](unsigned __int128 maxPos, unsigned __int128 maxNeg) {
        return neg ? mag <= maxNeg : mag <= maxPos;
      };
      auto overflow = [] { return Ora(1455, "converting column overflows integer datatype"); };
      // Computing -(mag - 1) - 1 avoids negating 2^63 in int64: mag 128 gives -128 for a one-byte
      // target.
      std::int64_t sv = neg ? -static_cast<std::int64_t>(mag - 1) - 1 : 0;
      // The buffer size selects the width; each case first checks the signed or unsigned range,
      // where negatives may reach one further than positives.
      switch (size) {
        case 1:
          if (isUnsigned ? !fits(255, 0) : !fits(127, 128)) throw overflow();
          if (isUnsigned)
            Store<ub1>(out, static_cast<ub1>(mag));
          else
            Store<sb1>(out, static_cast<sb1>(neg ? sv : static_cast<std::int64_t>(mag)));
          break;
        case 2:
          if (isUnsigned ? !fits(65535, 0) : !fits(32767, 32768)) throw overflow();
          if (isUnsigned)
            Store<ub2>(out, static_cast<ub2>(mag));
          else
            Store<sb2>(out, static_cast<sb2>(neg ? sv : static_cast<std::int64_t>(mag)));
          break;
        case 4:
          if (isUnsigned ? !fits(4294967295u, 0) : !fits(2147483647, 2147483648u)) throw overflow();
          if (isUnsigned)
            Store<ub4>(out, static_cast<ub4>(mag));
          else
            Store<sb4>(out, static_cast<sb4>(neg ? sv : static_cast<std::int64_t>(mag)));
          break;
        case 8:
          if (isUnsigned ? !fits(std::numeric_limits<ub8>::max(), 0)
                         : !fits(9223372036854775807ull, 9223372036854775808ull))
            throw overflow();
          if (isUnsigned)
            Store<ub8>(out, static_cast<ub8>(mag));
          else
            Store<sb8>(out, neg ? sv : static_cast<std::int64_t>(mag));
          break;
        default:
          throw Ora(1460, "unimplemented or unreasonable conversion requested");
      }
      // Integer outputs report the buffer size as their length.
      r.length = r.fullLength = static_cast<ub4>(size);
      return r;
    }
    case SQLT_FLT:
    case SQLT_BFLOAT:
    case SQLT_BDOUBLE: {
      // Real values are used as they are; other kinds pass through DecimalOfValue and strtod.
      double d = v.kind == Value::Kind::Real ? v.d : DecimalToDouble(DecimalOfValue(v));
      // FLT accepts 4 or 8 bytes, BFLOAT only 4 and BDOUBLE only 8.
      if (size == 4 && dty != SQLT_BDOUBLE) {
        Store<float>(out, static_cast<float>(d));
      } else if (size == 8 && dty != SQLT_BFLOAT) {
        Store<double>(out, d);
      } else {
        throw Ora(1460, "unimplemented or unreasonable conversion requested");
      }
      r.length = r.fullLength = static_cast<ub4>(size);
      return r;
    }
    case SQLT_NUM:
    case SQLT_VNU: {
      ub1 buf[22];
      // Encoding at buf + 1 leaves buf[0] free for the VNU length prefix, so both forms share one
      // buffer.
      int n = EncodeNumber(DecimalOfValue(v), buf + 1);
      if (dty == SQLT_VNU) {
        buf[0] = static_cast<ub1>(n);
        if (cap0 < static_cast<size_t>(n + 1))
          throw Ora(1460, "unimplemented or unreasonable conversion requested");
        std::memcpy(out, buf, static_cast<size_t>(n + 1));
        r.length = r.fullLength = static_cast<ub4>(n + 1);
      } else {
        if (cap0 < static_cast<size_t>(n))
          throw Ora(1460, "unimplemented or unreasonable conversion requested");
        std::memcpy(out, buf + 1, static_cast<size_t>(n));
        r.length = r.fullLength = static_cast<ub4>(n);
      }
      return r;
    }
    case SQLT_DAT:
    case SQLT_ODT: {
      DateTime dt;
      // Dates come from a Date value or from storage-form text "YYYY-MM-DD[ HH:MI:SS]"; any other
      // kind raises ORA-932.
      if (v.kind == Value::Kind::Date) {
        dt = v.dt;
      } else if (v.kind != Value::Kind::Text || !ParseIsoDate(v.s, dt)) {
        throw Ora(932, "inconsistent datatypes: expected DATE got NUMBER");
      }
      if (cap0 < 7) throw Ora(1460, "unimplemented or unreasonable conversion requested");
      if (dty == SQLT_DAT) {
        // Writes the 7-byte external DATE layout of EncodeDate7.
        EncodeDate7(dt, reinterpret_cast<ub1*>(out));
      } else {
        // Only the seven bytes of fields: callers may pass a 7-byte buffer.
        sb2 y = static_cast<sb2>(dt.year);
        std::memcpy(out, &y, 2);
        out[2] = static_cast<char>(dt.month);
        out[3] = static_cast<char>(dt.day);
        out[4] = static_cast<char>(dt.hour);
        out[5] = static_cast<char>(dt.minute);
        out[6] = static_cast<char>(dt.second);
      }
      r.length = r.fullLength = 7;
      return r;
    }
    default:
      break;
  }
  // Unhandled external types raise ORA-3115.
  throw Ora(3115, "unsupported network datatype or representation");
}

}  // namespace ociemu::oci
