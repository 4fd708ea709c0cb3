/*
 * Implements the component-level values and data sets. TVariant is a tagged value converted on
 * demand between integer, float, date, text and bytes. The TParam setters fix the data type before
 * they store a variant. TField reads its value from its data set on every access. TDataSet's Open,
 * Close, First and Next drive the virtual Internal steps and keep the eof, bof and record-number
 * state. Name lookups of params and fields go through SameText.
 */
#include "dataaccess/DB.h"

#include <cmath>
#include <cstdio>

#include "platform/FormatSettings.h"
#include "platform/Strings.h"

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

bool SameText(const std::string& a, const std::string& b) {
  // Quick path: strings of equal length whose bytes are all below 0x80 are compared with toupper.
  // When that check does not find them equal, both strings are compared through UpperCase.
  if (a.size() == b.size()) {
    bool same = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x < 0x80 && y < 0x80)
        same = std::toupper(x) == std::toupper(y);
      else
        same = false;
    }
    if (same) return true;
  }
  return UpperCase(a) == UpperCase(b);
}

// Only %s and %d are replaced, each with the same argument; e.g. "Parameter '%s' not found" with
// ID gives "Parameter 'ID' not found". Other % sequences and a trailing % are copied as they are.
std::string FormatText(const std::string& pattern, const std::string& argument) {
  std::string result;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      result += argument;
      ++i;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

// %.15g keeps at most 15 significant digits and may use exponent form; e.g. 0.1 gives "0.1" and
// 1e20 gives "1e+20". Every dot then becomes the locale's decimal separator.
std::string FloatToStr(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text = buffer;
  const char separator = FormatSettings().DecimalSeparator;
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

namespace {

// A date with an optional time of day after a blank ("hh:nn[:ss]").
TDateTime StrToDateTime(const std::string& text) {
  // The time part splits on TimeSeparator; e.g. with ':', "13:45" gives 13, 45 and 0 seconds. A
  // single part such as "13" leaves count at 1 and is refused.
  std::string s = Trim(text);
  std::size_t blank = s.find(' ');
  TDateTime date = StrToDate(s.substr(0, blank));
  if (blank == std::string::npos) return date;
  std::string time = Trim(s.substr(blank + 1));
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t start = 0;
  while (count < 3) {
    std::size_t colon = time.find(FormatSettings().TimeSeparator, start);
    parts[count++] = StrToInt(time.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (count < 2) throw EConvertError("'" + text + "' is not a valid date and time");
  TDateTime t = EncodeTime(parts[0], parts[1], parts[2], 0);
  // The time moves away from zero together with the date; e.g. date -1 with 6:00 (0.25) gives
  // -1.25.
  return date < 0 ? date - t : date + t;
}

}  // namespace

// ---------------------------------------------------------------------------
// TVariant
// ---------------------------------------------------------------------------

TVariant TVariant::Null() {
  // Null is a different kind from the default Empty. Both convert to 0 or empty text, but == does
  // not match them with each other.
  TVariant v;
  v.kind_ = Kind::Null;
  return v;
}

TVariant TVariant::FromInt(std::int64_t value) {
  TVariant v;
  v.kind_ = Kind::Integer;
  v.int_ = value;
  return v;
}

TVariant TVariant::FromFloat(double value) {
  TVariant v;
  v.kind_ = Kind::Float;
  v.float_ = value;
  return v;
}

TVariant TVariant::FromString(std::string value) {
  TVariant v;
  v.kind_ = Kind::String;
  v.text_ = std::move(value);
  return v;
}

// A date is kept in float_ but as its own kind, so AsString prints it as a date and == does not
// match it with a Float of the same value.
TVariant TVariant::FromDateTime(TDateTime value) {
  TVariant v;
  v.kind_ = Kind::DateTime;
  v.float_ = value;
  return v;
}

TVariant TVariant::FromBool(bool value) {
  TVariant v;
  v.kind_ = Kind::Boolean;
  v.int_ = value ? 1 : 0;
  return v;
}

TVariant TVariant::FromBytes(std::string value) {
  TVariant v;
  v.kind_ = Kind::Bytes;
  v.text_ = std::move(value);
  return v;
}

TVariant TVariant::FromArray(std::vector<TVariant> items) {
  TVariant v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

// Floats and dates round with nearbyint under the current rounding mode; e.g. 2.5 gives 2 under
// the default ties-to-even. Values that are not finite or above about 9.2e18 throw, and so do
// Bytes and Array.
std::int64_t TVariant::AsInt64() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return 0;
    case Kind::Integer:
    case Kind::Boolean:
      return int_;
    case Kind::Float:
    case Kind::DateTime:
      if (!std::isfinite(float_) || std::fabs(float_) > 9.2e18)
        throw EConvertError("Invalid variant type conversion");
      return static_cast<std::int64_t>(std::nearbyint(float_));
    case Kind::String:
      return StrToInt(text_);
    default:
      throw EConvertError("Invalid variant type conversion");
  }
}

// Narrows through AsInt64, so 3000000000 throws instead of wrapping.
std::int32_t TVariant::AsInteger() const {
  std::int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("Invalid variant type conversion");
  return static_cast<std::int32_t>(v);
}

double TVariant::AsFloat() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return 0;
    case Kind::Integer:
    case Kind::Boolean:
      return static_cast<double>(int_);
    case Kind::Float:
    case Kind::DateTime:
      return float_;
    case Kind::String:
      return StrToFloat(text_);
    default:
      throw EConvertError("Invalid variant type conversion");
  }
}

// A date with no fractional part prints through DateToStr alone; any time of day switches to
// DateTimeToStr.
std::string TVariant::AsString() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return {};
    case Kind::Integer:
      return std::to_string(int_);
    case Kind::Boolean:
      return int_ ? "True" : "False";
    case Kind::Float:
      return FloatToStr(float_);
    case Kind::DateTime: {
      double whole = 0;
      return std::modf(float_, &whole) == 0 ? DateToStr(float_) : DateTimeToStr(float_);
    }
    case Kind::String:
    case Kind::Bytes:
      return text_;
    default:
      throw EConvertError("Invalid variant type conversion");
  }
}

