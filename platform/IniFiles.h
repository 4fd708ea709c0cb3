// TIniFile: reads and writes keys of an INI file ("[Section]" lines followed by "Key=Value"
// lines). Section and key names compare without regard to ASCII letter case; values are read
// with surrounding blanks removed. Every call reads the file afresh and every write rewrites
// it, so there is nothing to flush. Not synchronised.
#pragma once

#include <string>

#include "platform/Exceptions.h"

// The file could not be written; the message is "Unable to write to <path>".
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  // The value of the key; defaultValue when the file, the section or the key is missing or
  // the file cannot be read.
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) const;
  // Sets the key, adding the section and the key when missing and keeping every other line.
  // Raises EIniFileException when the file cannot be written.
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);

 private:
  std::string fileName_;
};
