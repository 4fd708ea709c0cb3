// Conversion of 8-bit DBF text to the program's UTF-8: CP866 (the DOS/OEM code page, the
// "DOS" choice) and CP1251 (the Windows code page, the "WIN" choice). Converters come from
// the C library's iconv and are kept per thread, so conversions may run on several threads.
#pragma once

#include <string>
#include <string_view>

enum class TCodePage { Cp866, Cp1251 };

// The text converted to UTF-8. Every byte converts to one character; a byte the code page
// leaves undefined (0x98 in CP1251) becomes "?". Zero bytes are kept. Raises Exception when
// the C library offers no converter for the code page.
std::string ToUtf8(std::string_view text, TCodePage codePage);

// Counterpart of the OEM-to-ANSI conversion: the text up to its first zero byte, taken as
// CP866 and converted to UTF-8.
std::string OemToChar(const char* text);
