// Exact NUMBER values: kinds, comparison, arithmetic and the SQLite order key.
#include "ociemu/server/Number.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ociemu/server/Values.h"

namespace ociemu {

namespace {

// ValueOf rounds every parsed or computed result to this many significant digits before it picks a
// Value kind.
constexpr size_t kMaxDigits = 40;  // what the 20 base-100 digits of a NUMBER hold

using Dec = DecimalDigits;

// Renders a normalised Dec as plain text with no exponent. Digits "125" give "0.00125" at exp10
// -2, "1.25" at exp10 1 and "12500" at exp10 5; zero has no digits and gives "0".
std::string Canonical(const Dec& d) {
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  const int nd = static_cast<int>(d.digits.size());
  if (d.exp10 <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exp10), '0');
    out += d.digits;
  } else if (nd <= d.exp10) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exp10 - nd), '0');
  } else {
    out.append(d.digits, 0, static_cast<size_t>(d.exp10));
    out += '.';
    out.append(d.digits, static_cast<size_t>(d.exp10));
  }
  return out;
}

// Parses "[+-]digits[.digits][e[+-]digits]"; false on anything else.
bool Parse(std::string_view t, Dec& out) {
  // The decimal point is not stored; intDigits counts the digits before it, and they become the
  // exponent of the 0.digits form.
  size_t i = 0;
  Dec d;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.negative = t[i++] == '-';
  bool any = false, point = false;
  int intDigits = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      d.digits += c;
      any = true;
      if (!point) ++intDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Text without any digit, such as "." or "-e5", is rejected.
  if (!any) return false;
  long exp = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    size_t start = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      exp = exp * 10 + (t[i] - '0');
      // The cap keeps exp well inside int range before it is added to intDigits.
      if (exp > 100000) return false;
    }
    if (i == start) return false;
    if (eneg) exp = -exp;
  }
  if (i != t.size()) return false;
  // For "12.5e1" the digits are "125", intDigits is 2 and exp is 1, so exp10 is 3 and the value is
  // 0.125 x 10^3 = 125. Leading zeros, as in "0.05", are removed next, each one lowering exp10.
  d.exp10 = intDigits + static_cast<int>(exp);
  // NormalizeDecimal resets an all-zero value, so "-0" comes out as unsigned zero.
  bool neg = d.negative;
  NormalizeDecimal(d);
  d.negative = neg && !d.digits.empty();
  out = std::move(d);
  return true;
}

// Decimals reparse their stored text, integers their decimal text, and every other kind goes
// through RealText. When Parse rejects the text, the result stays the default zero.
Dec DecOf(const Value& v) {
  Dec d;
  if (v.kind == Value::Kind::Decimal) {
    Parse(v.s, d);
  } else if (v.kind == Value::Kind::Integer) {
    Parse(std::to_string(v.i), d);
  } else {
    Parse(RealText(v.d), d);
  }
  return d;
}

// Picks one kind per number. An Integer has no fractional digits and fits 64 bits, a Real has at
// most 15 significant digits, and anything else is a Decimal with canonical text.
Value ValueOf(Dec d) {
  RoundDecimal(d, kMaxDigits);
  if (d.digits.empty() || d.exp10 < -129) return Value::Int(0);  // below the smallest NUMBER
  if (d.exp10 > 126) throw MakeError(1426, "numeric overflow");
  const int nd = static_cast<int>(d.digits.size());
  // exp10 >= nd means no digit lies after the point. At most 19 digits are built in 128 bits, so
  // the range check cannot overflow. Digits "12" at exp10 4 give 12 x 10 x 10 = 1200. Integral
  // values outside int64 fall through.
  if (d.exp10 >= nd && d.exp10 <= 19) {
    __int128 x = 0;
    for (char c : d.digits) x = x * 10 + (c - '0');
    for (int k = nd; k < d.exp10; ++k) x *= 10;
    if (d.negative) x = -x;
    if (x >= std::numeric_limits<std::int64_t>::min() &&
        x <= std::numeric_limits<std::int64_t>::max())
      return Value::Int(static_cast<std::int64_t>(x));
  }
  // The exponent bounds keep strtod inside the double range. Values outside either bound keep this
  // text as a Decimal.
  std::string text = Canonical(d);
  // Fifteen digits survive a trip through a double and back (DBL_DIG).
  if (nd <= 15 && d.exp10 < 300 && d.exp10 > -300)
    return Value::Real(std::strtod(text.c_str(), nullptr));
  return Value::Dec(std::move(text));
}

