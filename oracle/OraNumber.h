// TOraNumber: an Oracle NUMBER held exactly in its 22-byte OCINumber form
// (length byte, exponent byte, base-100 mantissa), and the conversions between
// that form and plain decimal text. The bytes are built and read here, without
// OCI calls, so the exact road behaves the same against any client library.
#pragma once

#include <string>
#include <string_view>

#include "oracle/OraCall.h"

// The 22 bytes of a NUMBER with an indicator: the value of a dkNumber field or
// parameter.
class TOraNumber {
 public:
  TOraNumber() = default;
  explicit TOraNumber(const OCINumber& number) : number_(number), null_(false) {}

  bool IsNull() const { return null_; }
  void SetNull() { null_ = true; }
  const OCINumber& Number() const { return number_; }

  // Plain decimal text: optional '-', digits, optional '.' and digits, at most
  // 38 significant digits. Raises EConvertError for anything else.
  void SetAsString(std::string_view decimalText);
  // The exact value as plain decimal text ("-12.5", "0.25", "100"), never in
  // exponent form; empty when null.
  std::string AsString() const;
  double AsFloat() const;

 private:
  OCINumber number_{};
  bool null_ = true;
};

// Builds the OCINumber of plain decimal text (see TOraNumber::SetAsString);
// false when the text is not such a number or needs more than 38 digits.
bool DecimalToOraNumber(std::string_view decimalText, OCINumber& out);
// Plain decimal text of an OCINumber; false when the bytes are not a NUMBER.
bool OraNumberToDecimal(const OCINumber& number, std::string& out);
