#include "loader/TextPlausibility.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

enum class TScript { None, Latin, Cyrillic, Other };

constexpr char32_t kReplacement = U'\uFFFD';

// Letters of Russian text per thousand letters (о, е, а, ... ъ), index by the letter's
// offset from "а".
constexpr std::array<double, 32> kRussian = {
    80.1, 15.9, 45.4, 17.0, 29.8, 84.5, 9.4, 16.5, 73.5, 12.1, 34.9, 44.0, 32.1, 67.0, 109.7, 28.1,
    47.3, 54.7, 62.6, 26.2, 2.6,  9.7,  4.8, 14.4, 7.3,  3.6,  0.4,  19.0, 17.4, 3.2,  6.4,   20.1};

bool IsLatinLetter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  return c >= 0x100 && c <= 0x24F;
}

bool IsCyrillicLetter(char32_t c) {
  return c >= 0x400 && c <= 0x4FF && !(c >= 0x482 && c <= 0x489);
}

bool IsOtherLetter(char32_t c) {
  return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) ||  // Greek
         (c >= 0x5D0 && c <= 0x5EA) ||                              // Hebrew
         (c >= 0x620 && c <= 0x64A) ||                              // Arabic
         (c >= 0xE01 && c <= 0xE30);                                // Thai
}

TScript ScriptOf(char32_t c) {
  if (IsLatinLetter(c)) return TScript::Latin;
  if (IsCyrillicLetter(c)) return TScript::Cyrillic;
  if (IsOtherLetter(c)) return TScript::Other;
  return TScript::None;
}

bool IsUpper(char32_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x17F) return c % 2 == 0;
  if (c >= 0x391 && c <= 0x3AB) return true;
  if (c >= 0x400 && c <= 0x42F) return true;
  if (c >= 0x460 && c <= 0x4FF) return c % 2 == 0;
  return false;
}

bool IsLower(char32_t c) {
  return ScriptOf(c) != TScript::None && !IsUpper(c);
}

char32_t LowerCyrillic(char32_t c) {
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x460 && c <= 0x4FF && c % 2 == 0) return c + 1;
  return c;
}

// The Cyrillic alphabets a small letter belongs to: 1 Russian, 2 Ukrainian, 4 Belarusian.
int Alphabets(char32_t lower) {
  if (lower >= 0x430 && lower <= 0x44F) {
    switch (lower) {
      case 0x44A:  // ъ
        return 1;
      case 0x44B:  // ы э
      case 0x44D:
        return 1 | 4;
      case 0x438:  // и щ
      case 0x449:
        return 1 | 2;
      default:
        return 7;
    }
  }
  switch (lower) {
    case 0x451:  // ё
      return 1 | 4;
    case 0x456:  // і
      return 2 | 4;
    case 0x454:  // є ї ґ
    case 0x457:
    case 0x491:
      return 2;
    case 0x45E:  // ў
      return 4;
    default:
      return 0;
  }
}

