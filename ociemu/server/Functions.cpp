// Built-in functions shared by SQL (through the ora_fn SQLite function) and the
// PL/SQL interpreter, the column check behind every INSERT and UPDATE
// (ora_col), and the conversions between engine values and SQLite values.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ociemu/server/Engine.h"
#include "ociemu/server/Errors.h"
#include "ociemu/server/Number.h"
#include "ociemu/server/Rowid.h"

namespace ociemu {

namespace {

// These are the names IsBuiltinFunction accepts. Each one also needs a branch in CallBuiltin, and
// a case in BuiltinResultType unless its result is a plain NUMBER, the default there.
const char* const kBuiltins[] = {
    "UPPER",    "LOWER",       "INITCAP",     "TRIM",       "LTRIM",
    "RTRIM",    "SUBSTR",      "INSTR",       "LENGTH",     "LENGTHB",
    "TO_CHAR",  "TO_DATE",     "TO_NUMBER",   "CHR",        "ASCII",
    "REPLACE",  "LPAD",        "RPAD",        "CONCAT",     "||",
    "ABS",      "ROUND",       "TRUNC",       "MOD",        "FLOOR",
    "CEIL",     "SIGN",        "POWER",       "SQRT",       "GREATEST",
    "LEAST",    "SYSDATE",     "ADD_MONTHS",  "LAST_DAY",   "NVL2",
    "/",        "+",           "-",           "*",          "RAWTOHEX",
    "HEXTORAW", "INT_TO_BOOL", "BOOL_TO_INT", "TRANSLATE",  "MONTHS_BETWEEN",
    "EXP",      "LN",          "NVL",         "ROWIDTOCHAR"};

Value NullV() {
  return Value::Null();
}

// Takes a substring by character position with SUBSTR rules. Position 0 acts as 1, a negative
// position counts from the end, and an out-of-range start or a length of zero or less gives the
// empty text. Example: "héllo" with start -3 and length 2 gives pos 0,1,3,4,5, start 3 and end 4,
// so bytes 3 up to 5 give "ll".
std::string Utf8Sub(const std::string& s, long start, long len, bool hasLen) {
  // Character positions of a UTF-8 text.
  std::vector<size_t> pos;
  // Every byte whose top bits are not 10 starts a character, so pos holds one byte offset per
  // character.
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) pos.push_back(i);
  long n = static_cast<long>(pos.size());
  if (start == 0) start = 1;
  if (start < 0) start = n + start + 1;
  if (start < 1 || start > n) return "";
  long end = hasLen ? std::min(n, start - 1 + len) : n;
  if (end < start) return "";
  size_t b = pos[static_cast<size_t>(start - 1)];
  // When the range reaches the last character, the cut runs to the end of the string, since pos
  // has no entry past the last character start.
  size_t e = end >= n ? s.size() : pos[static_cast<size_t>(end)];
  return s.substr(b, e - b);
}

// Groups each byte with the continuation bytes that follow it. Stray continuation bytes at the
// very start form one element of their own.
std::vector<std::string> Utf8Chars(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t j = i + 1;
    while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// The result is always exactly n characters. A longer text is cut to its first n characters.
// Otherwise the fill repeats cyclically, so "ab" padded on the left to 5 with "xy" gives "xyxab".
// A width of zero or less, or an empty fill, gives empty text, which callers turn into NULL.
std::string Pad(const std::string& s, long n, const std::string& fill, bool left) {
  if (n <= 0 || fill.empty()) return "";
  std::vector<std::string> cs = Utf8Chars(s);
  if (static_cast<long>(cs.size()) >= n) return Utf8Sub(s, 1, n, true);
  std::vector<std::string> fc = Utf8Chars(fill);
  std::string pad;
  for (long k = 0, need = n - static_cast<long>(cs.size()); k < need; ++k)
    pad += fc[static_cast<size_t>(k) % fc.size()];
  return left ? pad + s : s + pad;
}

// Strips bytes found in set from either end. The comparison is per byte, not per UTF-8 character,
// and the whole text may be stripped to empty.
std::string TrimSet(const std::string& s, const std::string& set, bool l, bool r) {
  size_t b = 0, e = s.size();
  if (l)
    while (b < e && set.find(s[b]) != std::string::npos) ++b;
  if (r)
    while (e > b && set.find(s[e - 1]) != std::string::npos) --e;
  return s.substr(b, e - b);
}

// Empty text becomes NULL, following the rule that a zero-length string is NULL. Most
// text-returning builtins pass their result through here.
Value TextOrNull(std::string s) {
  return s.empty() ? Value::Null() : Value::Text(std::move(s));
}

// Returns the current local time of the server process, to the second. SYSDATE results therefore
// follow the process time zone.
DateTime Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Returns a continuous day count in which consecutive calendar days differ by one, across the
// change from Julian to Gregorian rules. There is no year 0, so a negative year is shifted up by
// one before the arithmetic. AddDays and DayValue add the time of day as a fraction of 86400
// seconds.
long DayNumber(const DateTime& d) {
  // Days from a fixed origin, Julian calendar before the Gregorian reform.
  int y = d.year < 0 ? d.year + 1 : d.year;
  // a is 1 for January and February, which moves them to the end of a year that starts in March.
  // Leap days thus fall last, and mm runs from 0 for March to 11 for February.
  int a = (14 - d.month) / 12;
  long yy = y + 4800 - a;
  int mm = d.month + 12 * a - 3;
  bool greg = d.year > 1582 || (d.year == 1582 && (d.month > 10 || (d.month == 10 && d.day >= 15)));
  if (greg) return d.day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return d.day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

// Inverse of DayNumber. It splits jd into year, month and day, using the Julian branch below the
// threshold. It turns frac, a fraction of a day in [0,1), into hours, minutes and seconds rounded
// to the nearest second. Years at or below zero move down one so that no year 0 appears.
DateTime FromDayNumber(long jd, double frac) {
  DateTime d;
  long a = jd + 32044;
  long b = 0, c = a;
  if (jd >= 2299161) {
    b = (4 * a + 3) / 146097;
    c = a - 146097 * b / 4;
  } else {
    c = jd + 32082;
  }
  long dd = (4 * c + 3) / 1461;
  long e = c - 1461 * dd / 4;
  long m = (5 * e + 2) / 153;
  d.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  d.month = static_cast<int>(m + 3 - 12 * (m / 10));
  d.year = static_cast<int>(100 * b + dd - 4800 + m / 10);
  if (d.year <= 0) d.year -= 1;
  long secs = std::lround(frac * 86400.0);
  d.hour = static_cast<int>(secs / 3600);
  d.minute = static_cast<int>(secs / 60 % 60);
  d.second = static_cast<int>(secs % 60);
  return d;
}

// Adds a possibly fractional number of days. The date becomes a day number plus a time fraction,
// and the sum is split with floor so negative results borrow correctly. Subtracting 0.25 from
// midnight gives 18:00 of the previous day. CheckDate is applied to the result.
Value AddDays(const DateTime& d, double days) {
  double base =
      static_cast<double>(DayNumber(d)) + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
  double r = base + days;
  long jd = static_cast<long>(std::floor(r));
  DateTime out = FromDayNumber(jd, r - static_cast<double>(jd));
  // Rounding to the nearest second can reach 86400 seconds, which is midnight of the next day.
  if (out.hour == 24) out = FromDayNumber(jd + 1, 0);
  CheckDate(out);
  return Value::Date(out);
}

// A date as a day count with a fraction. Subtracting two of these gives the day difference that
// date minus date returns.
double DayValue(const DateTime& d) {
  return static_cast<double>(DayNumber(d)) + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
}

// Whole doubles below 9e15 in size become integers, so FLOOR(2.7) yields the integer 2. Larger or
// fractional values stay doubles, and NaN or infinity raises ORA-01426.
Value NumberResult(double d) {
  if (std::isnan(d) || std::isinf(d)) throw MakeError(1426, "numeric overflow");
  if (std::floor(d) == d && std::fabs(d) < 9e15) return Value::Int(static_cast<std::int64_t>(d));
  return Value::Real(d);
}

}  // namespace

// A linear scan with exact, case-sensitive comparison, so the name must already be upper case.
bool IsBuiltinFunction(const std::string& name) {
  for (const char* b : kBuiltins)
    if (name == b) return true;
  return false;
}

// Gives the result type from the argument types alone, so a call can be described before it runs.
// Text functions keep the first argument's size when it is text. Date arithmetic and the date
// forms of ROUND and TRUNC give DATE, while date minus date gives NUMBER. NVL, NVL2, GREATEST and
// LEAST copy an argument's type, and anything not listed is a NUMBER.
SType BuiltinResultType(const std::string& name, const std::vector<SType>& args) {
  SType t;
  // Size 22 with scale -127 is the unconstrained number, the same scale that ValueFitsType and
  // CoerceInPlace treat as having no limit.
  auto num = [&] {
    t.t = VT::Number;
    t.ref.dataType = 2;
    t.ref.size = 22;
    t.ref.scale = -127;
  };
  auto text = [&](int size) {
    t.t = VT::Text;
    t.ref.dataType = 1;
    // A size of zero or less falls back to 4000, and larger sizes are capped at 4000. SUBSTR of a
    // 10-byte text column is therefore described with size 10.
    t.ref.size = size > 0 ? std::min(size, 4000) : 4000;
  };
  auto date = [&] {
    t.t = VT::Date;
    t.ref.dataType = 12;
    t.ref.size = 7;
  };
  // Only the first argument's size is used. With no arguments it is 0, which text() turns into
  // 4000.
  int argSize = args.empty() ? 0 : args[0].ref.size;
  if (name == "UPPER" || name == "LOWER" || name == "INITCAP" || name == "TRIM" ||
      name == "LTRIM" || name == "RTRIM" || name == "SUBSTR" || name == "REPLACE" ||
      name == "TRANSLATE")
    text(args.empty() || args[0].t != VT::Text ? 4000 : argSize);
  else if (name == "TO_CHAR" || name == "CONCAT" || name == "||" || name == "RAWTOHEX")
    text(name == "TO_CHAR" && !args.empty() && args[0].t == VT::Date ? 75 : 4000);
  else if (name == "LPAD" || name == "RPAD")
    text(4000);
  else if (name == "CHR")
    text(1);
  else if (name == "HEXTORAW") {
    // HEXTORAW is described with size 2000 whatever its input.
    t.t = VT::Raw;
    t.ref.dataType = 23;
    t.ref.size = 2000;
  } else if (name == "TO_DATE" || name == "SYSDATE" || name == "ADD_MONTHS" || name == "LAST_DAY")
    date();
  else if ((name == "ROUND" || name == "TRUNC") && !args.empty() && args[0].t == VT::Date)
    date();
  else if (name == "+" || name == "-") {
    bool d0 = !args.empty() && args[0].t == VT::Date;
    bool d1 = args.size() > 1 && args[1].t == VT::Date;
    if (d0 && d1)
      num();
    else if (d0 || d1)
      date();
    else
      num();
  } else if (name == "GREATEST" || name == "LEAST" || name == "NVL" || name == "NVL2") {
    // NVL2 returns its second or third argument, so its type comes from index 1. The other three
    // take the first argument's type. With too few arguments, t stays default-constructed.
    size_t k = name == "NVL2" ? 1 : 0;
    if (args.size() > k) t = args[k];
  } else if (name == "INT_TO_BOOL") {
    t.t = VT::Bool;
    t.ref.dataType = 252;
  } else
    num();
  return t;
}

// Evaluates one builtin on already-evaluated arguments, both for SQL through OraFn and for the
// PL/SQL interpreter. Most branches check the argument count (ORA-00909) and return NULL when a
// relevant argument is NULL. Arguments are converted with the session's NLS settings through the
// txt, num, dbl and lng helpers. The operators + - * / skip the count check and read two
// arguments.
Value CallBuiltin(SessionImpl& s, const std::string& name, std::vector<Value>& a,
                  const std::vector<SType>& types) {
  const Nls& nls = s.nls;
  auto argc = a.size();
  auto need = [&](size_t lo, size_t hi) {
    if (argc < lo || argc > hi) throw MakeError(909, "invalid number of arguments");
  };
  // Looks only at the first n arguments that exist, so anyNull(1) ignores optional ones.
  auto anyNull = [&](size_t n) {
    for (size_t i = 0; i < std::min(n, argc); ++i)
      if (a[i].isNull()) return true;
    return false;
  };
  auto txt = [&](size_t i) { return ToText(a[i], nls).s; };
  auto num = [&](size_t i) { return ToNumber(a[i], nls); };
  auto dbl = [&](size_t i) { return AsDouble(ToNumber(a[i], nls)); };
  // lng truncates toward zero, so a start of 2.9 acts as 2 and -2.9 as -2.
  auto lng = [&](size_t i) { return static_cast<long>(std::trunc(dbl(i))); };

  // SYSDATE ignores any arguments.
  if (name == "SYSDATE") return Value::Date(Now());
  if (name == "UPPER" || name == "LOWER" || name == "INITCAP") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    std::string r = txt(0);
    // INITCAP upper-cases a byte only when the previous byte was not alphanumeric, so "hello
    // wORLD" becomes "Hello World".
    bool start = true;
    for (char& c : r) {
      unsigned char u = static_cast<unsigned char>(c);
      if (name == "UPPER")
        c = static_cast<char>(std::toupper(u));
      else if (name == "LOWER")
        c = static_cast<char>(std::tolower(u));
      else {
        c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = !std::isalnum(u);
      }
    }
    // Cyrillic in UTF-8: А-Я (D0 90-AF), а-п (D0 B0-BF), р-я (D1 80-8F), Ё/ё.
    for (size_t i = 0; i + 1 < r.size(); ++i) {
      // For UPPER, я (D1 8F) becomes Я (D0 AF): letters in the D1 row move to the D0 row and their
      // second byte shifts by 0x20. LOWER does the reverse.
      unsigned char c0 = static_cast<unsigned char>(r[i]),
                    c1 = static_cast<unsigned char>(r[i + 1]);
      if (name == "UPPER") {
        if (c0 == 0xD0 && c1 >= 0xB0 && c1 <= 0xBF)
          r[i + 1] = static_cast<char>(c1 - 0x20);
        else if (c0 == 0xD1 && c1 >= 0x80 && c1 <= 0x8F) {
          r[i] = static_cast<char>(0xD0);
          r[i + 1] = static_cast<char>(c1 + 0x20);
        } else if (c0 == 0xD1 && c1 == 0x91) {
          r[i] = static_cast<char>(0xD0);
          r[i + 1] = static_cast<char>(0x81);
        }
      } else if (name == "LOWER") {
        if (c0 == 0xD0 && c1 >= 0x90 && c1 <= 0x9F)
          r[i + 1] = static_cast<char>(c1 + 0x20);
        else if (c0 == 0xD0 && c1 >= 0xA0 && c1 <= 0xAF) {
          r[i] = static_cast<char>(0xD1);
          r[i + 1] = static_cast<char>(c1 - 0x20);
        } else if (c0 == 0xD0 && c1 == 0x81) {
          r[i] = static_cast<char>(0xD1);
          r[i + 1] = static_cast<char>(0x91);
        }
      }
      // A lead byte of 0xC0 or more means the next byte is skipped, so a continuation byte is
      // never taken as the start of a pair.
      if (c0 >= 0xC0) ++i;
    }
    return TextOrNull(r);
  }
  if (name == "TRIM" || name == "LTRIM" || name == "RTRIM") {
    need(1, 2);
    // Any NULL argument, including a NULL trim set, gives NULL. Without a set, only spaces are
    // stripped.
    if (anyNull(argc)) return NullV();
    std::string set = argc > 1 ? txt(1) : " ";
    return TextOrNull(TrimSet(txt(0), set, name != "RTRIM", name != "LTRIM"));
  }
  if (name == "SUBSTR") {
    need(2, 3);
    if (anyNull(argc)) return NullV();
    // Without a length, hasLen is false and the 0 passed as len is ignored.
    return TextOrNull(Utf8Sub(txt(0), lng(1), argc > 2 ? lng(2) : 0, argc > 2));
  }
  if (name == "INSTR") {
    need(2, 4);
    if (anyNull(argc)) return NullV();
    // Both texts are split into characters, so positions count characters, not bytes.
    std::vector<std::string> hs = Utf8Chars(txt(0)), nd = Utf8Chars(txt(1));
    // Start and occurrence both default to 1. An occurrence below 1 raises ORA-01428 with its
    // value.
    long start = argc > 2 ? lng(2) : 1, occ = argc > 3 ? lng(3) : 1;
    if (occ < 1) throw MakeError(1428, "argument '" + std::to_string(occ) + "' is out of range");
    long n = static_cast<long>(hs.size()), m = static_cast<long>(nd.size());
    auto matchAt = [&](long p) {
      // Also rejects a needle that would run past the end, which the backward scan relies on near
      // the tail.
      if (p < 0 || p + m > n) return false;
      for (long k = 0; k < m; ++k)
        if (hs[static_cast<size_t>(p + k)] != nd[static_cast<size_t>(k)]) return false;
      return true;
    };
    long count = 0;
    // A positive start scans forward from that character. A negative start scans backward from
    // character n + start, so INSTR('abcabc', 'b', -1) checks from the last character down and
    // returns 5. A start of 0 finds nothing and returns 0.
    if (start > 0) {
      for (long p = start - 1; p + m <= n; ++p)
        if (matchAt(p) && ++count == occ) return Value::Int(p + 1);
    } else if (start < 0) {
      for (long p = n + start; p >= 0; --p)
        if (matchAt(p) && ++count == occ) return Value::Int(p + 1);
    }
    return Value::Int(0);
  }
  if (name == "LENGTH" || name == "LENGTHB") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    std::string t = txt(0);
    // LENGTH counts characters; LENGTHB counts the bytes of the UTF-8 text.
    return Value::Int(static_cast<std::int64_t>(name == "LENGTH" ? Utf8Length(t) : t.size()));
  }
  if (name == "CHR") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    long c = lng(0);
    std::string r;
    // A value below 0x80 becomes one byte. Up to 0xFFFF, the nonzero high byte and the low byte
    // are emitted, so CHR(53947) is the two bytes D2 BB. Larger values give NULL.
    if (c < 0x80)
      r = std::string(1, static_cast<char>(c));
    else if (c < 0x10000) {
      // Multi-byte values are the character's encoded bytes, as in an AL32UTF8 database.
      for (int sh = 16; sh >= 0; sh -= 8)
        if ((c >> sh) & 0xFF || !r.empty()) r += static_cast<char>((c >> sh) & 0xFF);
    }
    return TextOrNull(r);
  }
  if (name == "ASCII") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    std::string t = txt(0);
    long v = 0;
    // Reads the first character's bytes as one big-endian number, the inverse of CHR: "я" (D1 8F)
    // gives 53647.
    size_t n = Utf8Chars(t).empty() ? 0 : Utf8Chars(t)[0].size();
    for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(t[i]);
    return Value::Int(v);
  }
  if (name == "REPLACE") {
    need(2, 3);
    // Only a NULL source gives NULL. A NULL or empty search text returns the source unchanged, and
    // a NULL replacement deletes each match.
    if (a[0].isNull()) return NullV();
    std::string s0 = txt(0);
    std::string from = a[1].isNull() ? "" : txt(1);
    std::string to = argc > 2 && !a[2].isNull() ? txt(2) : "";
    if (from.empty()) return TextOrNull(s0);
    std::string r;
    size_t p = 0;
    // Replaces non-overlapping matches from left to right, so replacing "aa" in "aaa" with "b"
    // gives "ba".
    for (;;) {
      size_t q = s0.find(from, p);
      if (q == std::string::npos) break;
      r += s0.substr(p, q - p) + to;
      p = q + from.size();
    }
    r += s0.substr(p);
    return TextOrNull(r);
  }
  if (name == "TRANSLATE") {
    need(3, 3);
    if (anyNull(3)) return NullV();
    std::vector<std::string> src = Utf8Chars(txt(0)), f = Utf8Chars(txt(1)), t = Utf8Chars(txt(2));
    std::string r;
    for (const std::string& c : src) {
      // A character found in the from list maps to the to character at the same index; the first
      // occurrence wins. When the to list is shorter, the character is dropped, so
      // TRANSLATE('abc', 'ab', 'x') gives "xc".
      auto it = std::find(f.begin(), f.end(), c);
      if (it == f.end())
        r += c;
      else if (static_cast<size_t>(it - f.begin()) < t.size())
        r += t[static_cast<size_t>(it - f.begin())];
    }
    return TextOrNull(r);
  }
  if (name == "LPAD" || name == "RPAD") {
    need(2, 3);
    if (anyNull(argc)) return NullV();
    return TextOrNull(Pad(txt(0), lng(1), argc > 2 ? txt(2) : " ", name == "LPAD"));
  }
  if (name == "CONCAT" || name == "||") {
    need(2, 2);
    // NULL acts as the empty text, so only two NULL or empty operands give NULL.
    std::string r = (a[0].isNull() ? "" : txt(0)) + (a[1].isNull() ? "" : txt(1));
    return TextOrNull(r);
  }
  if (name == "TO_CHAR") {
    need(1, 3);
    if (a[0].isNull()) return NullV();
    // A NULL format gives NULL even when the value is valid.
    if (argc > 1 && a[1].isNull()) return NullV();
    if (a[0].kind == Value::Kind::Date)
      return TextOrNull(FormatDate(a[0].dt, argc > 1 ? txt(1) : nls.dateFormat, nls));
    if (IsNumber(a[0]))
      return TextOrNull(argc > 1 ? FormatNumber(a[0], txt(1), nls) : NumberToText(a[0], nls));
    if (argc > 1) {
      // TO_CHAR(text, format): the text is read as a number first.
      Value n = ParseNumber(a[0].s, nls);
      return TextOrNull(FormatNumber(n, txt(1), nls));
    }
    return ToText(a[0], nls);
  }
  if (name == "TO_DATE") {
    need(1, 3);
    if (anyNull(argc)) return NullV();
    // A date with no format passes through. With a format, txt(0) first turns it into text, and
    // that text is parsed back with the given format.
    if (a[0].kind == Value::Kind::Date && argc == 1) return a[0];
    std::string fmt = argc > 1 ? txt(1) : nls.dateFormat;
    // A copy of the session settings, so a date language given in this call affects only this
    // parse.
    Nls n2 = nls;
    // Only the part after the first '=' is used, upper-cased, and ENGLISH is stored as AMERICAN. A
    // third argument without '=' leaves the date language unchanged.
    if (argc > 2) {
      std::string p = txt(2);
      size_t eq = p.find('=');
      if (eq != std::string::npos) {
        std::string lang = p.substr(eq + 1);
        for (char& c : lang) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        n2.dateLanguage = lang == "ENGLISH" ? "AMERICAN" : lang;
      }
    }
    return Value::Date(ParseDate(txt(0), fmt, n2));
  }
  if (name == "TO_NUMBER") {
    need(1, 3);
    if (anyNull(argc)) return NullV();
    // Numbers are returned unchanged, even when a format is given.
    if (IsNumber(a[0])) return a[0];
    std::string t = txt(0);
    if (argc > 1) {
      // A format model: drop group separators and currency, keep the decimal.
      std::string fmt = txt(1);
      std::string cleaned;
      // Removes the session group character, commas and dollar signs, so "$1,234.5" parses as
      // 1234.5 when the decimal character is '.'.
      for (char c : t)
        if (c != nls.groupChar && c != ',' && c != '$') cleaned += c;
      (void)fmt;
      return ParseNumber(cleaned, nls);
    }
    return ParseNumber(t, nls);
  }
  if (name == "ABS") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    Value v = num(0);
    // Doubles use fabs. Integer and decimal kinds are negated only when below zero.
    if (v.kind == Value::Kind::Real) return Value::Real(std::fabs(v.d));
    return CompareNumbers(v, Value::Int(0)) < 0 ? NegateNumber(v) : v;
  }
  if (name == "ROUND" || name == "TRUNC") {
    need(1, 2);
    if (anyNull(argc)) return NullV();
    // Date forms: DD, DDD and J round at noon, the month forms at day 16, and the year forms at
    // month 7. HH, HH24 and MI only truncate, even for ROUND. Any other format raises ORA-01898.
    if (a[0].kind == Value::Kind::Date) {
      DateTime d = a[0].dt;
      // Without a format, dates round or truncate to the day. The format is upper-cased, so 'mm'
      // works like 'MM'.
      std::string fmt = argc > 1 ? txt(1) : "DD";
      for (char& c : fmt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      bool round = name == "ROUND";
      if (fmt == "DD" || fmt == "DDD" || fmt == "J") {
        bool up = round && d.hour >= 12;
        d.hour = d.minute = d.second = 0;
        return up ? AddDays(d, 1) : Value::Date(d);
      }
      if (fmt == "MM" || fmt == "MON" || fmt == "MONTH") {
        bool up = round && d.day >= 16;
        d.day = 1;
        d.hour = d.minute = d.second = 0;
        if (up) {
          // Rounding up in month 12 carries into month 1 of the next year.
          if (++d.month > 12) {
            d.month = 1;
            ++d.year;
          }
        }
        return Value::Date(d);
      }
      if (fmt == "YYYY" || fmt == "YY" || fmt == "YEAR" || fmt == "Y" || fmt == "RR" ||
          fmt == "RRRR") {
        bool up = round && d.month >= 7;
        // Rounding up from month 7 on gives the first day of the next year, and the time is
        // cleared.
        d = DateTime{d.year + (up ? 1 : 0), 1, 1, 0, 0, 0};
        return Value::Date(d);
      }
      if (fmt == "HH" || fmt == "HH24") {
        d.minute = d.second = 0;
        return Value::Date(d);
      }
      if (fmt == "MI") {
        d.second = 0;
        return Value::Date(d);
      }
      throw MakeError(1898, "too many precision specifiers");
    }
    // The scale argument is truncated toward zero before use.
    int sc = argc > 1 ? static_cast<int>(lng(1)) : 0;
    return name == "ROUND" ? RoundNumber(num(0), sc) : TruncNumber(num(0), sc);
  }
  if (name == "MOD") {
    need(2, 2);
    if (anyNull(2)) return NullV();
    Value x = num(0), y = num(1);
    // With integers, a zero divisor returns x, and the sign follows C++ %, that is, the sign of x:
    // MOD(-7, 3) is -1. The double path keeps the same rules through fmod and the zero check.
    if (x.kind == Value::Kind::Integer && y.kind == Value::Kind::Integer)
      return Value::Int(y.i == 0 ? x.i : x.i % y.i);
    double dy = AsDouble(y);
    if (dy == 0) return x;
    return NumberResult(std::fmod(AsDouble(x), dy));
  }
  if (name == "FLOOR" || name == "CEIL" || name == "SIGN" || name == "SQRT" || name == "EXP" ||
      name == "LN") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    // The argument becomes a double, so these functions work in double precision. SIGN gives -1, 0
    // or 1 directly.
    double d = dbl(0);
    if (name == "FLOOR") return NumberResult(std::floor(d));
    if (name == "CEIL") return NumberResult(std::ceil(d));
    if (name == "SIGN") return Value::Int(d > 0 ? 1 : d < 0 ? -1 : 0);
    if (name == "EXP") return NumberResult(std::exp(d));
    // LN of zero or less, and SQRT of a negative number, raise ORA-01428 with the argument printed
    // in NLS form.
    if (name == "LN") {
      if (d <= 0)
        throw MakeError(1428, "argument '" + NumberToText(num(0), nls) + "' is out of range");
      return NumberResult(std::log(d));
    }
    if (d < 0)
      throw MakeError(1428, "argument '" + NumberToText(num(0), nls) + "' is out of range");
    return NumberResult(std::sqrt(d));
  }
  if (name == "POWER") {
    need(2, 2);
    if (anyNull(2)) return NullV();
    // POWER goes through doubles. NumberResult turns a whole result such as 2 to the 10th into the
    // integer 1024, and an infinite result into ORA-01426.
    return NumberResult(std::pow(dbl(0), dbl(1)));
  }
  if (name == "/") {
    if (anyNull(2)) return NullV();
    Value x = num(0), y = num(1);
    // The zero check is on the double value, so every zero divisor raises ORA-01476 before the
    // integer path. The integer path applies only to exact division: 6/3 is the integer 2, while
    // 7/2 goes through doubles to 3.5.
    if (AsDouble(y) == 0) throw Ora(1476);
    if (x.kind == Value::Kind::Integer && y.kind == Value::Kind::Integer && x.i % y.i == 0)
      return Value::Int(x.i / y.i);
    return NumberResult(AsDouble(x) / AsDouble(y));
  }
  if (name == "+" || name == "-") {
    if (anyNull(2)) return NullV();
    // Date minus date gives days with a fraction, and date plus or minus a number moves the date
    // through AddDays. Number plus date is allowed. Date plus date raises ORA-00975, and number
    // minus date raises ORA-00932.
    bool d0 = a[0].kind == Value::Kind::Date, d1 = a[1].kind == Value::Kind::Date;
    if (d0 && d1) {
      if (name == "+") throw MakeError(975, "date + date not allowed");
      return NumberResult(DayValue(a[0].dt) - DayValue(a[1].dt));
    }
    if (d0) return AddDays(a[0].dt, name == "+" ? dbl(1) : -dbl(1));
    if (d1) {
      if (name == "-") throw MakeError(932, "inconsistent datatypes: expected NUMBER got DATE");
      return AddDays(a[1].dt, dbl(0));
    }
    return AddNumbers(num(0), num(1), name == "-");
  }
  if (name == "*") {
    if (anyNull(2)) return NullV();
    return MultiplyNumbers(num(0), num(1));
  }
  if (name == "GREATEST" || name == "LEAST") {
    if (argc < 1) throw MakeError(909, "invalid number of arguments");
    if (anyNull(argc)) return NullV();
    // The first argument's kind decides how the rest are converted before comparing, so
    // GREATEST(1, '10') compares numbers and returns the number 10. The result keeps the converted
    // kind.
    Value best = a[0];
    for (size_t i = 1; i < argc; ++i) {
      Value v = a[i];
      if (IsNumber(best))
        v = ToNumber(v, nls);
      else if (best.kind == Value::Kind::Date)
        v = ToDate(v, nls);
      else
        v = ToText(v, nls);
      // A tie keeps the earlier argument, since only a strict difference replaces best.
      int c = CompareValues(v, best);
      if ((name == "GREATEST" && c > 0) || (name == "LEAST" && c < 0)) best = v;
    }
    return best;
  }
  if (name == "NVL") {
    need(2, 2);
    // NVL and NVL2 return arguments without conversion, so the result may have the other
    // argument's kind.
    return a[0].isNull() ? a[1] : a[0];
  }
  if (name == "NVL2") {
    need(3, 3);
    return a[0].isNull() ? a[2] : a[1];
  }
  if (name == "ADD_MONTHS") {
    need(2, 2);
    if (anyNull(2)) return NullV();
    DateTime d = ToDate(a[0], nls).dt;
    // The last day of a month stays the last day, and other days are clamped to the target month's
    // length. Day 31 plus one month into a 30-day month gives day 30, and day 28 of a 28-day
    // February gives the last day of March.
    bool last = d.day == DaysInMonth(d.year, d.month);
    // Counting months from year 0 turns the addition into one integer sum, which / and % split
    // back into year and month.
    long m = d.year * 12L + (d.month - 1) + lng(1);
    d.year = static_cast<int>(m / 12);
    d.month = static_cast<int>(m % 12) + 1;
    int dim = DaysInMonth(d.year, d.month);
    if (last || d.day > dim) d.day = dim;
    CheckDate(d);
    return Value::Date(d);
  }
  if (name == "LAST_DAY") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    DateTime d = ToDate(a[0], nls).dt;
    // Only the day changes; the time of day is kept.
    d.day = DaysInMonth(d.year, d.month);
    return Value::Date(d);
  }
  if (name == "MONTHS_BETWEEN") {
    need(2, 2);
    if (anyNull(2)) return NullV();
    DateTime x = ToDate(a[0], nls).dt, y = ToDate(a[1], nls).dt;
    // Whole months come from the year and month. The day difference, including time of day, is
    // added over 31 unless both days are equal or both are month ends. Day 15 against day 1 of the
    // same month gives 14/31.
    double months = (x.year - y.year) * 12.0 + (x.month - y.month);
    bool bothLast = x.day == DaysInMonth(x.year, x.month) && y.day == DaysInMonth(y.year, y.month);
    if (x.day != y.day && !bothLast) {
      double sx = x.day + (x.hour * 3600 + x.minute * 60 + x.second) / 86400.0;
      double sy = y.day + (y.hour * 3600 + y.minute * 60 + y.second) / 86400.0;
      months += (sx - sy) / 31.0;
    }
    return NumberResult(months);
  }
  if (name == "ROWIDTOCHAR") {
    need(1, 1);
    // The value's integer field is formatted by RowidText.
    return a[0].isNull() ? NullV() : Value::Text(RowidText(a[0].i));
  }
  if (name == "RAWTOHEX") {
    need(1, 1);
    // Text is rewrapped as bytes so that ToText formats it the same way as a RAW argument.
    return a[0].isNull()
               ? NullV()
               : ToText(a[0].kind == Value::Kind::Text ? Value::Bytes(a[0].s) : a[0], nls);
  }
  if (name == "HEXTORAW") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    std::string h = txt(0), r;
    // An odd-length input gets a leading zero, so "ABC" gives the two bytes 0A BC. Any character
    // that is not a hex digit raises ORA-01465.
    if (h.size() % 2) h = "0" + h;
    for (size_t i = 0; i < h.size(); i += 2) {
      auto hex = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw Ora(1465);
      };
      r += static_cast<char>(hex(h[i]) * 16 + hex(h[i + 1]));
    }
    return Value::Bytes(r);
  }
  if (name == "INT_TO_BOOL") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    // Both conversions map any nonzero number to 1 and zero to 0.
    return Value::Int(dbl(0) != 0 ? 1 : 0);
  }
  if (name == "BOOL_TO_INT") {
    need(1, 1);
    if (anyNull(1)) return NullV();
    return Value::Int(dbl(0) != 0 ? 1 : 0);
  }
  (void)types;
  // Any name with no branch above raises ORA-00904 quoting the name.
  throw MakeError(904, "\"" + name + "\": invalid identifier");
}

