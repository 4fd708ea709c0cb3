// TOraParamDesc: a parameter description and the memory OCI binds.
#include <algorithm>
#include <cstring>

#include "oracle/OraClasses.h"
#include "oracle/OraText.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"

using namespace oci;
using namespace oratext;

namespace {

// The kinds for which AllocBuffer never allocates the flat value buffer, whatever size_ holds at
// that moment.
bool IsObjectKind(std::uint16_t dataType) {
  switch (dataType) {
    case dkBlob:
    case dkMemo:
    case dkObject:
    case dkReference:
    case dkArray:
    case dkTable:
    case dkCursor:
    case dkOraBlob:
    case dkOraClob:
    case dkBFile:
    case dkCFile:
    case dkTimeStamp:
    case dkTimeStampTZ:
    case dkTimeStampLTZ:
    case dkIntervalYM:
    case dkIntervalDS:
    case dkNumber:
    case dkXML:
      return true;
    default:
      return false;
  }
}

// Thrown for an element index outside the description.
[[noreturn]] void RaiseIndexError() {
  throw ERangeError("Index of array is not range");
}

}  // namespace

// ---------------------------------------------------------------------------
// TOraParamDesc
// ---------------------------------------------------------------------------

TOraParamDesc::TOraParamDesc() = default;

// Gives back the one count that SetObject took on the held object.
TOraParamDesc::~TOraParamDesc() {
  if (object_) object_->Release();
}

// Drops the element buffer and any per-element indicator array. It points indicator_ back at
// ownIndicator_ so that it never refers to freed cells, which also forgets a pointer given to
// SetIndicatorPtr. size_ and length_ are kept for the AllocBuffer that follows.
void TOraParamDesc::FreeBuffer() {
  value_.reset();
  indicators_.reset();
  indicator_ = &ownIndicator_;
  hasObjectValue_ = false;
  valueLength_ = 0;
}

// Fixes the element size from the kind: 4 for integers and booleans (stored as int32), 8 for a
// double and 7 for the DATE bytes. Text and byte kinds keep the size_ set by SetSize, and every
// other kind gets 0 and so no buffer. For example, dkString after SetSize(10) and SetLength(3)
// gets a zeroed 11 * 3 = 33-byte buffer.
void TOraParamDesc::AllocBuffer() {
  switch (dataType_) {
    case dkInteger:
    case dkBoolean:
      size_ = 4;
      break;
    case dkFloat:
      size_ = 8;
      break;
    case dkDateTime:
      size_ = 7;
      break;
    case dkUnknown:
      size_ = 1;
      break;
    case dkString:
    case dkFixedChar:
    case dkWideString:
    case dkFixedWideChar:
    case dkBytes:
    case dkVarBytes:
      break;
    default:
      size_ = 0;
      break;
  }
  // The single indicator starts out NULL, so a fresh description reads as NULL.
  ownIndicator_ = -1;
  if (size_ > 0 && !IsObjectKind(dataType_)) {
    value_.reset(
        new std::byte[static_cast<std::size_t>(size_) * static_cast<std::size_t>(length_)]());
  }
  // Two or more elements get their own indicator array with every cell NULL; a single value uses
  // ownIndicator_.
  if (length_ >= 2) {
    indicators_.reset(new sb2[static_cast<std::size_t>(length_)]);
    std::fill_n(indicators_.get(), length_, sb2{-1});
    indicator_ = indicators_.get();
  } else {
    indicator_ = &ownIndicator_;
  }
}

// Any call reallocates, so every element is back to NULL afterwards, even when the kind is
// unchanged.
void TOraParamDesc::SetDataType(std::uint16_t value) {
  FreeBuffer();
  dataType_ = value;
  AllocBuffer();
}

