/*
 * Implements TIniFile by reading the whole file into a list of lines on every call. ReadString
 * scans for the section's header lines and returns the first matching key inside them. WriteString
 * edits the line list, either replacing the key, inserting it after the section's last non-blank
 * line, or appending a new section, and then writes all lines back with LF endings. SectionName
 * and KeyValue trim each line, and SameName ignores the case of ASCII letters only.
 */
#include "platform/IniFiles.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/Strings.h"

namespace {

// The deleter closes the file when the pointer goes out of scope, so every early return closes it.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads the file as lines without their line ends; false when it cannot be opened or read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, int& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = errno;
    return false;
  }
  std::string content;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) content.append(chunk, got);
  if (std::ferror(file.get())) {
    error = EIO;
    return false;
  }
  // Lines are split at LF and a trailing CR is dropped, so CRLF and LF files both parse. A final
  // line end adds no empty line, and an empty file gives no lines.
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// The section name of a "[Name]" line; false for any other line.
bool SectionName(const std::string& line, std::string& name) {
  const std::string trimmed = Trim(line);
  // "[]" is accepted and gives an empty name.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  name = Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2));
  return true;
}

// The key and value of a "Key=Value" line; false for comments and lines without "=".
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
  const std::string trimmed = Trim(line);
  // Only lines that begin with ';' after trimming are comments.
  if (trimmed.empty() || trimmed.front() == ';') return false;
  // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
  const std::size_t eq = trimmed.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(std::string_view(trimmed).substr(0, eq));
  value = Trim(std::string_view(trimmed).substr(eq + 1));
  return true;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  std::vector<std::string> lines;
  int error = 0;
  if (!ReadLines(fileName_, lines, error)) return defaultValue;
  bool inSection = false;
  for (const std::string& line : lines) {
    std::string name, key, value;
    if (SectionName(line, name)) {
      // Every header resets inSection, so a section name that appears twice is searched in both
      // places and the first match wins.
      inSection = SameName(name, section);
    } else if (inSection && KeyValue(line, key, value) && SameName(key, ident)) {
      return value;
    }
  }
  return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  const auto fail = [&] { throw EIniFileException("Unable to write to " + fileName_); };
  std::vector<std::string> lines;
  int error = 0;
  // A file that exists but cannot be read is not overwritten: its other keys would be lost.
  if (!ReadLines(fileName_, lines, error) && error != ENOENT) fail();

  const std::string entry = ident + "=" + value;
  bool inSection = false;
  bool sectionFound = false;
  std::size_t insertAt = lines.size();  // behind the last non-blank line of the section
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string name, key, old;
    if (SectionName(lines[i], name)) {
      // The next header ends the search, so a later repeat of the same section is never edited; a
      // missing key goes into the first occurrence.
      if (inSection) break;
      inSection = SameName(name, section);
      if (inSection) {
        sectionFound = true;
        insertAt = i + 1;
      }
    } else if (inSection) {
      if (KeyValue(lines[i], key, old) && SameName(key, ident)) {
        lines[i] = entry;
        done = true;
      } else if (!Trim(lines[i]).empty()) {
        // Blank lines do not move insertAt, so a new key goes before the blank lines that separate
        // the section from the next one.
        insertAt = i + 1;
      }
    }
  }
  if (!done) {
    if (sectionFound) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
      // A blank line is put before a new section unless the file already ends with one.
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  std::string content;
  // Each line gets an LF, so a CRLF file is written back with LF endings only.
  for (const std::string& line : lines) content += line + "\n";
  FilePtr file(std::fopen(fileName_.c_str(), "wb"));
  if (!file) fail();
  if (std::fwrite(content.data(), 1, content.size(), file.get()) != content.size()) fail();
  // Releasing first keeps the deleter from closing the file a second time, and lets a failed
  // fclose, whose buffered data may not have reached the file, be reported.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) fail();
}