// Needs both operands normalised and nonzero. The first digit is then never zero, so a larger
// exp10 means a larger magnitude. With equal exponents string order works because trailing zeros
// are gone: "12" < "125" matches 0.12 < 0.125.
int CompareMagnitude(const Dec& a, const Dec& b) {
  if (a.exp10 != b.exp10) return a.exp10 < b.exp10 ? -1 : 1;
  int c = a.digits.compare(b.digits);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Signs decide first, with zero as sign 0. Between two negatives the magnitude order is reversed,
// so -2 < -1.
int Compare(const Dec& a, const Dec& b) {
  auto sign = [](const Dec& x) { return x.digits.empty() ? 0 : x.negative ? -1 : 1; };
  int sa = sign(a), sb = sign(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  int m = CompareMagnitude(a, b);
  return sa < 0 ? -m : m;
}

// The digits of `d` as an integer scaled by 10^-low (low <= exp10 - digits).
std::string Scaled(const Dec& d, int low) {
  // 1.25 (digits "125", exp10 1) at low -3 gets one zero, giving "1250", which is 1.25 x 10^3.
  std::string s = d.digits;
  s.append(static_cast<size_t>(d.exp10 - static_cast<int>(d.digits.size()) - low), '0');
  return s;
}

// Sum or difference of two magnitudes given as digit strings of one scale.
std::string AddDigits(const std::string& a, const std::string& b) {
  // Schoolbook addition from the right. The loop runs on while a carry remains, so "95" + "7"
  // yields "102".
  std::string r;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int x = carry;
    if (i < a.size()) x += a[a.size() - 1 - i] - '0';
    if (i < b.size()) x += b[b.size() - 1 - i] - '0';
    r += static_cast<char>('0' + x % 10);
    carry = x / 10;
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// a - b for a >= b.
std::string SubtractDigits(const std::string& a, const std::string& b) {
  // b must not have more digits than a. The result keeps a's length, and its leading zeros stay
  // until FromScaled normalises them.
  std::string r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int x = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) x -= b[b.size() - 1 - i] - '0';
    borrow = x < 0;
    r += static_cast<char>('0' + (x + 10) % 10);
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// Turns an integer digit string at scale 10^low into a Dec.
Dec FromScaled(bool negative, std::string digits, int low) {
  // A k-digit integer at scale 10^low equals 0.digits x 10^(k + low): "75" at low -2 gives exp10
  // 0, which is 0.75.
  Dec d;
  d.negative = negative;
  d.exp10 = static_cast<int>(digits.size()) + low;
  d.digits = std::move(digits);
  NormalizeDecimal(d);
  d.negative = negative && !d.digits.empty();
  return d;
}

}  // namespace

// Scientific to_chars gives the shortest digits that round-trip; Parse and Canonical rewrite them
// without an exponent. Infinity and NaN fail Parse and keep the to_chars text.
std::string RealText(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  Dec dec;
  if (r.ec != std::errc() || !Parse(std::string_view(buf, static_cast<size_t>(r.ptr - buf)), dec))
    return std::string(buf, r.ptr);
  return Canonical(dec);
}

// Each leading zero removed lowers exp10 by one. Trailing zeros go without touching exp10. An
// empty or all-zero string becomes the default zero, which also clears the sign.
void NormalizeDecimal(DecimalDigits& d) {
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d = DecimalDigits{};
    return;
  }
  d.digits.erase(0, lead);
  d.exp10 -= static_cast<int>(lead);
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// Only the first dropped digit decides, and it applies to the magnitude, so the sign does not
// matter. A carry through all nines adds a leading 1: "9996" at n 3 becomes "1000" with exp10
// raised by one, which normalises to "1".
void RoundDecimal(DecimalDigits& d, size_t n) {
  if (d.digits.size() <= n) return;
  bool up = d.digits[n] >= '5';
  d.digits.resize(n);
  if (up) {
    size_t i = n;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp10;
    } else {
      ++d.digits[i - 1];
    }
  }
  NormalizeDecimal(d);
}

Value MakeNumber(bool negative, std::string_view digits, int exp10) {
  Dec d;
  d.negative = negative;
  d.digits = digits;
  d.exp10 = exp10;
  NormalizeDecimal(d);
  d.negative = negative && !d.digits.empty();
  return ValueOf(std::move(d));
}

// Malformed text gives nullopt, but well-formed text beyond the NUMBER range still throws 1426
// from ValueOf.
std::optional<Value> NumberFromText(std::string_view text) {
  Dec d;
  if (!Parse(text, d)) return std::nullopt;
  return ValueOf(std::move(d));
}

// Exponents and '+' are refused first; the rest must re-render identically. So "1.50", ".5" and
// "-0" are not canonical, while "1.5", "0.5" and "0" are.
bool IsCanonicalDecimal(std::string_view text) {
  Dec d;
  if (text.empty() || text.find_first_of("eE+") != std::string_view::npos || !Parse(text, d))
    return false;
  return Canonical(d) == text;
}

// Two Integers compare exactly, two non-Decimals compare as doubles through AsDouble, and a
// Decimal on either side sends both through exact digit comparison.
int CompareNumbers(const Value& a, const Value& b) {
  if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer)
    return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
  if (a.kind != Value::Kind::Decimal && b.kind != Value::Kind::Decimal) {
    double x = AsDouble(a), y = AsDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return Compare(DecOf(a), DecOf(b));
}

std::string NumberKey(const Value& v) {
  Dec d = DecOf(v);
  std::string key;
  // Zero is the single byte 1, so it sorts between negatives (first byte 0) and positives (first
  // byte 2).
  if (d.digits.empty()) return std::string(1, '\x01');
  std::string digits = d.digits;
  int p = d.exp10;
  // Digits are grouped in base-100 pairs aligned to the point. An odd exponent gets a leading zero
  // digit and an odd digit count a trailing one. For 125 (digits "125", exp10 3) this gives
  // "0125", p 4, exponent 0x4002 and digit bytes 2 and 26.
  if (p % 2 != 0) {
    digits.insert(digits.begin(), '0');
    ++p;
  }
  if (digits.size() % 2 != 0) digits += '0';
  const int e = p / 2 + 0x4000;  // base-100 exponent, biased to stay positive
  // Negatives invert the exponent and each pair (101 - pair), so larger magnitudes sort lower.
  // Positive pairs are stored as pair + 1, which keeps every digit byte nonzero.
  const int ex = d.negative ? 0xFFFF - e : e;
  key += d.negative ? '\x00' : '\x02';
  key += static_cast<char>(ex >> 8);
  key += static_cast<char>(ex & 0xFF);
  // For -0.12 the bytes after the exponent are 89, 102, and for -0.125 they are 89, 51, 102, so
  // -0.125 sorts lower.
  for (size_t k = 0; k < digits.size(); k += 2) {
    int pair = (digits[k] - '0') * 10 + (digits[k + 1] - '0');
    key += static_cast<char>(d.negative ? 101 - pair : pair + 1);
  }
  if (d.negative) key += static_cast<char>(102);  // a longer negative sorts first
  return key;
}

// 64-bit integers add directly unless the builtin reports overflow, which falls through to exact
// decimals.
Value AddNumbers(const Value& a, const Value& b, bool subtract) {
  if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) {
    std::int64_t r = 0;
    if (!(subtract ? __builtin_sub_overflow(a.i, b.i, &r) : __builtin_add_overflow(a.i, b.i, &r)))
      return Value::Int(r);
  }
  Dec x = DecOf(a), y = DecOf(b);
  // Subtraction negates y but keeps zero unsigned.
  if (subtract) y.negative = !y.negative && !y.digits.empty();
  if (x.digits.empty()) return ValueOf(y);
  if (y.digits.empty()) return ValueOf(x);
  // low is the exponent of the rightmost digit of either operand, and both become integers at that
  // scale. For 1.25 + (-0.5), low is -2, sx "125" and sy "50". 125 - 50 gives "075", and
  // FromScaled yields 0.75.
  const int low = std::min(x.exp10 - static_cast<int>(x.digits.size()),
                           y.exp10 - static_cast<int>(y.digits.size()));
  std::string sx = Scaled(x, low), sy = Scaled(y, low);
  if (x.negative == y.negative) return ValueOf(FromScaled(x.negative, AddDigits(sx, sy), low));
  int m = CompareMagnitude(x, y);
  // Opposite signs with equal magnitudes cancel to Integer zero.
  if (m == 0) return Value::Int(0);
  return m > 0 ? ValueOf(FromScaled(x.negative, SubtractDigits(sx, sy), low))
               : ValueOf(FromScaled(y.negative, SubtractDigits(sy, sx), low));
}

