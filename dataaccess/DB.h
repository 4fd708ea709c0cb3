// The small data-set layer the access components stand on: field types, the
// variant value of parameters and fields, parameter items and their collection,
// field definitions and field objects, and the data set protocol (open, close,
// first, next, end of data, field by name). Driver-specific work is left to
// virtual hooks that the memory data set and the Oracle data sets fill in.
// Not synchronised: a data set and its parameters are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Exceptions.h"

// Field types: the platform's numbering 0..35, extended by the access layer with
// 100..109.
enum TFieldType : std::uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftxBFile = 100,
  ftxLabel = 101,
  ftxTimeStamp = 102,
  ftxIntervalYM = 103,
  ftxIntervalDS = 104,
  ftxTimeStampTZ = 105,
  ftxTimeStampLTZ = 106,
  ftxNumber = 107,
  ftxXML = 108,
  ftxFixedWideChar = 109,
};

// Direction of a parameter item (same numbering as TParamDirection).
enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Raised for an invalid conversion of a class (a parameter's value object).
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};

// An index outside the allowed range.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

// A value of a parameter or a field: empty (never assigned), null, or one of the
// scalar kinds, or an array of values (a PL/SQL table parameter, bounds 1..n).
class TVariant {
 public:
  enum class Kind : std::uint8_t {
    Empty,
    Null,
    Integer,
    Float,
    String,
    DateTime,
    Boolean,
    Bytes,
    Array
  };

  TVariant() = default;
  static TVariant Null();
  static TVariant FromInt(std::int64_t v);
  static TVariant FromFloat(double v);
  static TVariant FromString(std::string v);
  static TVariant FromDateTime(TDateTime v);
  static TVariant FromBool(bool v);
  static TVariant FromBytes(std::string v);
  static TVariant FromArray(std::vector<TVariant> items);

  Kind GetKind() const { return kind_; }
  // Empty or null.
  bool IsNull() const { return kind_ == Kind::Empty || kind_ == Kind::Null; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsNumeric() const {
    return kind_ == Kind::Integer || kind_ == Kind::Float || kind_ == Kind::Boolean;
  }

  // Conversions; raise EConvertError when the value cannot be read so.
  std::int64_t AsInt64() const;
  std::int32_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  // Elements of an array value (1-based bounds as the caller sees them).
  const std::vector<TVariant>& Items() const { return items_; }
  std::vector<TVariant>& Items() { return items_; }

  friend bool operator==(const TVariant& a, const TVariant& b);

 private:
  Kind kind_ = Kind::Empty;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
  std::vector<TVariant> items_;
};

// Text of a floating-point value with the process-wide decimal separator.
std::string FloatToStr(double value);

class TDataSet;
class TParams;

// One parameter item.
class TParam {
 public:
  explicit TParam(TParams* collection = nullptr) : collection_(collection) {}
  virtual ~TParam() = default;
  TParam(const TParam&) = delete;
  TParam& operator=(const TParam&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  virtual void SetDataType(TFieldType value) { dataType_ = value; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType value) { paramType_ = value; }
  virtual int Size() const { return size_; }
  void SetSize(int value) { size_ = value; }
  TParams* Collection() const { return collection_; }

  virtual TVariant AsVariant() const { return value_; }
  virtual void SetAsVariant(const TVariant& value) { value_ = value; }
  virtual bool IsNull() const { return value_.IsNull(); }
  virtual void Clear() { value_ = TVariant(); }

  // Typed access; a setter also gives the parameter the field type of the value.
  std::string AsString() const;
  void SetAsString(const std::string& value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t value);
  double AsFloat() const;
  void SetAsFloat(double value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);

 protected:
  TVariant value_;

 private:
  TParams* collection_;
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  int size_ = 0;
};

// The parameters of a data set or SQL object, in order. Owns its items.
class TParams {
 public:
  explicit TParams(TDataSet* owner = nullptr) : owner_(owner) {}
  virtual ~TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TParam& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  TParam& operator[](int index) const { return Items(index); }
  // Appends a new item made by CreateParam.
  TParam& Add();
  void Clear() { items_.clear(); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  // First item whose name matches ignoring case, or null.
  TParam* FindParam(const std::string& name) const;
  // As FindParam; raises "Parameter '%s' not found" (with the owner's component
  // name and ": " in front when it has one).
  TParam& ParamByName(const std::string& name) const;

  // Collection updates are only counted: the items are plain objects.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }
  TDataSet* Owner() const { return owner_; }
  void SetOwner(TDataSet* owner) { owner_ = owner; }

 protected:
  virtual std::unique_ptr<TParam> CreateParam() { return std::make_unique<TParam>(this); }

 private:
  TDataSet* owner_;
  std::vector<std::unique_ptr<TParam>> items_;
  int updateCount_ = 0;
};

// A field definition, one per exposed column.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  int FieldNo = 0;
  bool Required = false;
  bool Fixed = false;
};

// One field of the open data set; reads the value of the current record.
class TField {
 public:
  TField(TDataSet* dataSet, const TFieldDef& def) : dataSet_(dataSet), def_(def) {}

  const std::string& FieldName() const { return def_.Name; }
  TFieldType DataType() const { return def_.DataType; }
  int FieldNo() const { return def_.FieldNo; }
  int Size() const { return def_.Size; }
  bool Required() const { return def_.Required; }

  bool IsNull() const;
  TVariant AsVariant() const;
  // An integer field gives its value; a float field its value rounded to the
  // nearest integer (halves to even); null gives 0.
  std::int32_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;

 private:
  TDataSet* dataSet_;
  TFieldDef def_;
};

// The data set protocol. Descendants supply the records.
class TDataSet {
 public:
  TDataSet() = default;
  virtual ~TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Component name (used in error messages), may be empty.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool Active() const { return active_; }
  void SetActive(bool value);
  // Opens the data set and positions on the first record.
  void Open();
  void Close();
  void First();
  void Next();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return active_ && !hasRecord_; }
  // Number of the current record (from 1), 0 when there is none.
  int RecNo() const { return recNo_; }

  const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  // Field whose name matches ignoring case, or null.
  TField* FindField(const std::string& name) const;
  // As FindField; raises "Field '%s' not found" (component-name prefix as for
  // parameters).
  TField& FieldByName(const std::string& name) const;

  // Value of a field in the current record; null when there is no record.
  virtual TVariant GetFieldValue(const TField& field) const = 0;

 protected:
  // Opens the cursor and fills fieldDefs_.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Moves to the first record; false when there is none.
  virtual bool InternalFirst() = 0;
  // Moves to the next record; false at the end of data.
  virtual bool InternalNext() = 0;
  // Called after close (also when open failed part-way).
  virtual void AfterCloseCleanup() {}

  std::vector<TFieldDef>& MutableFieldDefs() { return fieldDefs_; }
  // Prefix of component messages: the name and ": ", or nothing.
  std::string MessagePrefix() const { return name_.empty() ? std::string() : name_ + ": "; }

 private:
  void CreateFields();

  std::string name_;
  bool active_ = false;
  bool eof_ = true;
  bool bof_ = true;
  bool hasRecord_ = false;
  int recNo_ = 0;
  std::vector<TFieldDef> fieldDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
};

// Case-insensitive comparison of names (ASCII and the letters UpperCase knows).
bool SameText(const std::string& a, const std::string& b);

// "Format" with one %s or %d argument, as the component texts use it.
std::string FormatText(const std::string& pattern, const std::string& argument);