// Applies CoerceInPlace to a copy, leaving v untouched.
Value CoerceToType(const Value& v, const TypeRef& t, const Nls& nls, const std::string& where) {
  Value r = v;
  CoerceInPlace(r, t, nls, where);
  return r;
}

namespace {

// Byte length of a text in the database character set. The database is AL32UTF8
// unless MIROTAB_OCIEMU_DB_CHARSET names a single-byte set (as a CL8MSWIN1251
// database has it): there every character takes one byte, and the column sizes
// that a describe reports count those bytes, not the client's UTF-8 ones.
size_t DbByteLength(std::string_view s) {
  const char* charset = std::getenv("MIROTAB_OCIEMU_DB_CHARSET");
  if (charset == nullptr || *charset == 0 || std::string_view(charset) == "AL32UTF8")
    return s.size();
  return Utf8Length(s);
}

// An empty where stands for a PL/SQL variable and gives ORA-06502. Otherwise ORA-12899 names the
// column and both lengths.
[[noreturn]] void TooLarge(size_t actual, size_t max, const std::string& where) {
  if (where.empty())
    throw MakeError(6502, "PL/SQL: numeric or value error: character string buffer too small");
  throw MakeError(12899, "value too large for column " + where + " (actual: " +
                             std::to_string(actual) + ", maximum: " + std::to_string(max) + ")");
}

// A finite nonzero double whose exact value is m / 10^fracDigits with m below
// 10^15: a decimal of at most 15 significant digits, which is then also its
// shortest round-trip form. False for anything else.
bool ShortExactDouble(double v, std::uint64_t& m, int& fracDigits) {
  if (!std::isfinite(v) || v == 0) return false;
  int exp2 = 0;
  double frac = std::frexp(std::fabs(v), &exp2);  // |v| = frac * 2^exp2, frac in [0.5, 1)
  auto mant = static_cast<std::uint64_t>(std::ldexp(frac, 53));  // exact: 53 bits
  int e = exp2 - 53;                                             // |v| = mant * 2^e
  // Stripping trailing zero bits makes mant odd, so the decimal found below is the shortest exact
  // one. For example, 2.5 is 5 * 2^-1, which becomes 25 / 10^1, with m 25 and fracDigits 1.
  int tz = std::countr_zero(mant);
  mant >>= tz;
  e += tz;
  unsigned __int128 x = mant;
  fracDigits = 0;
  if (e >= 0) {
    // Any e near this cap already gives at least 2^50, which is above 10^15, so the cap only keeps
    // the shift inside 128 bits.
    if (e > 50) return false;
    x <<= e;
  } else {
    fracDigits = -e;
    if (fracDigits > 22) return false;  // 5^23 alone has 17 digits
    // mant * 2^-k equals mant * 5^k / 10^k, so multiplying by 5 k times yields the decimal digits
    // exactly.
    for (int k = 0; k < fracDigits; ++k) x *= 5;
  }
  if (x >= 1000000000000000ULL) return false;
  m = static_cast<std::uint64_t>(x);
  return true;
}

// Whether a number already fits NUMBER(p,s) without rounding; sets the count
// of integer digits. Cheap path for the common case of bound values.
bool FitsScale(const Value& n, int scale, int* intDigits) {
  // Decimal texts are read directly: the digits after the point must not exceed scale. An integer
  // part of "0" counts as no integer digits, so "0.05" has 0 and "123.4" has 3.
  if (n.kind == Value::Kind::Decimal) {
    std::string_view s(n.s);
    if (s[0] == '-') s.remove_prefix(1);
    size_t dot = s.find('.');
    std::string_view ip = s.substr(0, dot);
    size_t frac = dot == std::string_view::npos ? 0 : s.size() - dot - 1;
    if (static_cast<int>(frac) > scale) return false;
    *intDigits = ip == "0" ? 0 : static_cast<int>(ip.size());
    return true;
  }
  if (n.kind == Value::Kind::Integer) {
    // A negative scale always sends an integer to rounding, since its trailing digits may have to
    // become zero.
    if (scale < 0) return false;
    std::uint64_t a =
        n.i < 0 ? 0 - static_cast<std::uint64_t>(n.i) : static_cast<std::uint64_t>(n.i);
    int d = 0;
    while (a) {
      ++d;
      a /= 10;
    }
    *intDigits = d;
    return true;
  }
  // Short values whose shortest form is plainly the fixed one (at least one
  // integer digit and a fraction, or an integer without trailing zeros: the
  // exponent form is longer) are read without formatting. m is odd when it
  // has fraction digits, so all of them show.
  std::uint64_t m = 0;
  int fracDigits = 0;
  if (ShortExactDouble(n.d, m, fracDigits)) {
    int nd = 0;
    for (std::uint64_t t = m; t != 0; t /= 10) ++nd;
    // Only values whose shortest text is the plain fixed form qualify. 2.5 (m 25, one fraction
    // digit) gives one integer digit, while 0.5 and 1000 fall through to formatting.
    if ((fracDigits > 0 && nd > fracDigits) || (fracDigits == 0 && m % 10 != 0)) {
      if (fracDigits > scale) return false;
      *intDigits = nd - fracDigits;
      return true;
    }
  }
  char buf[64];
  // to_chars without a format gives the shortest round-trip text. An exponent form counts as not
  // fitting, so the caller rounds.
  auto r = std::to_chars(buf, buf + sizeof buf, n.d);
  if (r.ec != std::errc()) return false;
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  if (s.find('e') != std::string_view::npos) return false;
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view ip = dot == std::string_view::npos ? s : s.substr(0, dot);
  size_t frac = dot == std::string_view::npos ? 0 : s.size() - dot - 1;
  if (static_cast<int>(frac) > scale) return false;
  // Leading zeros of the integer part are not counted, so "0.25" has no integer digits.
  size_t nz = ip.find_first_not_of('0');
  *intDigits = nz == std::string_view::npos ? 0 : static_cast<int>(ip.size() - nz);
  return true;
}

}  // namespace