Value MultiplyNumbers(const Value& a, const Value& b) {
  if (a.kind == Value::Kind::Integer && b.kind == Value::Kind::Integer) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(a.i, b.i, &r)) return Value::Int(r);
  }
  Dec x = DecOf(a), y = DecOf(b);
  if (x.digits.empty() || y.digits.empty()) return Value::Int(0);
  // Slot i + j + 1 collects digit i times digit j, leaving slot 0 for the final carry. An n-digit
  // times m-digit product has at most n + m digits, so each slot ends as one digit. 0.5 x 0.5
  // gives slots 0, 25, then "25", which is 0.25.
  std::vector<int> acc(x.digits.size() + y.digits.size(), 0);
  for (size_t i = x.digits.size(); i-- > 0;)
    for (size_t j = y.digits.size(); j-- > 0;)
      acc[i + j + 1] += (x.digits[i] - '0') * (y.digits[j] - '0');
  for (size_t k = acc.size(); k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string digits;
  for (int c : acc) digits += static_cast<char>('0' + c);
  Dec r;
  r.negative = x.negative != y.negative;
  r.digits = digits;
  // 0.a x 10^p times 0.b x 10^q equals 0.(a*b) x 10^(p+q) when a*b is written with n + m digits,
  // as acc holds it.
  r.exp10 = x.exp10 + y.exp10;
  NormalizeDecimal(r);
  r.negative = (x.negative != y.negative) && !r.digits.empty();
  return ValueOf(std::move(r));
}