// Only String text is parsed as a date. Other kinds go through AsFloat, so Empty and Null give
// date 0.
TDateTime TVariant::AsDateTime() const {
  switch (kind_) {
    case Kind::String:
      return StrToDateTime(text_);
    case Kind::Bytes:
    case Kind::Array:
      throw EConvertError("Invalid variant type conversion");
    default:
      return AsFloat();
  }
}

// Text matches True or False in any case; any other text goes through StrToInt and is true when it
// is not zero. Other kinds are true when AsFloat is not zero.
bool TVariant::AsBoolean() const {
  switch (kind_) {
    case Kind::String:
      if (SameText(text_, "True")) return true;
      if (SameText(text_, "False")) return false;
      return StrToInt(text_) != 0;
    default:
      return AsFloat() != 0;
  }
}

// Kinds must match exactly: FromInt(1) equals neither FromBool(true) nor FromFloat(1.0).
bool operator==(const TVariant& a, const TVariant& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case TVariant::Kind::Empty:
    case TVariant::Kind::Null:
      return true;
    case TVariant::Kind::Integer:
    case TVariant::Kind::Boolean:
      return a.int_ == b.int_;
    case TVariant::Kind::Float:
    case TVariant::Kind::DateTime:
      return a.float_ == b.float_;
    case TVariant::Kind::String:
    case TVariant::Kind::Bytes:
      return a.text_ == b.text_;
    case TVariant::Kind::Array:
      return a.items_ == b.items_;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TParam, TParams
// ---------------------------------------------------------------------------

std::string TParam::AsString() const {
  return AsVariant().AsString();
}

// A param that is already fixed char, wide string or memo keeps its type; any other type becomes
// ftString.
void TParam::SetAsString(const std::string& value) {
  if (DataType() != ftFixedChar && DataType() != ftWideString && DataType() != ftMemo)
    SetDataType(ftString);
  SetAsVariant(TVariant::FromString(value));
}

std::int32_t TParam::AsInteger() const {
  return AsVariant().AsInteger();
}

// Each typed setter sets the data type first, so the param takes the type of the last setter used.
void TParam::SetAsInteger(std::int32_t value) {
  SetDataType(ftInteger);
  SetAsVariant(TVariant::FromInt(value));
}

double TParam::AsFloat() const {
  return AsVariant().AsFloat();
}

void TParam::SetAsFloat(double value) {
  SetDataType(ftFloat);
  SetAsVariant(TVariant::FromFloat(value));
}

TDateTime TParam::AsDateTime() const {
  return AsVariant().AsDateTime();
}

void TParam::SetAsDateTime(TDateTime value) {
  SetDataType(ftDateTime);
  SetAsVariant(TVariant::FromDateTime(value));
}

bool TParam::AsBoolean() const {
  return AsVariant().AsBoolean();
}

void TParam::SetAsBoolean(bool value) {
  SetDataType(ftBoolean);
  SetAsVariant(TVariant::FromBool(value));
}

TParam& TParams::Add() {
  items_.push_back(CreateParam());
  return *items_.back();
}

TParam* TParams::FindParam(const std::string& name) const {
  for (const auto& item : items_)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

// When the owner has a name, it prefixes the message; e.g. "Query1: Parameter 'ID' not found".
TParam& TParams::ParamByName(const std::string& name) const {
  if (TParam* param = FindParam(name)) return *param;
  std::string prefix;
  if (owner_ != nullptr && !owner_->Name().empty()) prefix = owner_->Name() + ": ";
  throw EDatabaseError(prefix + FormatText("Parameter '%s' not found", name));
}

// ---------------------------------------------------------------------------
// TField
// ---------------------------------------------------------------------------

TVariant TField::AsVariant() const {
  // Nothing is cached: every As call asks the data set again, so the value follows the current
  // record.
  return dataSet_->GetFieldValue(*this);
}

bool TField::IsNull() const {
  return AsVariant().IsNull();
}

// Null reads as 0. The decimal text of an exact number is read as a float and then rounded as a
// float would be; e.g. "12.7" gives 13.
std::int32_t TField::AsInteger() const {
  TVariant v = AsVariant();
  if (v.IsNull()) return 0;
  // An exact number comes as its decimal text and reads as a float field does.
  if (def_.DataType == ftxNumber && v.GetKind() == TVariant::Kind::String)
    return TVariant::FromFloat(v.AsFloat()).AsInteger();
  return v.AsInteger();
}

double TField::AsFloat() const {
  return AsVariant().AsFloat();
}

std::string TField::AsString() const {
  return AsVariant().AsString();
}

TDateTime TField::AsDateTime() const {
  TVariant v = AsVariant();
  return v.IsNull() ? 0 : v.AsDateTime();
}

// ---------------------------------------------------------------------------
// TDataSet
// ---------------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

// Fields are created before active_ is set, and First runs after it, because First does nothing
// while inactive. On any failure the state is reset and InternalClose is tried with its own error
// swallowed. Cleanup then runs and the first exception is rethrown.
void TDataSet::Open() {
  if (active_) return;
  try {
    InternalOpen();
    CreateFields();
    active_ = true;
    First();
  } catch (...) {
    active_ = false;
    fields_.clear();
    fieldDefs_.clear();
    try {
      InternalClose();
    } catch (...) {
    }
    AfterCloseCleanup();
    throw;
  }
}

// The state is cleared before InternalClose, so the data set already counts as closed when
// InternalClose throws; AfterCloseCleanup then does not run.
void TDataSet::Close() {
  if (!active_) return;
  active_ = false;
  eof_ = bof_ = true;
  hasRecord_ = false;
  recNo_ = 0;
  fields_.clear();
  fieldDefs_.clear();
  InternalClose();
  AfterCloseCleanup();
}

// On an empty set, eof is true and recNo is 0; otherwise recNo starts at 1.
void TDataSet::First() {
  if (!active_) return;
  hasRecord_ = InternalFirst();
  eof_ = !hasRecord_;
  bof_ = true;
  recNo_ = hasRecord_ ? 1 : 0;
}

// Past the last record, Next sets eof and leaves recNo alone; e.g. with three records, the third
// Next sets eof with recNo still 3.
void TDataSet::Next() {
  if (!active_ || eof_) return;
  if (InternalNext()) {
    ++recNo_;
    bof_ = false;
  } else {
    eof_ = true;
  }
}

// Creates one field per def, in def order; each field points back to this data set.
void TDataSet::CreateFields() {
  fields_.clear();
  for (const TFieldDef& def : fieldDefs_) fields_.push_back(std::make_unique<TField>(this, def));
}

TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& field : fields_)
    if (SameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  if (TField* field = FindField(name)) return *field;
  throw EDatabaseError(MessagePrefix() + FormatText("Field '%s' not found", name));
}