// value counts characters or bytes, and the stored size adds room: one byte for the text
// terminator, two for a UTF-16 terminator, or two for the ub2 length prefix of bytes. For example,
// SetSize(0) on a string gives 2, and SetSize(6) on a wide string gives 8. Other kinds ignore the
// call, and an unchanged size keeps the stored values.
void TOraParamDesc::SetSize(std::int32_t value) {
  std::int32_t size;
  switch (dataType_) {
    case dkString:
    case dkFixedChar:
      size = value < 1 ? 2 : value + 1;
      break;
    case dkWideString:
    case dkFixedWideChar:
      size = value < 2 ? 4 : value + 2;
      break;
    case dkBytes:
    case dkVarBytes:
      size = value + 2;
      break;
    default:
      return;
  }
  if (size == size_) return;
  FreeBuffer();
  size_ = size;
  AllocBuffer();
}

// The element count is at least 1, so 0 or a negative value means one element. A change
// reallocates and loses every value.
void TOraParamDesc::SetLength(std::int32_t value) {
  if (value < 1) value = 1;
  if (value == length_) return;
  FreeBuffer();
  length_ = value;
  AllocBuffer();
}

// AddRef runs before Release, so setting the object already held never lets its count reach zero
// in between. The flat buffer is dropped either way.
void TOraParamDesc::SetObject(TSharedObject* value) {
  FreeBuffer();
  if (value) value->AddRef();
  if (object_) object_->Release();
  object_ = value;
  hasObjectValue_ = value != nullptr;
}

// Null restores the description's own storage: the per-element array if there is one, else
// ownIndicator_. The Item methods index the given cells up to length_.
void TOraParamDesc::SetIndicatorPtr(sb2* value) {
  indicator_ = value ? value : (indicators_ ? indicators_.get() : &ownIndicator_);
}

// Element indices are 1-based, from 1 to length_.
void TOraParamDesc::CheckIndex(int index) const {
  if (index < 1 || index > length_) RaiseIndexError();
}

// Checks nothing. Element 3 of an 11-byte kind starts at byte (3-1) * 11 = 22.
std::byte* TOraParamDesc::Element(int index) const {
  return value_.get() + static_cast<std::size_t>(index - 1) * static_cast<std::size_t>(size_);
}

// Looks only at the first element's indicator.
bool TOraParamDesc::GetNull() const {
  return indicator_[0] < 0;
}

void TOraParamDesc::SetNull(bool value) {
  SetItemNull(1, value);
}

bool TOraParamDesc::GetItemNull(int index) const {
  CheckIndex(index);
  return indicator_[index - 1] < 0;
}

// Marking NULL also zeroes the element's bytes; clearing NULL only sets the indicator and leaves
// the bytes as they are.
void TOraParamDesc::SetItemNull(int index, bool value) {
  CheckIndex(index);
  if (!value) {
    indicator_[index - 1] = 0;
    return;
  }
  indicator_[index - 1] = -1;
  if (value_ && size_ > 0) std::memset(Element(index), 0, static_cast<std::size_t>(size_));
}

// A different kind is switched to dkString first, which reallocates and so clears every element,
// not just this one. Empty text is stored as NULL.
void TOraParamDesc::SetItemAsString(int index, const std::string& value) {
  CheckIndex(index);
  if (dataType_ != dkString && dataType_ != dkFixedChar) {
    SetDataType(dkString);
    CheckIndex(index);
  }
  if (value.empty()) {
    SetItemNull(index, true);
    return;
  }
  // A description that was never sized takes the text's length.
  if (size_ < 2) SetSize(static_cast<std::int32_t>(value.size()));
  // With convertEOL_, CR characters are removed before the text is measured.
  const std::string text = convertEOL_ ? RemoveCR(value) : value;
  // Utf8PrefixLength caps the copy at size_-1 bytes, leaving one byte for the terminator.
  // valueLength_ keeps only the length of the last element stored.
  valueLength_ = Utf8PrefixLength(text, static_cast<std::size_t>(size_ - 1));
  std::byte* element = Element(index);
  std::memcpy(element, text.data(), static_cast<std::size_t>(valueLength_));
  element[valueLength_] = std::byte{0};
  indicator_[index - 1] = 0;
}

