/*
 * Turns stored field names into column names by stripping, trimming, cutting and numbering
 * duplicates. A set of upper-case forms makes names that differ only in letter case collide.
 */
#include "loader/FieldNames.h"

#include <set>

#include "platform/Strings.h"

namespace {

constexpr std::size_t kMaxNameCharacters = 30;

// The first count characters of UTF-8 text.
std::string CutCharacters(const std::string& s, std::size_t count) {
  // Only lead bytes are counted, never the 10xxxxxx continuation bytes, so a cut never splits a
  // multi-byte character.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (characters == count) return s.substr(0, i);
      ++characters;
    }
  }
  return s;
}

// The name as the log shows it: control characters as "?".
std::string Shown(const std::string& name) {
  std::string shown;
  for (unsigned char c : name) shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  return shown;
}

}  // namespace

TFieldNames MapFieldNames(const std::vector<std::string>& names) {
  TFieldNames result;
  std::set<std::string> taken;  // upper-case forms of the names given so far
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string clean;
    for (unsigned char c : names[i]) {
      if (c == '"' || c < 0x20 || c == 0x7F) continue;
      clean += static_cast<char>(c);
    }
    clean = CutCharacters(Trim(clean), kMaxNameCharacters);
    if (clean.empty()) clean = "F" + std::to_string(i + 1);
    std::string name = clean;
    for (int n = 2; taken.count(UpperCase(name)) != 0; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      // The name is shortened to leave room for the suffix: a taken 30-character name becomes its
      // first 28 characters plus "_2".
      name = CutCharacters(clean, kMaxNameCharacters - suffix.size()) + suffix;
    }
    taken.insert(UpperCase(name));
    // Only a name that differs from the stored one gets a log line.
    if (name != names[i]) {
      result.LogLines.push_back("Поле " + std::to_string(i + 1) + " \"" + Shown(names[i]) +
                                "\" загружается в столбец \"" + name + "\"");
    }
    result.Names.push_back(std::move(name));
  }
  return result;
}
