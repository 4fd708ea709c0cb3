/*
 * String helpers: 1-based Substring and Pos, trimming, UTF-8 upper-casing and strict number
 * parsing. UpperCase decodes each UTF-8 sequence, maps it through ToUpper and encodes it again,
 * copying the bytes of invalid sequences unchanged. StrToInt and StrToFloat accept only plain
 * decimal text and raise EConvertError that quotes the text. StrToFloat reads the decimal
 * separator from FormatSettings() on each call.
 */
#include "platform/Strings.h"

#include <locale.h>
#include <stdlib.h>
#include <wctype.h>

#include <cmath>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

std::string Substring(std::string_view s, int index, int count) {
  // index is 1-based. An index below 1 or past the end gives an empty string, and substr clips
  // count, so Substring("abc", 2, 10) gives "bc".
  if (index < 1 || static_cast<std::size_t>(index) > s.size() || count < 0) return {};
  return std::string(
      s.substr(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count)));
}

int Pos(char ch, std::string_view s) {
  const std::size_t at = s.find(ch);
  // 1-based; 0 means the character is absent.
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Trim(std::string_view s) {
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return std::string(s.substr(first, last - first));
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes there are not a
// valid, shortest-form sequence of a scalar value.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // This rejects overlong forms, values above U+10FFFF and surrogates. C0 80 decodes to 0, which
  // is below min 0x80, so it is invalid.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Case mapping comes from the C library's built-in C.UTF-8 locale, independent of the
// locale the process runs in. Should it be missing, ASCII and Cyrillic are mapped here.
char32_t ToUpper(char32_t cp) {
  // The locale is created once, on the first call, and kept for the life of the process.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 != static_cast<locale_t>(nullptr)) {
    const wint_t up = towupper_l(static_cast<wint_t>(cp), utf8);
    return up > 0x10FFFF ? cp : static_cast<char32_t>(up);
  }
  if (cp >= U'a' && cp <= U'z') return cp - 0x20;
  // а–я (U+0430–U+044F) map to А–Я (U+0410–U+042F); U+0450–U+045F map to U+0400–U+040F.
  if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
  if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
  return cp;
}

}  // namespace

// Expects a scalar value no higher than U+10FFFF. Example: U+0416 gives D0 96.
void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string UpperCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(s, i, cp);
    // An invalid byte is copied on its own, and decoding restarts at the next byte, so 8-bit text
    // that is not UTF-8 passes through unchanged.
    if (len == 0) {
      out += s[i++];
      continue;
    }
    EncodeUtf8(ToUpper(cp), out);
    i += len;
  }
  return out;
}

std::int32_t StrToInt(std::string_view s) {
  const auto fail = [&]() -> std::int32_t {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  };
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // Blanks are allowed only before the sign; trailing blanks fail. "", " " and "-" fail at the
  // next check.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return fail();
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return fail();
    value = value * 10 + (s[i] - '0');
    // The limit is 2147483648, so "-2147483648" is accepted. The cap also stops the 64-bit value
    // from overflowing on long digit strings.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return fail();
  }
  if (negative) value = -value;
  // A positive 2147483648 passes the loop and is rejected here.
  if (value > std::numeric_limits<std::int32_t>::max()) return fail();
  return static_cast<std::int32_t>(value);
}

double StrToFloat(std::string_view s) {
  const auto fail = [&]() -> double {
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
  };
  const char separator = FormatSettings().DecimalSeparator;
  std::size_t i = 0;
  std::size_t end = s.size();
  while (i < end && s[i] == ' ') ++i;
  while (end > i && s[end - 1] == ' ') --end;
  // Checked here by hand so that only the plain decimal form passes (no "inf", "nan", hex),
  // then rewritten with "." for from_chars, which is independent of the C locale.
  std::string text;
  std::size_t k = i;
  if (k < end && (s[k] == '+' || s[k] == '-')) {
    if (s[k] == '-') text += '-';
    ++k;
  }
  std::size_t digits = 0;
  bool seenSeparator = false;
  for (; k < end; ++k) {
    if (s[k] >= '0' && s[k] <= '9') {
      text += s[k];
      ++digits;
    } else if (s[k] == separator && !seenSeparator) {
      text += '.';
      seenSeparator = true;
    } else {
      break;
    }
  }
  // Only mantissa digits count, so "." and "-" fail while "5." and ".5" pass. With ',' as the
  // separator, "1,5" becomes "1.5", and a '.' then ends the number and fails.
  if (digits == 0) return fail();
  if (k < end && (s[k] == 'e' || s[k] == 'E')) {
    text += 'e';
    ++k;
    if (k < end && (s[k] == '+' || s[k] == '-')) text += s[k++];
    std::size_t expDigits = 0;
    for (; k < end && s[k] >= '0' && s[k] <= '9'; ++k, ++expDigits) text += s[k];
    if (expDigits == 0) return fail();
  }
  if (k != end) return fail();
  // strtod_l with the C locale: the process locale (set by a toolkit, for example) must not
  // change which separator is accepted.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  const double value = strtod_l(text.c_str(), nullptr, c);
  // Overflow such as "1e400" gives infinity, which is rejected.
  if (!std::isfinite(value)) return fail();
  return value;
}