void TOraParamDesc::SetItemAsInteger(int index, std::int32_t value) {
  CheckIndex(index);
  if (dataType_ != dkInteger) SetDataType(dkInteger);
  std::memcpy(Element(index), &value, sizeof value);
  indicator_[index - 1] = 0;
}

void TOraParamDesc::SetItemAsBoolean(int index, bool value) {
  CheckIndex(index);
  if (dataType_ != dkBoolean) SetDataType(dkBoolean);
  std::int32_t v = value ? 1 : 0;
  std::memcpy(Element(index), &v, sizeof v);
  indicator_[index - 1] = 0;
}

void TOraParamDesc::SetItemAsFloat(int index, double value) {
  CheckIndex(index);
  if (dataType_ != dkFloat) SetDataType(dkFloat);
  std::memcpy(Element(index), &value, sizeof value);
  indicator_[index - 1] = 0;
}

void TOraParamDesc::SetItemAsDateTime(int index, double value) {
  CheckIndex(index);
  if (dataType_ != dkDateTime) SetDataType(dkDateTime);
  DateTimeToOraDate(value, reinterpret_cast<unsigned char*>(Element(index)));
  indicator_[index - 1] = 0;
}

// An element is a ub2 length followed by the bytes, cut to size_-2. For example, 15 bytes into a
// 12-byte element store a length of 10 and the first 10 bytes.
void TOraParamDesc::SetItemAsBytes(int index, const std::string& value) {
  CheckIndex(index);
  if (dataType_ != dkBytes && dataType_ != dkVarBytes) SetDataType(dkVarBytes);
  if (value.empty()) {
    SetItemNull(index, true);
    return;
  }
  if (size_ < 3) SetSize(static_cast<std::int32_t>(value.size()));
  std::byte* element = Element(index);
  ub2 length =
      static_cast<ub2>(std::min<std::size_t>(value.size(), static_cast<std::size_t>(size_ - 2)));
  std::memcpy(element, &length, sizeof length);
  std::memcpy(element + 2, value.data(), length);
  valueLength_ = length;
  indicator_[index - 1] = 0;
}

// An unknown kind is taken from the first value that is not NULL. Booleans become dkInteger, and
// strings and bytes also size the description to the value's length. After that, the value is
// converted to the kind already set.
void TOraParamDesc::SetItemAsVariant(int index, const TVariant& value) {
  CheckIndex(index);
  if (value.IsNull()) {
    SetItemNull(index, true);
    return;
  }
  if (dataType_ == dkUnknown) {
    switch (value.GetKind()) {
      case TVariant::Kind::Integer:
      case TVariant::Kind::Boolean:
        SetDataType(dkInteger);
        break;
      case TVariant::Kind::Float:
        SetDataType(dkFloat);
        break;
      case TVariant::Kind::DateTime:
        SetDataType(dkDateTime);
        break;
      case TVariant::Kind::String:
        SetDataType(dkString);
        SetSize(static_cast<std::int32_t>(value.AsString().size()));
        break;
      case TVariant::Kind::Bytes:
        SetDataType(dkVarBytes);
        SetSize(static_cast<std::int32_t>(value.AsString().size()));
        break;
      default:
        throw EConvertError("Invalid variant type conversion");
    }
    CheckIndex(index);
  }
  switch (dataType_) {
    case dkString:
    case dkFixedChar:
      SetItemAsString(index, value.AsString());
      break;
    case dkInteger:
      SetItemAsInteger(index, value.AsInteger());
      break;
    case dkFloat:
      SetItemAsFloat(index, value.AsFloat());
      break;
    case dkDateTime:
      SetItemAsDateTime(index, value.AsDateTime());
      break;
    case dkBoolean:
      if (!value.IsNumeric()) throw EConvertError("Invalid variant type conversion");
      SetItemAsBoolean(index, value.AsBoolean());
      break;
    case dkBytes:
    case dkVarBytes:
      SetItemAsBytes(index, value.AsString());
      break;
    case dkWideString:
    // Wide text is stored as UTF-16 units, cut to (size_-2)/2 units and followed by two zero
    // bytes. With size_ 8 that is at most 3 units, and valueLength_ counts units, not bytes.
    case dkFixedWideChar: {
      std::u16string text =
          Utf8ToUtf16(convertEOL_ ? RemoveCR(value.AsString()) : value.AsString());
      if (text.empty()) {
        SetItemNull(index, true);
        break;
      }
      const std::size_t capacity = static_cast<std::size_t>(size_ - 2) / 2;
      std::size_t n = std::min(text.size(), capacity);
      std::byte* element = Element(index);
      std::memcpy(element, text.data(), n * 2);
      std::memset(element + n * 2, 0, 2);
      valueLength_ = static_cast<std::int32_t>(n);
      indicator_[index - 1] = 0;
      break;
    }
    default:
      throw EConvertError("Invalid variant type conversion");
  }
}

