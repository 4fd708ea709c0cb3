// Text helpers for the 8-bit strings of the program. On this platform 8-bit text is UTF-8;
// positions and counts are byte positions, which keeps cutting at ASCII delimiters exact and
// lets raw DBF bytes in other code pages pass through unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The bytes of s from position index on (counted from 1), at most count of them; the empty
// string whenever index < 1, index > the length of s or count < 0.
std::string Substring(std::string_view s, int index, int count);

// 1-based position of the first occurrence of ch in s, 0 when absent.
int Pos(char ch, std::string_view s);

// s without leading and trailing characters whose codes are up to the blank (0x00-0x20).
std::string Trim(std::string_view s);

// Upper case of UTF-8 text: ASCII and the other letters that have an upper-case form
// (Cyrillic included). Bytes that are not valid UTF-8 pass through unchanged.
std::string UpperCase(std::string_view s);

// Appends the UTF-8 form of one code point.
void EncodeUtf8(char32_t cp, std::string& out);

// Decimal integer: optional blanks, optional sign, digits, nothing after them; the value
// must fit 32 bits. Raises EConvertError "'<s>' is not a valid integer value" otherwise.
std::int32_t StrToInt(std::string_view s);

// Decimal number with the process-wide decimal separator: optional blanks, optional sign,
// digits with at most one separator, optional exponent, optional trailing blanks; finite
// values only. Raises EConvertError "'<s>' is not a valid floating point value" otherwise.
double StrToFloat(std::string_view s);
