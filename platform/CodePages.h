// Code pages of 8-bit DBF text and their conversion to the program's UTF-8.
//
// A code page is found by name through the C library's iconv ("CP866", "windows-1251",
// "KOI8-R", "ISO-8859-5", ...), also by the names DBF companions use ("866", "ANSI 1251",
// "OEM 866", "UTF8", "65001"). A single-byte code page is converted through a 256-entry
// table that is built once from iconv, so converting a value makes no iconv call; UTF-8 is
// passed through after validation; any other page (multi-byte, stateful) goes through iconv
// for each text. Code page objects are cheap to copy and may be used on several threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TCodePage {
 public:
  // The code page of that name. Raises Exception when no converter for it exists.
  static TCodePage ByName(std::string_view name);
  // The code page of that name, or nothing when no converter for it exists.
  static std::optional<TCodePage> Find(std::string_view name);

  // The DOS (OEM) code page of Russian text, the "DOS" choice.
  static TCodePage Cp866();
  // The Windows code page of Russian text, the "WIN" choice.
  static TCodePage Cp1251();
  static TCodePage Utf8();

  // The canonical name: "CP866", "CP1251", "UTF-8", "KOI8-R", "ISO-8859-1", ...
  const std::string& Name() const;
  bool IsUtf8() const;
  // Every byte is one character, converted through the table.
  bool IsSingleByte() const;

  // The text converted to UTF-8. In a single-byte page every byte gives one character and a
  // byte the page leaves undefined (0x98 in CP1251) gives "?"; in UTF-8 and other pages each
  // byte of an invalid sequence gives "?". Zero bytes are kept.
  std::string ToUtf8(std::string_view text) const;
  // The same, appended to out.
  void AppendUtf8(std::string_view text, std::string& out) const;

  // Two objects of the same code page compare equal, whatever name found them.
  bool operator==(const TCodePage& other) const { return impl_ == other.impl_; }

  class Impl;

 private:
  explicit TCodePage(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// The characters of a UTF-8 text; each byte that starts no valid sequence gives U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Counterpart of the OEM-to-ANSI conversion: the text up to its first zero byte, taken as
// CP866 and converted to UTF-8.
std::string OemToChar(const char* text);