bool ValueFitsType(const Value& v, const TypeRef& t) {
  switch (v.kind) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Text:
      if (t.dataType == 112) return !v.s.empty();
      if (t.dataType != 1 || v.s.empty()) return false;
      if (t.charSemantics)
        return t.charLength <= 0 || Utf8Length(v.s) <= static_cast<size_t>(t.charLength);
      // Under byte semantics the length counts database bytes, which depend on
      // MIROTAB_OCIEMU_DB_CHARSET through DbByteLength.
      return t.size <= 0 || DbByteLength(v.s) <= static_cast<size_t>(t.size);
    case Value::Kind::Integer:
    case Value::Kind::Real:
    case Value::Kind::Decimal: {
      if (t.dataType != 2) return false;
      // No precision and no scale, or scale -127, accepts any number.
      if (t.scale == -127 || (t.precision == 0 && t.scale == 0)) return true;
      int digits = 0;
      // A precision of 0 with a nonzero scale is treated as 38.
      return FitsScale(v, t.scale, &digits) && digits <= (t.precision ? t.precision : 38) - t.scale;
    }
    case Value::Kind::Date:
      return t.dataType == 12 && IsValidDate(v.dt);
    default:
      return false;
  }
}

// Converts v in place to what the type stores, and raises an error when it cannot fit. where names
// the column for messages; an empty where selects the PL/SQL error forms. NULL passes through for
// every type, and type codes not listed leave the value unchanged.
void CoerceInPlace(Value& v, const TypeRef& t, const Nls& nls, const std::string& where) {
  if (v.isNull()) return;
  switch (t.dataType) {
    case 1:
    case 96: {
      if (v.kind != Value::Kind::Text) v = ToText(v, nls);
      // Conversion may produce empty text, which is stored as NULL like any other empty text.
      if (v.s.empty()) {
        v = Value::Null();
        return;
      }
      // The limit counts characters under character semantics and database bytes otherwise; 0
      // means no limit. Type 96 is then padded with spaces up to the limit, so "ab" with size 5
      // becomes "ab   ".
      size_t max = static_cast<size_t>(t.charSemantics ? t.charLength : t.size);
      if (max > 0) {
        size_t actual = t.charSemantics ? Utf8Length(v.s) : DbByteLength(v.s);
        if (actual > max) TooLarge(actual, max, where);
        if (t.dataType == 96)
          while (actual++ < max) v.s += ' ';
      }
      return;
    }
    case 2:
    case 3: {
      if (!IsNumber(v)) v = ToNumber(v, nls);
      if (v.isNull()) return;
      // A NaN or infinite double cannot be stored and raises ORA-01426.
      if (v.kind == Value::Kind::Real && (std::isnan(v.d) || std::isinf(v.d)))
        throw MakeError(1426, "numeric overflow");
      if (t.dataType == 3) {
        // Type 3 keeps whole numbers only: kinds other than integer are rounded to scale 0.
        if (v.kind != Value::Kind::Integer) v = RoundNumber(v, 0);
        return;
      }
      if (t.scale == -127 || (t.precision == 0 && t.scale == 0)) return;  // NUMBER, FLOAT
      int digits = 0;
      // RoundNumber runs only when FitsScale says rounding is needed, and it fills in the rounded
      // value's integer digits. NUMBER(5,2) turns 3.14159 into 3.14 with one digit, while
      // 99999.999 rounds to 100000 and exceeds the 3-digit limit.
      if (!FitsScale(v, t.scale, &digits)) v = RoundNumber(v, t.scale, &digits);
      int p = t.precision == 0 ? 38 : t.precision;
      // Too many integer digits raise ORA-06502 for a variable (empty where) and ORA-01438 for a
      // column.
      if (digits > p - t.scale) {
        if (where.empty())
          throw MakeError(6502, "PL/SQL: numeric or value error: number precision too large");
        throw Ora(1438);
      }
      return;
    }
    case 12:
      if (v.kind != Value::Kind::Date) v = ToDate(v, nls);
      // Non-date kinds are first converted with the NLS date settings, and then CheckDate applies.
      if (!v.isNull()) CheckDate(v.dt);
      return;
    case 112:
      // CLOB: any text, no length limit; the empty text is NULL as for VARCHAR2.
      if (v.kind == Value::Kind::Raw)
        throw MakeError(932, "inconsistent datatypes: expected CLOB got BLOB");
      if (v.kind != Value::Kind::Text) v = ToText(v, nls);
      if (v.s.empty()) v = Value::Null();
      return;
    case 113:
    case 23: {
      // For both binary types, text is read as hex digits the same way HEXTORAW does, and other
      // non-binary kinds raise ORA-00932. Only type 23 has a length limit, counted in bytes.
      if (v.kind == Value::Kind::Text) {
        std::string h = v.s, out;
        if (h.size() % 2) h = "0" + h;
        for (size_t i = 0; i < h.size(); i += 2) {
          auto hex = [&](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            throw Ora(1465);
          };
          out += static_cast<char>(hex(h[i]) * 16 + hex(h[i + 1]));
        }
        v = Value::Bytes(out);
      } else if (v.kind != Value::Kind::Raw) {
        throw MakeError(932, "inconsistent datatypes: expected BINARY got NUMBER");
      }
      if (t.dataType == 23 && t.size > 0 && v.s.size() > static_cast<size_t>(t.size)) {
        if (where.empty())
          throw MakeError(6502, "PL/SQL: numeric or value error: raw variable length too long");
        TooLarge(v.s.size(), static_cast<size_t>(t.size), where);
      }
      return;
    }
    default:
      return;
  }
}

