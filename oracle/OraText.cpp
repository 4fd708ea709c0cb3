/*
 * Converts text between UTF-8 and host-order UTF-16, cuts UTF-8 to a byte budget at a character
 * boundary, and removes or restores carriage returns; each function returns a new string.
 */
#include "oracle/OraText.h"

#include "platform/Strings.h"

namespace oratext {

// UTF-8 to UTF-16 (host order) and back, for the wide string kinds.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      // A byte that cannot start a sequence becomes U+FFFD and consumes only itself.
      cp = 0xFFFD;
      extra = 0;
    }
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      // A missing or non-continuation byte gives U+FFFD; the break skips ++i, so that byte is read
      // again as a new start.
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        cp = 0xFFFD;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    // Above the BMP a surrogate pair is written: U+1F600 gives 0xF600, so 0xD800+0x3D = 0xD83D and
    // 0xDC00+0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = s[i];
    // Only a high surrogate directly followed by a low one is combined; any other unit goes to
    // EncodeUtf8 alone.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

// The longest prefix of text that fits in room bytes and ends at a character
// boundary: a UTF-8 sequence is never cut in two.
std::int32_t Utf8PrefixLength(const std::string& text, std::size_t room) {
  if (text.size() <= room) return static_cast<std::int32_t>(text.size());
  // Backs up from the first byte past room over continuation bytes: for "aé" (61 C3 A9) and room
  // 2, text[2] is a continuation, so n becomes 1.
  std::size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return static_cast<std::int32_t>(n);
}

std::string RemoveCR(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

std::string AddCR(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A line feed already preceded by a carriage return is kept as it is, so applying AddCR twice
    // adds nothing.
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
    out += s[i];
  }
  return out;
}

}  // namespace oratext
