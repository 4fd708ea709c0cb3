// Codecs of Oracle's external data formats: the NUMBER / VARNUM bytes (also the
// content of OCINumber), the 7-byte DATE, OCIDate, and the conversions between
// client buffers of every supported external type and server values.
#pragma once

#include <string>
#include <string_view>

#include "ociemu/oci/Internal.h"
#include "ociemu/server/Number.h"

namespace ociemu {
struct Nls;
}

namespace ociemu::oci {

// A decimal number: value = 0.d1d2d3... x 10^exp10 (the engine's exact digits).
using Decimal = ociemu::DecimalDigits;

// Parses "[+-]digits[.digits][E[+-]digits]" with `decimalChar`; false on bad text.
bool ParseDecimal(std::string_view text, char decimalChar, Decimal& out);
// TO_CHAR form without a format: "100", ".5", "-12.25", "1.0E+40" when long.
std::string DecimalToText(const Decimal& d, char decimalChar = '.');
Decimal DecimalFromInt(std::int64_t v);
Decimal DecimalFromUnsigned(std::uint64_t v);
Decimal DecimalFromDouble(double v);  // 15 significant digits, as OCI does
double DecimalToDouble(const Decimal& d);
int CompareDecimal(const Decimal& a, const Decimal& b);

// NUMBER bytes (exponent and mantissa, no length byte): returns the byte count
// (1..21). Rounds to 40 digits; throws ORA-01426 when the value is too large.
int EncodeNumber(const Decimal& d, ub1* out);
// Decodes NUMBER bytes; throws ORA-22060 on malformed input.
Decimal DecodeNumber(const ub1* bytes, int len);
void ToOCINumber(const Decimal& d, OCINumber* n);
// ToOCINumber(DecimalFromDouble(v)) and ToOCINumber of an integer, without the
// decimal text when the value is short.
void DoubleToOCINumber(double v, OCINumber* n);
void IntToOCINumber(bool negative, std::uint64_t magnitude, OCINumber* n);
Decimal FromOCINumber(const OCINumber* n);

// Value <-> number.
Decimal DecimalOfValue(const Value& v);  // Integer, Real or numeric Text
Value ValueOfDecimal(const Decimal& d);  // Integer when integral and in range
// ValueOfDecimal(FromOCINumber(n)) without the decimal text for short numbers.
Value ValueOfOCINumber(const OCINumber* n);

// Calendar check of an Oracle DATE (years -4712..9999 without 0, Julian
// calendar before 1582-10-15); throws ORA-01841/01843/01847/01850/01851/01852.
void CheckDateTime(const DateTime& d);
void EncodeDate7(const DateTime& d, ub1* out);
DateTime DecodeDate7(const ub1* in);  // checked
void ToOCIDate(const DateTime& d, OCIDate* out);
DateTime FromOCIDate(const OCIDate* in);  // checked

// Text forms used when a value is converted to or from a character buffer.
std::string ValueToText(const Value& v);
std::string DateToText(const DateTime& d);  // DD-MON-RR HH24:MI:SS trimmed as Oracle's default

// A client input buffer element described by external type and length.
struct InBuffer {
  const void* p;
  sb4 size;     // value_sz
  ub4 len;      // actual length (alenp or size)
  bool hasLen;  // the caller gave an actual length
};
// Client buffer -> value; throws for unsupported types or malformed data.
// Character types in character set OCI_UTF16ID (set on the bind or define)
// hold UTF-16 in host byte order; the engine's text is UTF-8.
Value ReadExternal(ub2 dty, const InBuffer& in, ub2 charsetId = 0);

// Result of writing a value into an output buffer.
struct OutResult {
  ub4 length = 0;      // bytes stored (for rlen/alen)
  ub4 fullLength = 0;  // bytes of the whole value before truncation
  bool truncated = false;
};
// Value -> client buffer of `size` bytes; throws ORA-01455/01722/03115 ...
// With the session's NLS settings, numbers and dates become text (and text
// becomes numbers and dates) as the server's implicit conversions do.
OutResult WriteExternal(ub2 dty, const Value& v, void* p, sb4 size, const Nls* nls = nullptr,
                        ub2 charsetId = 0);

std::string Utf8ToUtf16(std::string_view s);  // host byte order
std::string Utf16ToUtf8(std::string_view s);

}  // namespace ociemu::oci