// Binds one statement parameter. Without a column check, the value is bound as it is. Text is
// bound with SQLITE_STATIC, so SQLite reads v's buffer directly and v must stay alive and
// unchanged until the statement is reset, rebound or finalized. With a check, the value is coerced
// to the column type, and a NULL for a non-nullable column raises ORA-01400, or ORA-01407 when the
// mode is 'U'.
void BindParam(sqlite3_stmt* st, int index, const Value& v, const TranslatedSql::Param& p,
               const Nls& nls) {
  if (!p.check) {
    if (v.kind == Value::Kind::Text)
      sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
    else
      BindValue(st, index, v);
    return;
  }
  const TranslatedSql::Check& c = *p.check;
  auto nullCheck = [&] {
    if (c.nullable) return;
    if (c.mode == 'U') throw MakeError(1407, "cannot update (" + c.where + ") to NULL");
    throw MakeError(1400, "cannot insert NULL into (" + c.where + ")");
  };
  // Texts that already fit their column are bound in place.
  if (v.kind == Value::Kind::Text && c.type.dataType == 1 && !v.s.empty()) {
    size_t max = static_cast<size_t>(c.type.charSemantics ? c.type.charLength : c.type.size);
    size_t actual = c.type.charSemantics ? Utf8Length(v.s) : DbByteLength(v.s);
    if (max > 0 && actual > max) TooLarge(actual, max, c.where);
    // Nonempty text can never become NULL, so no null check is needed here; this bind also uses
    // SQLITE_STATIC on v's buffer.
    sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
    return;
  }
  // The coerced copy is local, so it is bound through BindValue, which has SQLite copy the data.
  Value r = v;
  CoerceInPlace(r, c.type, nls, c.where);
  if (r.isNull()) nullCheck();
  BindValue(st, index, r);
}