// Marks the letters outside the Russian alphabet in Cyrillic words whose letters fit no one
// alphabet ("ЄЁ": a Ukrainian and a Russian letter), as a wrong code page produces them.
std::vector<bool> MixedAlphabetLetters(const std::u32string& text) {
  std::vector<bool> mixed(text.size(), false);
  for (std::size_t i = 0; i < text.size();) {
    if (!IsCyrillicLetter(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    int fits = 7;
    for (; end < text.size() && IsCyrillicLetter(text[end]); ++end) {
      const int a = Alphabets(LowerCyrillic(text[end]));
      if (a != 0) fits &= a;
    }
    if (fits == 0) {
      for (std::size_t k = i; k < end; ++k) {
        mixed[k] = (Alphabets(LowerCyrillic(text[k])) & 1) == 0;
      }
    }
    i = end;
  }
  return mixed;
}

// Characters that do not occur in text that people type: controls, undefined bytes, box
// drawing and block graphics, mathematical operators, private use.
bool IsGraphicOrControl(char32_t c) {
  return c < 0xA0 || c == kReplacement || (c >= 0x2500 && c <= 0x25FF) ||
         (c >= 0x2200 && c <= 0x22FF) || (c >= 0x2310 && c <= 0x2321) ||
         (c >= 0xE000 && c <= 0xF8FF);
}

// How well a Cyrillic letter fits Russian text: the log of its frequency against an even
// spread over the alphabet, plus one for being a letter of the language. Letters of other
// languages written in Cyrillic count as implausible.
double CyrillicWeight(char32_t c, bool& plausible) {
  const char32_t lower = LowerCyrillic(c);
  plausible = true;
  if (lower >= 0x430 && lower <= 0x44F) return 1.0 + std::log(kRussian[lower - 0x430] * 0.033);
  switch (lower) {
    case 0x451:  // ё: rare in running text, frequent in names
      return 0.0;
    case 0x456:  // і ї є ґ ў: Ukrainian and Belarusian
    case 0x457:
    case 0x454:
    case 0x491:
    case 0x45E:
      return -0.5;
    default:
      plausible = false;
      return -2.0;
  }
}

// Accented letters in common use by the languages of Western and Central Europe.
bool IsCommonAccented(char32_t c) {
  static constexpr std::u32string_view kCommon =
      U"àáâãäåæçèéêëìíîïñòóôõöøùúûüýÿßœąćęłńśźżčďěňřšťůžőűăşţ";
  char32_t lower = c;
  if (c >= 0xC0 && c <= 0xDE) lower = c + 0x20;
  if (c >= 0x100 && c <= 0x17F && c % 2 == 0) lower = c + 1;
  if (c == 0x152) lower = 0x153;
  return kCommon.find(lower) != std::u32string_view::npos;
}

bool IsNonAsciiLatin(char32_t c) {
  return c >= 0x80 && IsLatinLetter(c);
}

bool IsNonAsciiSymbol(char32_t c) {
  return c >= 0x80 && ScriptOf(c) == TScript::None;
}

// A character that belongs to a word or sticks to one: a letter, or any character outside
// ASCII but the no-break space.
bool IsWordish(char32_t c) {
  return ScriptOf(c) != TScript::None || (c >= 0x80 && c != 0xA0);
}

void JudgeValue(const std::u32string& text, TPlausibility& p) {
  const std::vector<bool> mixed = MixedAlphabetLetters(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c < 0x80) continue;
    const char32_t prev = i > 0 ? text[i - 1] : 0;
    const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
    ++p.Characters;
    double score = 0;
    bool plausible = true;
    const TScript script = ScriptOf(c);
    if (IsGraphicOrControl(c)) {
      score = -4;
      plausible = false;
    } else if (script == TScript::None) {
      // A symbol or punctuation: fine between words, not inside one or in a cluster of other
      // symbols. A no-break space may stand between words, an apostrophe inside one.
      const bool misplaced = c == 0xA0 ? IsNonAsciiSymbol(prev) || IsNonAsciiSymbol(next)
                                       : c != 0x2019 && IsWordish(prev) && IsWordish(next);
      if (misplaced) {
        score = -3;
        plausible = false;
      }
    } else {
      ++p.Letters;
      if (script == TScript::Cyrillic) {
        score = CyrillicWeight(c, plausible);
        if (mixed[i]) {
          score -= 2;
          plausible = false;
        }
      } else if (script == TScript::Latin) {
        plausible = IsCommonAccented(c);
        score = plausible ? 0.5 : -1.0;
        // Latin languages rarely put three accented letters in a row.
        if (IsNonAsciiLatin(prev) && IsNonAsciiLatin(next)) {
          score = -2;
          plausible = false;
        }
      } else {
        score = -3;
        plausible = false;
      }
      const TScript before = ScriptOf(prev);
      const TScript after = ScriptOf(next);
      if ((before != TScript::None && before != script) ||
          (after != TScript::None && after != script)) {
        score -= 3;  // letters of two scripts in one word
        plausible = false;
      }
      if (IsUpper(c) && IsLower(prev) && before == script) {
        score -= 2;  // a capital after a small letter inside a word
        plausible = false;
      }
      // Words hold no letter four times in a row ("ООО" is a word, "ЙННН" is a frame line of
      // another code page).
      if (i >= 3 && text[i - 1] == c && text[i - 2] == c && text[i - 3] == c) {
        score -= 3;
        plausible = false;
      }
    }
    p.Score += score;
    if (!plausible) ++p.Implausible;
  }
}

}  // namespace

TPlausibility JudgeText(const std::vector<std::string>& values, const TCodePage& page) {
  TPlausibility p;
  if (page.IsSingleByte()) {
    // The character of every byte, undefined bytes marked.
    std::array<char32_t, 256> chars{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string utf8 = page.ToUtf8(std::string_view(&byte, 1));
      const std::u32string decoded = DecodeUtf8(utf8);
      chars[static_cast<std::size_t>(b)] =
          (utf8 == "?" && byte != '?') || decoded.size() != 1 ? kReplacement : decoded[0];
    }
    std::u32string text;
    for (const std::string& value : values) {
      text.clear();
      for (char c : value) text += chars[static_cast<unsigned char>(c)];
      JudgeValue(text, p);
    }
    return p;
  }
  for (const std::string& value : values) {
    const std::u32string text = DecodeUtf8(page.IsUtf8() ? value : page.ToUtf8(value));
    JudgeValue(text, p);
    if (!page.IsUtf8()) continue;
    // Bytes outside ASCII seldom form valid UTF-8 by chance: every character they do form
    // speaks for UTF-8.
    for (char32_t c : text) {
      if (c >= 0x80 && c != kReplacement) p.Score += 1;
    }
  }
  return p;
}