Value NegateNumber(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Integer:
      // The most negative int64 has no int64 negation, so it goes through the decimal path.
      if (v.i != std::numeric_limits<std::int64_t>::min()) return Value::Int(-v.i);
      break;
    case Value::Kind::Real:
      return Value::Real(-v.d);
    default:
      break;
  }
  Dec d = DecOf(v);
  d.negative = !d.negative && !d.digits.empty();
  return ValueOf(std::move(d));
}

// keep counts the significant digits left of the cut. For 123.456 (digits "123456", exp10 3),
// scale 1 keeps 4 digits, giving 123.4, and scale -2 keeps 1, giving 100. Dropping magnitude
// digits truncates toward zero, and keep <= 0, as for 0.04 at scale 1, gives zero.
Value TruncateNumber(const Value& v, int scale) {
  if (v.kind == Value::Kind::Integer && scale >= 0) return v;
  Dec d = DecOf(v);
  const long keep = static_cast<long>(d.exp10) + scale;
  if (keep <= 0) return Value::Int(0);
  if (static_cast<size_t>(keep) < d.digits.size()) d.digits.resize(static_cast<size_t>(keep));
  bool neg = d.negative;
  NormalizeDecimal(d);
  d.negative = neg && !d.digits.empty();
  return ValueOf(std::move(d));
}

}  // namespace ociemu