// Maps each engine kind to a SQLite storage class. Dates are stored as ISO text and decimals as
// blobs, which FromSqlite reads back with the letters 'D' and 'N'. Data is copied with
// SQLITE_TRANSIENT, so v may be destroyed right after the call.
void BindValue(sqlite3_stmt* st, int index, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      sqlite3_bind_null(st, index);
      break;
    case Value::Kind::Integer:
      sqlite3_bind_int64(st, index, v.i);
      break;
    case Value::Kind::Real:
      sqlite3_bind_double(st, index, v.d);
      break;
    case Value::Kind::Text:
      sqlite3_bind_text(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Kind::Date: {
      std::string iso = DateToIso(v.dt);
      sqlite3_bind_text(st, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case Value::Kind::Raw:
    case Value::Kind::Decimal:  // a blob: NUMERIC affinity would turn the text into a double
      sqlite3_bind_blob(st, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Kind::Collection:
      throw MakeError(932, "inconsistent datatypes: expected - got COLLECTION");
  }
}

namespace {

// Turns a SQLite value back into an engine value, guided by letter. 'D' parses ISO text as a date
// and keeps any other text as text. 'N' reads a blob holding canonical decimal text as a decimal.
// Other letters follow the storage class only. Empty text becomes NULL, except under 'D', where
// text that is not an ISO date is kept even when empty.
Value FromSqlite(sqlite3_value* v, char letter) {
  int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return Value::Null();
  auto text = [&] {
    const unsigned char* t = sqlite3_value_text(v);
    return std::string(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_value_bytes(v)));
  };
  if (letter == 'D' && type == SQLITE_TEXT) {
    DateTime d;
    std::string s = text();
    if (IsoToDate(s, d)) return Value::Date(d);
    return Value::Text(s);
  }
  switch (type) {
    case SQLITE_INTEGER:
      return Value::Int(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return Value::Real(sqlite3_value_double(v));
    case SQLITE_BLOB: {
      const char* b = static_cast<const char*>(sqlite3_value_blob(v));
      // A zero-length blob may come back as a null pointer, and it is read as an empty byte
      // string.
      std::string bytes(b ? b : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      // A number too long for a double is kept as a blob of its decimal text.
      if (letter == 'N' && IsCanonicalDecimal(bytes)) return Value::Dec(std::move(bytes));
      return Value::Bytes(std::move(bytes));
    }
    default: {
      std::string s = text();
      return s.empty() ? Value::Null() : Value::Text(s);
    }
  }
}

// The result-side twin of BindValue, with the same encoding for dates and decimals. A collection
// becomes an ORA-00932 SQL error here instead of an exception, since this runs inside a SQLite
// callback.
void ResultValue(sqlite3_context* ctx, const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      sqlite3_result_null(ctx);
      break;
    case Value::Kind::Integer:
      sqlite3_result_int64(ctx, v.i);
      break;
    case Value::Kind::Real:
      sqlite3_result_double(ctx, v.d);
      break;
    case Value::Kind::Text:
      sqlite3_result_text(ctx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Kind::Date: {
      std::string iso = DateToIso(v.dt);
      sqlite3_result_text(ctx, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case Value::Kind::Raw:
    case Value::Kind::Decimal:
      sqlite3_result_blob(ctx, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Kind::Collection:
      sqlite3_result_error(ctx, "ORA-00932: inconsistent datatypes", -1);
      break;
  }
}

// The parsed form of ora_fn's first argument, cached as auxiliary data: the function name plus one
// type letter per remaining argument.
struct FnSig {
  std::string name;
  std::string letters;
  std::vector<SType> types;
};

// SQLite entry point for ora_fn(descriptor, args...). The descriptor "NAME:letters" is split at
// its last colon, so "SUBSTR:TNN" names SUBSTR with one text and two numbers. Arguments beyond the
// letters are read with 'U'. Engine errors become SQL errors carrying the full ORA text.
void OraFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  auto* s = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  auto* sig = static_cast<FnSig*>(sqlite3_get_auxdata(ctx, 0));
  if (!sig) {
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string desc = t ? t : "";
    auto* fresh = new FnSig;
    // The split is at the last colon, so the name part may itself contain colons.
    size_t colon = desc.rfind(':');
    fresh->name = desc.substr(0, colon);
    fresh->letters = desc.substr(colon + 1);
    for (char c : fresh->letters) {
      SType st;
      st.t = c == 'N'   ? VT::Number
             : c == 'T' ? VT::Text
             : c == 'D' ? VT::Date
             : c == 'R' ? VT::Raw
                        : VT::Unknown;
      fresh->types.push_back(st);
    }
    // The signature is a constant argument, so SQLite keeps it for the
    // statement's life and at least until this call returns.
    sqlite3_set_auxdata(ctx, 0, fresh, [](void* p) { delete static_cast<FnSig*>(p); });
    sig = fresh;
  }
  try {
    std::vector<Value> args;
    // argc also counts the descriptor, so the argc - 1 real arguments start at argv[1].
    args.reserve(static_cast<size_t>(argc - 1));
    for (int i = 1; i < argc; ++i) {
      char letter = static_cast<size_t>(i - 1) < sig->letters.size()
                        ? sig->letters[static_cast<size_t>(i - 1)]
                        : 'U';
      args.push_back(FromSqlite(argv[i], letter));
    }
    ResultValue(ctx, CallBuiltin(*s, sig->name, args, sig->types));
  } catch (const OraError& e) {
    sqlite3_result_error(ctx, e.text.c_str(), -1);
  }
}

// The parsed form of ora_col's first argument: a mode whose value 'U' selects the update message,
// the source letter for FromSqlite, the column type, nullability, and the column name used in
// messages.
struct ColSpec {
  char mode = 'I';
  char src = 'U';
  TypeRef type;
  bool nullable = true;
  std::string where;
};

// Checks one value on its way into a column. The descriptor holds nine '|'-separated fields: mode,
// source letter, type code, size, char semantics flag, char length, precision, scale and nullable
// flag. The column name follows them, as in "I|T|1|10|0|0|0|0|0|T.C". The value goes through
// CoerceToType and is rejected when NULL for a non-nullable column; the converted value becomes
// the result.
void OraCol(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  auto* desc = static_cast<ColSpec*>(sqlite3_get_auxdata(ctx, 0));
  std::unique_ptr<ColSpec> local;
  if (!desc) {
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string text = t ? t : "";
    local = std::make_unique<ColSpec>();
    std::vector<std::string> f;
    size_t p = 0;
    // Each field ends at the next '|'. Everything after the ninth one, including any '|', is the
    // column name.
    for (int k = 0; k < 9; ++k) {
      size_t q = text.find('|', p);
      f.push_back(text.substr(p, q - p));
      p = q + 1;
    }
    local->mode = f[0][0];
    local->src = f[1][0];
    local->type.dataType = std::atoi(f[2].c_str());
    local->type.size = std::atoi(f[3].c_str());
    local->type.charSemantics = f[4] == "1";
    local->type.charLength = std::atoi(f[5].c_str());
    local->type.precision = std::atoi(f[6].c_str());
    local->type.scale = std::atoi(f[7].c_str());
    local->nullable = f[8] == "1";
    local->where = text.substr(p);
    // Ownership passes to SQLite, whose destructor deletes the spec when the cached argument is
    // discarded.
    desc = local.release();
    sqlite3_set_auxdata(ctx, 0, desc, [](void* q) { delete static_cast<ColSpec*>(q); });
  }
  try {
    Value v = FromSqlite(argv[1], desc->src);
    Value r = CoerceToType(v, desc->type, s->nls, desc->where);
    if (r.isNull() && !desc->nullable) {
      std::string w = "(" + desc->where + ")";
      if (desc->mode == 'U') throw MakeError(1407, "cannot update " + w + " to NULL");
      throw MakeError(1400, "cannot insert NULL into " + w);
    }
    ResultValue(ctx, r);
  } catch (const OraError& e) {
    sqlite3_result_error(ctx, e.text.c_str(), -1);
  }
}

// ora_ncmp(a, b): -1, 0 or 1 comparing two numbers exactly; NULL when one is NULL.
void OraNumberCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Two SQLite integers compare directly. Other pairs are decoded as numbers and compared exactly
  // with CompareNumbers, and CompareValues decides when either one is not numeric.
  int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
    std::int64_t x = sqlite3_value_int64(argv[0]), y = sqlite3_value_int64(argv[1]);
    return sqlite3_result_int(ctx, x < y ? -1 : x > y ? 1 : 0);
  }
  Value a = FromSqlite(argv[0], 'N'), b = FromSqlite(argv[1], 'N');
  if (!IsNumber(a) || !IsNumber(b)) {
    int c = CompareValues(a, b);
    return sqlite3_result_int(ctx, c);
  }
  sqlite3_result_int(ctx, CompareNumbers(a, b));
}

// ora_nkey(x): a blob whose byte order is the numeric order of x (ORDER BY).
void OraNumberKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Non-numeric values are returned unchanged, so they sort by SQLite's own rules.
  Value v = FromSqlite(argv[0], 'N');
  if (!IsNumber(v)) return sqlite3_result_value(ctx, argv[0]);
  std::string key = NumberKey(v);
  sqlite3_result_blob(ctx, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void OraUser(sqlite3_context* ctx, int, sqlite3_value**) {
  auto* s = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  // The user name is copied with SQLITE_TRANSIENT, so the session's string need not outlive the
  // result.
  sqlite3_result_text(ctx, s->user().c_str(), -1, SQLITE_TRANSIENT);
}

}  // namespace

// Registers the SQL functions on a connection, with s as user data for the functions that read the
// session, so s must stay valid while the connection runs statements. ora_fn takes any number of
// arguments and is not marked deterministic, so SYSDATE is evaluated again on each call; ora_user
// is not marked either. ora_col, ora_ncmp and ora_nkey are deterministic.
void RegisterSqlFunctions(sqlite3* db, SessionImpl* s) {
  sqlite3_create_function_v2(db, "ora_fn", -1, SQLITE_UTF8, s, OraFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_col", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, s, OraCol,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_ncmp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             OraNumberCompare, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_nkey", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                             OraNumberKey, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_user", 0, SQLITE_UTF8, s, OraUser, nullptr, nullptr, nullptr);
}

// Reads a result column, choosing the FromSqlite letter from the expected type: 'D' for dates, 'N'
// for numbers and 'U' for everything else.
Value ColumnValue(sqlite3_stmt* st, int i, VT t) {
  return FromSqlite(sqlite3_column_value(st, i), t == VT::Date ? 'D' : t == VT::Number ? 'N' : 'U');
}

}  // namespace ociemu
