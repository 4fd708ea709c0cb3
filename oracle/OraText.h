// Text conversions of the Oracle driver: UTF-8 and UTF-16, carriage returns of
// the end-of-line option, and cutting UTF-8 text to a number of bytes.
#pragma once

#include <cstdint>
#include <string>

namespace oratext {

std::u16string Utf8ToUtf16(const std::string& s);
std::string Utf16ToUtf8(const char16_t* s, std::size_t n);
// The longest prefix of text that fits in room bytes and ends at a character
// boundary: a UTF-8 sequence is never cut in two.
std::int32_t Utf8PrefixLength(const std::string& text, std::size_t room);
// Drops carriage returns before line feeds / puts them back.
std::string RemoveCR(const std::string& s);
std::string AddCR(const std::string& s);

}  // namespace oratext