// An array variant sets the element count to its item count and stores item i at index i+1.
// SetLength clamps an empty array to one element.
void TOraParamDesc::SetValue(const TVariant& value) {
  if (value.IsArray()) {
    const auto& items = value.Items();
    SetLength(static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
      SetItemAsVariant(static_cast<int>(i + 1), items[i]);
    return;
  }
  SetItemAsVariant(1, value);
}

// A NULL indicator or a missing buffer reads as Null. Each kind is read back from the layout that
// its setter writes.
TVariant TOraParamDesc::GetItemAsVariant(int index) const {
  CheckIndex(index);
  if (indicator_[index - 1] < 0 || value_ == nullptr) return TVariant::Null();
  const std::byte* element = Element(index);
  switch (dataType_) {
    case dkString:
    case dkFixedChar: {
      const char* text = reinterpret_cast<const char*>(element);
      // Text ends at the first zero byte, or at size_ if there is none.
      std::size_t n = strnlen(text, static_cast<std::size_t>(size_));
      std::string s(text, n);
      return TVariant::FromString(convertEOL_ ? AddCR(s) : s);
    }
    case dkWideString:
    case dkFixedWideChar: {
      std::size_t capacity = static_cast<std::size_t>(size_) / 2;
      std::u16string text(capacity, u'\0');
      std::memcpy(text.data(), element, capacity * 2);
      std::size_t n = text.find(u'\0');
      return TVariant::FromString(
          Utf16ToUtf8(text.data(), n == std::u16string::npos ? capacity : n));
    }
    case dkInteger: {
      std::int32_t v;
      std::memcpy(&v, element, sizeof v);
      return TVariant::FromInt(v);
    }
    case dkBoolean: {
      std::int32_t v;
      std::memcpy(&v, element, sizeof v);
      return TVariant::FromBool(v != 0);
    }
    case dkFloat: {
      double v;
      std::memcpy(&v, element, sizeof v);
      return TVariant::FromFloat(v);
    }
    case dkDateTime: {
      double v = 0;
      // Bytes that OraDateToDateTime rejects read as Null rather than raising.
      if (!OraDateToDateTime(reinterpret_cast<const unsigned char*>(element), v))
        return TVariant::Null();
      return TVariant::FromDateTime(v);
    }
    case dkBytes:
    case dkVarBytes: {
      ub2 length;
      std::memcpy(&length, element, sizeof length);
      // The stored length is clamped to the element's room, size_-2.
      length = static_cast<ub2>(std::min<int>(length, size_ - 2));
      return TVariant::FromBytes(std::string(reinterpret_cast<const char*>(element + 2), length));
    }
    default:
      return TVariant::Null();
  }
}

// Two or more elements read as an array variant, the same threshold at which AllocBuffer gives
// each element its own indicator.
TVariant TOraParamDesc::GetValue() const {
  if (length_ >= 2) {
    std::vector<TVariant> items;
    for (int i = 1; i <= length_; ++i) items.push_back(GetItemAsVariant(i));
    return TVariant::FromArray(std::move(items));
  }
  return GetItemAsVariant(1);
}
