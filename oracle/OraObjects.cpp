/*
 * TOraType describes a named object or collection type through the OCI describe interface and lays
 * out its client instance struct. Each attribute gets a data type, a field offset and size, and an
 * offset in the null-indicator block. Descriptors are reference counted and registered in
 * ObjectTypes, found by service context and quoted name, and ClearTypes detaches those of a
 * closing connection. TOraObject counts one descriptor and holds an OCIObjectNew instance with its
 * indicator. TOraArray and TOraNestTable add indexed element access, growing the collection with
 * NULL fillers before an index is assigned.
 */
#include "oracle/OraObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oracle/OraError.h"
#include "oracle/OraNumber.h"
#include "platform/Exceptions.h"
#include "platform/Strings.h"

using namespace oci;

// Every TOraType adds itself here on construction, and its registration member takes it out on
// destruction. Every access takes the registry's mutex.
TObjectTypes ObjectTypes;

namespace {

// Attributes and codes of the describe and object interfaces.
constexpr ub4 kAttrEnv = 5;                   // OCI_ATTR_ENV, service context
constexpr ub4 kAttrParam = 124;               // OCI_ATTR_PARAM, describe handle
constexpr ub4 kAttrTypeCode = 216;            // OCI_ATTR_TYPECODE
constexpr ub4 kAttrCollectionTypeCode = 217;  // OCI_ATTR_COLLECTION_TYPECODE
constexpr ub4 kAttrCollectionElement = 227;   // OCI_ATTR_COLLECTION_ELEMENT
constexpr ub4 kAttrNumTypeAttrs = 228;        // OCI_ATTR_NUM_TYPE_ATTRS
constexpr ub4 kAttrListTypeAttrs = 229;       // OCI_ATTR_LIST_TYPE_ATTRS
constexpr ub4 kAttrNumElems = 234;            // OCI_ATTR_NUM_ELEMS
constexpr ub4 kAttrIsFinalType = 279;         // OCI_ATTR_IS_FINAL_TYPE
constexpr ub1 kOTypeName = 1;                 // OCI_OTYPE_NAME
constexpr ub1 kPTypeType = 6;                 // OCI_PTYPE_TYPE
constexpr OCIDuration kDurationSession = 10;  // OCI_DURATION_SESSION
constexpr ub2 kObjectFreeForce = 1;           // OCI_OBJECTFREE_FORCE
constexpr uword kNumberSigned = 2;            // OCI_NUMBER_SIGNED
// Type codes compared with the describe attributes. Object and opaque types are described by their
// attributes, named collections by their single element.
constexpr OCITypeCode kTypeCodeOpaque = 58;
constexpr OCITypeCode kTypeCodeObject = 108;
constexpr OCITypeCode kTypeCodeNamedCollection = 122;
constexpr OCITypeCode kTypeCodeVarray = 247;
constexpr OCITypeCode kTypeCodeTable = 248;

// Module buffers shared by all value objects: the indicators and the filler values that
// appended elements carry. An appended element is NULL, so its value is never read back.
const OCIInd kNotNullIndicator = 0;
// Null structures for fillers of object elements: up to fifty attributes, all NULL.
const OCIInd kNullIndicators[50] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// NUMBER zero: length byte 1, exponent byte 128.
const OCINumber kScratchNumber = {{1, 128}};
// 01.01.0001 00:00:00.
const OCIDate kScratchDate = {1, 1, 1, {0, 0, 0}};

// Conditions the describe does not expect, such as an unknown type code, come out as a plain
// Exception.
[[noreturn]] void InternalError(const std::string& text) {
  throw Exception(text);
}

// Attribute of a describe parameter read into a zeroed 32-bit cell: the server may write one,
// two or four bytes, and the low bytes carry the value either way.
std::uint32_t ParamAttr(OCIParam* param, ub4 attr, OCIError* err) {
  // Callers mask the result to the attribute's width (0xFF or 0xFFFF).
  std::uint32_t value = 0;
  Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &value, nullptr, attr, err));
  return value;
}

void* ParamPtr(OCIParam* param, ub4 attr, OCIError* err) {
  void* value = nullptr;
  Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &value, nullptr, attr, err));
  return value;
}

// OCI gives back a pointer and a byte length, not a terminated string. The text is copied out, and
// a null pointer gives an empty name.
std::string ParamText(OCIParam* param, ub4 attr, OCIError* err) {
  OraText* text = nullptr;
  ub4 length = 0;
  Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &text, &length, attr, err));
  return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

// A lone quote is not a quoted part. Two quotes are, and they unquote to an empty name.
bool IsQuoted(const std::string& part) {
  return part.size() > 1 && part.front() == '"' && part.back() == '"';
}

std::string Unquote(const std::string& part) {
  return IsQuoted(part) ? part.substr(1, part.size() - 2) : part;
}

// Rounds up to a multiple of alignment: RoundUp(22, 8) is 24 and RoundUp(24, 8) stays 24. The
// result is cut to 16 bits, like the layout fields it feeds.
std::uint16_t RoundUp(std::uint32_t value, std::uint32_t alignment) {
  return static_cast<std::uint16_t>((value + alignment - 1) / alignment * alignment);
}

// Size and alignment of a pointer field of an instance struct (strings, REFs,
// LOB locators, date-time descriptors): a native pointer of the client.
constexpr std::uint16_t kPointerField = sizeof(void*);

// Owns a describe handle for the length of one describe.
class DescribeHandle {
 public:
  // The handle is freed on every way out of Describe, including the throws of later Check calls. A
  // failed allocation leaves it null, and the destructor then frees nothing.
  explicit DescribeHandle(OCIEnv* env) {
    Check(OCIHandleAlloc(env, reinterpret_cast<void**>(&handle_), OCI_HTYPE_DESCRIBE, 0, nullptr));
  }
  ~DescribeHandle() {
    if (handle_) OCIHandleFree(handle_, OCI_HTYPE_DESCRIBE);
  }
  DescribeHandle(const DescribeHandle&) = delete;
  DescribeHandle& operator=(const DescribeHandle&) = delete;
  OCIDescribe* get() const { return handle_; }

 private:
  OCIDescribe* handle_ = nullptr;
};

}  // namespace

// The canonical name used for describing and as the registry key. Each dot-separated part is
// trimmed, and a part not already in quotes is upper-cased and quoted. So scott.emp_t becomes
// "SCOTT"."EMP_T", while a quoted part keeps its case. FindType and AcquireType quote their
// argument the same way before comparing.
std::string QuoteTypeName(const std::string& name) {
  std::string result;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    std::string part =
        Trim(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!IsQuoted(part)) part = "\"" + UpperCase(part) + "\"";
    result += part;
    if (dot == std::string::npos) break;
    result += '.';
    start = dot + 1;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TAttribute

TAttribute::~TAttribute() {
  // An attribute counts the descriptor it refers to, except its own owner. DescribeAttribute takes
  // no count when a type refers to itself, so none is given back here.
  if (objectType_ && objectType_ != owner_) objectType_->Release();
}

// The count on the new descriptor comes from the caller. DescribeAttribute either adds one to a
// found descriptor or keeps a newly created one.
void TAttribute::SetObjectType(TOraType* type) {
  if (objectType_ && objectType_ != owner_) objectType_->Release();
  objectType_ = type;
}

// ---------------------------------------------------------------------------------------------
// TOraType

TOraType::Registration::~Registration() {
  // type is set only once the constructor has registered the descriptor.
  if (type) ObjectTypes.Remove(type);
}

// Registered before Describe, so that a self-referencing attribute finds this descriptor.
// registration_ is a member, so if Describe throws out of the constructor, its destructor still
// takes the half-built descriptor out of the registry.
TOraType::TOraType(OCISvcCtx* svcCtx, const std::string& name) {
  ObjectTypes.Add(this);
  registration_.type = this;
  svcCtx_ = svcCtx;
  Describe(svcCtx, name);
}

// ClearAttributes releases the embedded descriptors counted by the attributes.
TOraType::~TOraType() {
  // Holders count the descriptor, so none is left when it goes; the list is kept tidy anyway.
  holders_.clear();
  ClearAttributes();
}

// Indices here start at 0, while attributeNo_ starts at 1. An index out of range raises rather
// than returning null.
TAttribute* TOraType::Attributes(int index) const {
  if (index < 0 || index >= AttributeCount()) InternalError("Attribute index out of range");
  return attributes_[static_cast<std::size_t>(index)].get();
}

TAttribute* TOraType::FindAttribute(const std::string& name) const {
  for (const auto& attribute : attributes_) {
    if (SameText(attribute->Name(), name)) return attribute.get();
  }
  return nullptr;
}

TAttribute* TOraType::AttributeByName(const std::string& name) const {
  TAttribute* attribute = FindAttribute(name);
  if (!attribute) RaiseError("Attribute '" + name + "' not found");
  return attribute;
}

void TOraType::ClearAttributes() {
  // Attributes release the descriptors they count; take the list first so that a release
  // that reaches back here finds it empty.
  std::vector<std::unique_ptr<TAttribute>> old;
  old.swap(attributes_);
  // Destroying the attributes releases their embedded descriptors, which may destroy them in turn.
  old.clear();
}

// Describes from scratch: the layout is reset and every attribute rebuilt. The indicator block
// starts at 2 because its first OCIInd is the null indicator of the instance as a whole; attribute
// indicators follow it.
void TOraType::Describe(OCISvcCtx* svcCtx, const std::string& name) {
  if (!svcCtx) RaiseError("OCISvcCtx is not defined");
  OCIEnv* env = nullptr;
  Check(OCIAttrGet(svcCtx, OCI_HTYPE_SVCCTX, &env, nullptr, kAttrEnv, hOCIError));
  ClearAttributes();
  dataSize_ = 0;
  alignment_ = 1;
  indicatorSize_ = 2;

  const std::string fullName = QuoteTypeName(name);
  std::string schema;
  std::string typeName;
  // Splits at the first dot, so "SCOTT"."EMP_T" gives schema SCOTT and type EMP_T. They are
  // unquoted for OCITypeByName, while OCIDescribeAny below takes the quoted full name.
  const std::size_t dot = fullName.find('.');
  if (dot == std::string::npos) {
    typeName = Unquote(fullName);
  } else {
    schema = Unquote(fullName.substr(0, dot));
    typeName = Unquote(fullName.substr(dot + 1));
  }

  // Without a schema the session's own is meant: no schema text at all.
  Check(OCITypeByName(
      env, hOCIError, svcCtx,
      schema.empty() ? nullptr : reinterpret_cast<const OraText*>(schema.data()),
      static_cast<ub4>(schema.size()), reinterpret_cast<const OraText*>(typeName.data()),
      static_cast<ub4>(typeName.size()), nullptr, 0, kDurationSession, OCI_TYPEGET_HEADER, &tdo_));

  // The parameter read from this handle lives inside it, so every attribute read happens before
  // Describe returns.
  DescribeHandle describe(env);
  Check(OCIDescribeAny(svcCtx, hOCIError, const_cast<char*>(fullName.data()),
                       static_cast<ub4>(fullName.size()), kOTypeName, 0, kPTypeType,
                       describe.get()));
  OCIParam* param = nullptr;
  Check(OCIAttrGet(describe.get(), OCI_HTYPE_DESCRIBE, &param, nullptr, kAttrParam, hOCIError));

  // Context and name are set before any attribute is described. A nested FindType matches on both,
  // and embedded descriptors are created on this same context.
  svcCtx_ = svcCtx;
  name_ = fullName;
  // ClearTypes took the descriptor out of the registry when it detached it.
  if (detached_) {
    // Described again after its connection went: it serves the new one and is cached again.
    detached_ = false;
    ObjectTypes.Add(this);
  }
  typeCode_ = static_cast<std::uint16_t>(ParamAttr(param, kAttrTypeCode, hOCIError));
  // Before client version 9000 the attribute is not read, and every type counts as final. The
  // value is masked to its one byte.
  final_ = OCIVersion >= 9000 ? (ParamAttr(param, kAttrIsFinalType, hOCIError) & 0xFF) != 0 : true;

  switch (typeCode_) {
    case kTypeCodeObject:
    case kTypeCodeOpaque: {
      // The comparison works because name_ is always in QuoteTypeName form. With older clients,
      // XMLTYPE is described as an ordinary object.
      dataType_ = (name_ == "\"SYS\".\"XMLTYPE\"" && OCIVersion >= 9200) ? dkXML : dkObject;
      size_ = 0;
      // Positions in the attribute list run from 1 to count.
      const std::uint32_t count = ParamAttr(param, kAttrNumTypeAttrs, hOCIError) & 0xFFFF;
      OCIParam* list = static_cast<OCIParam*>(ParamPtr(param, kAttrListTypeAttrs, hOCIError));
      for (std::uint32_t k = 1; k <= count; ++k) {
        void* attrParam = nullptr;
        Check(OCIParamGet(list, OCI_DTYPE_PARAM, hOCIError, &attrParam, k));
        DescribeAttribute(static_cast<OCIParam*>(attrParam));
      }
      // Example on a 64-bit client: a NUMBER (22 bytes, alignment 1) then a string pointer puts
      // the pointer at 24 and makes the size 32. The reverse order ends at 30, and this rounding
      // makes it 32.
      dataSize_ = RoundUp(dataSize_, alignment_);
      break;
    }
    case kTypeCodeNamedCollection: {
      const std::uint32_t collCode = ParamAttr(param, kAttrCollectionTypeCode, hOCIError) & 0xFFFF;
      // Only VARRAY and nested TABLE collections are known, and both have a single element
      // attribute.
      if (collCode == kTypeCodeVarray) {
        dataType_ = dkArray;
      } else if (collCode == kTypeCodeTable) {
        dataType_ = dkTable;
      } else {
        InternalError("Unknown collection type code " + std::to_string(collCode));
      }
      OCIParam* element =
          static_cast<OCIParam*>(ParamPtr(param, kAttrCollectionElement, hOCIError));
      size_ = static_cast<std::int32_t>(ParamAttr(element, kAttrNumElems, hOCIError));
      // The element becomes attribute 0, from which ItemType reads the collection's item type.
      DescribeAttribute(element);
      break;
    }
    default:
      InternalError("Unknown type code " + std::to_string(typeCode_));
  }
}

void TOraType::DescribeAttribute(OCIParam* param) {
  attributes_.push_back(std::make_unique<TAttribute>(this));
  TAttribute& attribute = *attributes_.back();
  // attributeNo_ is the attribute's 1-based position.
  attribute.attributeNo_ = static_cast<std::uint16_t>(attributes_.size());

  {
    OraText* text = nullptr;
    ub4 length = 0;
    const sword status =
        OCIAttrGet(param, OCI_DTYPE_PARAM, &text, &length, OCI_ATTR_NAME, hOCIError);
    // A failed or empty name read is not raised; the attribute is then called ELEMENT.
    if (status == OCI_SUCCESS && text && length > 0) {
      attribute.name_.assign(reinterpret_cast<const char*>(text), length);
    } else {
      attribute.name_ = "ELEMENT";
    }
  }

  const std::uint16_t dataSize =
      static_cast<std::uint16_t>(ParamAttr(param, OCI_ATTR_DATA_SIZE, hOCIError));
  const std::uint16_t code =
      static_cast<std::uint16_t>(ParamAttr(param, OCI_ATTR_DATA_TYPE, hOCIError));
  // Defaults for fields held by pointer (strings, REFs, LOBs, date-time values and named types not
  // inlined below), each with a two-byte indicator. NUMBER, DATE and inlined objects replace them.
  std::uint16_t instanceSize = kPointerField;
  std::uint16_t alignment = kPointerField;
  std::uint16_t indicatorBytes = 2;

  switch (code) {
    case SQLT_CHR:
    case SQLT_AFC:
      attribute.dataType_ = dkString;
      // length_ is the declared size, and size_ is one byte more.
      attribute.length_ = dataSize;
      attribute.size_ = static_cast<std::uint16_t>(dataSize + 1);
      attribute.fixed_ = code == SQLT_AFC;
      break;
    case SQLT_NUM: {
      const std::uint8_t precision =
          static_cast<std::uint8_t>(ParamAttr(param, OCI_ATTR_PRECISION, hOCIError) & 0xFF);
      const std::int8_t scale =
          static_cast<std::int8_t>(ParamAttr(param, OCI_ATTR_SCALE, hOCIError) & 0xFF);
      attribute.length_ = precision;
      attribute.scale_ = static_cast<std::uint16_t>(std::abs(static_cast<int>(scale)));
      // NUMBER(p) with p from 1 to 9 fits a 32-bit integer, at most 999,999,999. NUMBER(10),
      // NUMBER(5,2) and NUMBER without precision (precision 0) become dkFloat. A negative scale
      // such as -2 is kept as 2.
      if (scale == 0 && precision >= 1 && precision <= 9) {
        attribute.dataType_ = dkInteger;
        attribute.size_ = 4;
      } else {
        attribute.dataType_ = dkFloat;
        attribute.size_ = 8;
      }
      // The OCINumber itself lies in the instance, not a pointer to it.
      instanceSize = sizeof(OCINumber);
      alignment = alignof(OCINumber);
      break;
    }
    case SQLT_DAT:
      attribute.dataType_ = dkDateTime;
      attribute.size_ = 8;
      instanceSize = sizeof(OCIDate);
      alignment = alignof(OCIDate);
      break;
    case SQLT_BIN:
      attribute.dataType_ = dkString;
      // RAW text takes two characters per byte: RAW(16) gives length 32 and size 33.
      attribute.length_ = static_cast<std::uint16_t>(2 * dataSize);
      attribute.size_ = static_cast<std::uint16_t>(2 * dataSize + 1);
      break;
    case SQLT_NTY:
    case SQLT_REF: {
      // The referenced type's name is built quoted from the describe's schema and type names and
      // looked up on this context. A descriptor not yet known is created, and it describes its own
      // attributes in turn.
      const std::string typeName = ParamText(param, OCI_ATTR_TYPE_NAME, hOCIError);
      const std::string schemaName = ParamText(param, OCI_ATTR_SCHEMA_NAME, hOCIError);
      const std::string fullName = "\"" + schemaName + "\".\"" + typeName + "\"";
      TOraType* embedded = ObjectTypes.FindType(svcCtx_, fullName);
      if (embedded) {
        if (embedded != this) embedded->AddRef();
      } else {
        embedded = new TOraType(svcCtx_, fullName);
      }
      attribute.SetObjectType(embedded);
      attribute.size_ = 4;
      if (code == SQLT_REF) {
        attribute.dataType_ = dkReference;
      } else {
        attribute.dataType_ = embedded->DataType();
        // When this holds, the field is the embedded type's whole struct with its alignment. The
        // indicator block then grows by that type's indicator size instead of two bytes.
        if (attribute.dataType_ == dkObject && final_ && embedded != this) {
          // A final object type is embedded as its struct, not a pointer.
          instanceSize = embedded->DataSize();
          alignment = embedded->Alignment();
          indicatorBytes = embedded->IndicatorSize();
        }
      }
      break;
    }
    case SQLT_CLOB:
      attribute.dataType_ = dkOraClob;
      attribute.size_ = 4;
      break;
    case SQLT_BLOB:
      attribute.dataType_ = dkOraBlob;
      attribute.size_ = 4;
      break;
    case SQLT_TIMESTAMP:
    case SQLT_TIMESTAMP_TZ:
    case SQLT_TIMESTAMP_LTZ:
    case SQLT_INTERVAL_YM:
    case SQLT_INTERVAL_DS:
      // Timestamps and intervals need a client of version 9000 or later.
      if (OCIVersion < 9000) RaiseError("Data type is not supported.");
      attribute.dataType_ = code == SQLT_TIMESTAMP       ? dkTimeStamp
                            : code == SQLT_TIMESTAMP_TZ  ? dkTimeStampTZ
                            : code == SQLT_TIMESTAMP_LTZ ? dkTimeStampLTZ
                            : code == SQLT_INTERVAL_YM   ? dkIntervalYM
                                                         : dkIntervalDS;
      attribute.size_ = 4;
      break;
    default:
      InternalError("Unknown data type.");
  }
  // Bytes the field takes in the instance struct, as distinct from size_.
  attribute.dataSize_ = instanceSize;

  // Fields lie as the C compiler lays out the instance struct: each at a multiple
  // of its own alignment, the whole padded to the largest one.
  // (Describe pads the end once all fields are in.)
  attribute.offset_ = RoundUp(dataSize_, alignment);
  // The type's alignment is its largest field alignment, used for the end padding in Describe.
  alignment_ = std::max(alignment_, alignment);
  dataSize_ = static_cast<std::uint16_t>(attribute.offset_ + instanceSize);
  // Indicators are packed without alignment. The first attribute's is at 2; an inlined object at 4
  // with indicator size 6 puts the next at 10.
  attribute.indicatorOffset_ = indicatorSize_;
  indicatorSize_ = static_cast<std::uint16_t>(indicatorSize_ + indicatorBytes);
}

// Runs for a closing connection (ClearTypes). Holders lose their instances and context, and
// attributes and TDO go. The descriptor stays alive for those that count it until Describe runs
// again.
void TOraType::Detach() {
  // Holders free their instances while the session can still take them back.
  const std::vector<TOraObject*> holders = holders_;
  for (TOraObject* holder : holders) holder->DetachInstance();
  ClearAttributes();
  tdo_ = nullptr;
  svcCtx_ = nullptr;
  detached_ = true;
}

// Each TOraObject joins while it counts this descriptor. There is no duplicate check; RemoveHolder
// takes out one entry.
void TOraType::AddHolder(TOraObject* value) {
  holders_.push_back(value);
}

void TOraType::RemoveHolder(TOraObject* value) {
  const auto it = std::find(holders_.begin(), holders_.end(), value);
  if (it != holders_.end()) holders_.erase(it);
}

// ---------------------------------------------------------------------------------------------
// TObjectTypes

void TObjectTypes::Add(TOraType* type) {
  // No duplicate check. Describe re-adds a descriptor only when it is detached, and ClearTypes had
  // erased it then.
  std::lock_guard<std::mutex> guard(lock_);
  list_.push_back(type);
}

void TObjectTypes::Remove(TOraType* type) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = std::find(list_.begin(), list_.end(), type);
  if (it != list_.end()) list_.erase(it);
}

int TObjectTypes::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(list_.size());
}

// Takes no count, so the caller adds one itself, as DescribeAttribute does. AcquireType finds and
// counts in one locked step.
TOraType* TObjectTypes::FindType(OCISvcCtx* svcCtx, const std::string& name) {
  const std::string quoted = QuoteTypeName(name);
  std::lock_guard<std::mutex> guard(lock_);
  return FindLocked(svcCtx, quoted);
}

TOraType* TObjectTypes::AcquireType(OCISvcCtx* svcCtx, const std::string& name) {
  const std::string quoted = QuoteTypeName(name);
  std::lock_guard<std::mutex> guard(lock_);
  TOraType* type = FindLocked(svcCtx, quoted);
  if (type) type->AddRef();
  return type;
}

// Names match exactly, so callers pass QuoteTypeName form. The same name on another context is a
// separate entry.
TOraType* TObjectTypes::FindLocked(OCISvcCtx* svcCtx, const std::string& quoted) const {
  for (TOraType* type : list_) {
    // A descriptor whose last count is gone is on its way out of the list.
    if (type->SvcCtx() == svcCtx && type->Name() == quoted && type->RefCount() > 0) return type;
  }
  return nullptr;
}

// Each match gets an extra count so that it outlives Detach, and leaves the list so no lookup
// finds it. The final Release gives that count back and may destroy the descriptor, whose
// registration then finds nothing to remove.
void TObjectTypes::ClearTypes(OCISvcCtx* svcCtx) {
  if (!svcCtx) return;
  std::vector<TOraType*> taken;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto it = list_.begin(); it != list_.end();) {
      if ((*it)->SvcCtx() == svcCtx && (*it)->RefCount() > 0) {
        (*it)->AddRef();
        taken.push_back(*it);
        it = list_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Outside the lock: freeing attributes releases other descriptors, whose destruction takes
  // the lock again.
  for (TOraType* type : taken) type->Detach();
  for (TOraType* type : taken) type->Release();
}

// Reuses a registered descriptor of this context and name, or describes a new one. The caller
// releases it when done, as AllocObject(typeName) does with the one it creates.
TOraType* GetOraType(OCISvcCtx* svcCtx, const std::string& name) {
  if (TOraType* type = ObjectTypes.AcquireType(svcCtx, name)) return type;
  return new TOraType(svcCtx, name);
}

// ---------------------------------------------------------------------------------------------
// TOraObject

TOraObject::TOraObject(TOraType* objectType) {
  SetObjectType(objectType);
}

// Check can throw from OCIObjectFree; destruction carries on regardless.
TOraObject::~TOraObject() {
  try {
    FreeObject(true);
  } catch (...) {
    // A failing free leaves nothing to undo; the cells are cleared already.
  }
  FreeChildren();
  // Leaves the holder list before the release, which may destroy the descriptor.
  if (objectType_) {
    objectType_->RemoveHolder(this);
    objectType_->Release();
    objectType_ = nullptr;
  }
}

// The instance was made from the old type's TDO, so it is freed before the switch. The object then
// takes the new type's service context.
void TOraObject::SetObjectType(TOraType* objectType) {
  if (objectType == objectType_) return;
  FreeObject(true);
  if (objectType_) {
    objectType_->RemoveHolder(this);
    objectType_->Release();
  }
  objectType_ = objectType;
  if (objectType_) {
    objectType_->AddRef();
    objectType_->AddHolder(this);
    SetOCISvcCtx(objectType_->SvcCtx());
  }
}

// The environment is read only for a new, non-null context; a null context leaves env_ as it was.
void TOraObject::SetOCISvcCtx(OCISvcCtx* svcCtx) {
  if (svcCtx != svcCtx_ && svcCtx) {
    OCIEnv* env = nullptr;
    Check(OCIAttrGet(svcCtx, OCI_HTYPE_SVCCTX, &env, nullptr, kAttrEnv, hOCIError));
    env_ = env;
  }
  svcCtx_ = svcCtx;
}

void TOraObject::CheckType() {
  if (!objectType_) RaiseError("Type of object must be defined");
}

void TOraObject::CheckSession() {
  // A descriptor whose connection is gone has no service context either.
  if (!svcCtx_ || (objectType_ && objectType_->Detached())) {
    RaiseError("OCISvcCtx is not defined");
  }
}

// With autoAlloc_ set, the first access allocates. With raise false, an object without an instance
// passes quietly, and size queries turn that into 0.
void TOraObject::CheckAlloc(bool raise) {
  if (!instance_ && autoAlloc_) AllocObject();
  if (!instance_ && raise) RaiseError("Object is not allocated");
}

// No indicator (nothing allocated) reads as NULL, and so does any nonzero indicator.
bool TOraObject::GetIsNull() {
  return !indicator_ || *static_cast<OCIInd*>(indicator_) != 0;
}

// Without an indicator the call does nothing.
void TOraObject::SetIsNull(bool value) {
  if (indicator_) *static_cast<OCIInd*>(indicator_) = value ? -1 : 0;
}

// The previous owned instance is freed. The new one is not owned, since FreeObject cleared
// ownsInstance_, and it has no indicator until AllocObject reads one for it without creating a new
// instance.
void TOraObject::SetInstance(void* value) {
  if (value == instance_) return;
  FreeObject(true);
  instance_ = value;
}

void TOraObject::AllocObject(OCISvcCtx* svcCtx, const std::string& typeName) {
  SetOCISvcCtx(svcCtx);
  AllocObject(typeName);
}

void TOraObject::AllocObject(OCISvcCtx* svcCtx) {
  SetOCISvcCtx(svcCtx);
  AllocObject();
}

// Creates a fresh descriptor even when the registry holds one. The Release below gives back the
// count of its creation, leaving the one SetObjectType took.
void TOraObject::AllocObject(const std::string& typeName) {
  if (!svcCtx_) RaiseError("OCISvcCtx is not defined");
  if (!typeName.empty()) {
    // Always a fresh description; a failure leaves the current type and instance as they are.
    TOraType* type = new TOraType(svcCtx_, typeName);
    try {
      SetObjectType(type);
    } catch (...) {
      type->Release();
      throw;
    }
    type->Release();
  }
  AllocObject();
}

// An element object from GetItemAsObject is not allocated itself; its collection is. Others get a
// session value instance: objects by their own type code, collections by the named-collection
// code.
void TOraObject::AllocObject() {
  CheckType();
  CheckSession();
  if (ownerArray_) {
    ownerArray_->ChildAlloc(this);
    return;
  }
  if (!instance_) {
    const OCITypeCode typeCode =
        objectType_->DataType() == dkObject ? objectType_->TypeCode() : kTypeCodeNamedCollection;
    void* instance = nullptr;
    Check(OCIObjectNew(env_, hOCIError, svcCtx_, typeCode, objectType_->TDO(), nullptr,
                       kDurationSession, 1, &instance));
    instance_ = instance;
    ownsInstance_ = true;
  }
  // The indicator is read for the instance whether it was just made or set through SetInstance.
  if (!indicator_ && instance_) {
    void* indicator = nullptr;
    Check(OCIObjectGetInd(env_, hOCIError, instance_, &indicator));
    indicator_ = indicator;
  }
}

// Members are cleared before OCIObjectFree, so a throwing free leaves no pointer to freed memory.
// Only owned instances are freed, not element objects or instances set through SetInstance.
void TOraObject::FreeObject(bool freeChildren) {
  void* instance = instance_;
  const bool owned = ownsInstance_;
  instance_ = nullptr;
  indicator_ = nullptr;
  ownsInstance_ = false;
  // Children point into this instance, so they are released before it is freed.
  if (freeChildren) FreeChildren();
  if (owned && instance) {
    Check(OCIObjectFree(env_, hOCIError, instance, kObjectFreeForce));
  }
}

// Swapped out first, so a release that reaches back here finds the list empty. ownerArray_ is
// cleared so that a child living on no longer routes its allocation to this collection.
void TOraObject::FreeChildren() {
  std::vector<TOraObject*> children;
  children.swap(children_);
  for (TOraObject* child : children) {
    child->ownerArray_ = nullptr;
    child->Release();
  }
}

// Called by TOraType::Detach. Afterwards CheckSession raises until the type is described again and
// a context is set.
void TOraObject::DetachInstance() noexcept {
  try {
    FreeObject(true);
  } catch (...) {
    // The connection is closing; the instance goes with its session either way.
  }
  svcCtx_ = nullptr;
}

void TOraObject::ChildAlloc(TOraObject*) {}

// Both sides must hold the same descriptor object, not just an equal name. Both are allocated (or
// auto-allocated) before OCIObjectCopy copies the instance and indicators.
void TOraObject::Assign(TOraObject* source) {
  if (!source) RaiseError("Invalid class typecast");
  CheckType();
  if (source->ObjectType() != objectType_) RaiseError("Invalid class typecast");
  source->CheckAlloc(true);
  CheckAlloc(true);
  Check(OCIObjectCopy(env_, hOCIError, svcCtx_, source->Instance(), source->indicator_, instance_,
                      indicator_, objectType_->TDO(), kDurationSession, 0));
}

// ---------------------------------------------------------------------------------------------
// TOraArray

void TOraArray::CheckType() {
  // Arrays take VARRAY and nested table types; TOraNestTable narrows this to tables.
  TOraObject::CheckType();
  if (objectType_->DataType() != dkArray && objectType_->DataType() != dkTable) {
    RaiseError("Type of object must be Array");
  }
}

// Another TOraArray is copied with OCICollAssign. Any other source goes through the object copy,
// which requires the same descriptor.
void TOraArray::Assign(TOraObject* source) {
  TOraArray* array = dynamic_cast<TOraArray*>(source);
  if (!array) {
    TOraObject::Assign(source);
    return;
  }
  CheckAlloc(true);
  Check(OCICollAssign(env_, hOCIError, static_cast<OCIColl*>(array->Instance()),
                      static_cast<OCIColl*>(instance_)));
}

std::int32_t TOraArray::GetSize() {
  return CollSize();
}

// Counts deleted nested-table slots too, while TOraNestTable::GetSize counts only existing
// elements. Without an instance (and no auto allocation) the count is 0.
std::int32_t TOraArray::CollSize() {
  CheckAlloc(false);
  if (!instance_) return 0;
  sb4 size = 0;
  Check(OCICollSize(env_, hOCIError, static_cast<OCIColl*>(instance_), &size));
  return size;
}

// Only grows: SetSize(5) on three elements appends two NULL fillers. A smaller count removes
// nothing, and a count of at most 0 returns without allocating.
void TOraArray::SetSize(std::int32_t count) {
  if (count <= 0) return;
  CheckAlloc(true);
  CheckIndex(count - 1);
}

// Does not allocate: 0 without an instance.
std::int32_t TOraArray::MaxSize() {
  if (!instance_) return 0;
  return OCICollMax(env_, static_cast<OCIColl*>(instance_));
}

std::uint16_t TOraArray::ItemType() {
  CheckType();
  return objectType_->Attributes(0)->DataType();
}

// Appends one NULL element and returns its index. The value passed is only a filler of the right
// shape: an empty string made once per growth, NUMBER zero, the scratch date, a zeroed element
// struct, or an empty LOB locator freed on return. Any other item type raises.
std::int32_t TOraArray::AppendItem(OCIString** scratchString) {
  const void* elem = nullptr;
  std::unique_ptr<unsigned char[]> objectBuffer;
  auto freeLocator = [](void* locator) { OCIDescriptorFree(locator, OCI_DTYPE_LOB); };
  std::unique_ptr<void, decltype(freeLocator)> scratchLocator(nullptr, freeLocator);
  switch (ItemType()) {
    case dkString:
      if (!*scratchString) {
        Check(OCIStringResize(env_, hOCIError, 1, scratchString));
        Check(OCIStringAssignText(env_, hOCIError, reinterpret_cast<const OraText*>(""), 0,
                                  scratchString));
      }
      elem = *scratchString;
      break;
    case dkInteger:
    case dkFloat:
      elem = &kScratchNumber;
      break;
    case dkDateTime:
      elem = &kScratchDate;
      break;
    case dkObject: {
      TOraType* elementType = objectType_->Attributes(0)->ObjectType();
      const std::size_t size = elementType ? elementType->DataSize() : 0;
      // The array form of make_unique zero-fills. A size of 0 still gets one byte, so the pointer
      // is not null.
      objectBuffer = std::make_unique<unsigned char[]>(std::max<std::size_t>(size, 1));
      elem = objectBuffer.get();
      break;
    }
    case dkOraClob:
    case dkOraBlob: {
      // An empty locator: the element is NULL until a value is assigned.
      void* locator = nullptr;
      Check(OCIDescriptorAlloc(env_, &locator, OCI_DTYPE_LOB, 0, nullptr));
      scratchLocator.reset(locator);
      elem = locator;
      break;
    }
    default:
      InternalError("Unknown data type.");
  }
  // The all-NULL indicator block also serves element objects of up to fifty attributes. The new
  // element's index is the size minus one.
  Check(OCICollAppend(env_, hOCIError, elem, kNullIndicators, static_cast<OCIColl*>(instance_)));
  return CollSize() - 1;
}

// Grows the collection until index exists. With size 2 and index 4, elements 2, 3 and 4 are
// appended as NULL; an index below the size appends nothing.
void TOraArray::CheckIndex(std::int32_t index) {
  // The slots of deleted nested-table elements count here: they can be assigned again.
  std::int32_t size = CollSize();
  if (index < size) return;
  // One filler string serves the whole growth and is freed when it ends.
  OCIString* scratch = nullptr;
  try {
    for (; size <= index; ++size) AppendItem(&scratch);
  } catch (...) {
    // Frees the filler string without checking the status, so the original exception goes on.
    if (scratch) OCIStringResize(env_, hOCIError, 0, &scratch);
    throw;
  }
  if (scratch) Check(OCIStringResize(env_, hOCIError, 0, &scratch));
}

// False when the index is past the end or names a deleted nested-table element. elem points into
// the collection's storage; for strings and other pointer elements it is the address of the
// pointer.
bool TOraArray::GetElem(std::int32_t index, void*& elem, OCIInd*& indicator) {
  boolean exists = 0;
  void* element = nullptr;
  void* elementIndicator = nullptr;
  Check(OCICollGetElem(env_, hOCIError, static_cast<OCIColl*>(instance_), index, &exists, &element,
                       &elementIndicator));
  elem = element;
  indicator = static_cast<OCIInd*>(elementIndicator);
  return exists != 0;
}

// The element at index must already exist. Callers run CheckIndex first or use an index GetElem
// found.
void TOraArray::AssignElem(std::int32_t index, const void* elem, const void* indicator) {
  Check(
      OCICollAssignElem(env_, hOCIError, index, elem, indicator, static_cast<OCIColl*>(instance_)));
}

// Marks the collection itself as not NULL, as every setter does.
void TOraArray::SetNotNull() {
  if (indicator_) *static_cast<OCIInd*>(indicator_) = 0;
}

void TOraArray::AppendValue(const void* elem) {
  Check(OCICollAppend(env_, hOCIError, elem, &kNotNullIndicator, static_cast<OCIColl*>(instance_)));
  SetNotNull();
}

// Resizing to 0 frees the kept string. The status is not checked, since this runs on cleanup
// paths.
void TOraArray::FreeScratchText() noexcept {
  if (scratchText_) OCIStringResize(env_, hOCIError, 0, &scratchText_);
  scratchText_ = nullptr;
}

// Item LOBs are released after the instance that referred to them is freed.
void TOraArray::FreeObject(bool freeChildren) {
  FreeScratchText();
  TOraObject::FreeObject(freeChildren);
  ReleaseItemLobs();
}

// ~TOraObject calls the base FreeObject, so the scratch string and item LOBs are released here,
// before the instance goes.
TOraArray::~TOraArray() {
  FreeScratchText();
  ReleaseItemLobs();
}

// Example: on an empty collection, SetItemAsString(0, "a") appends "a" directly.
// SetItemAsString(5, "b") on one element appends NULL fillers at 1 to 5, then assigns index 5.
// scratchText_ is reused by each direct append and freed with the instance.
void TOraArray::SetItemAsString(std::int32_t index, const std::string& value) {
  CheckAlloc(true);
  if (ItemType() == dkString && index == CollSize()) {
    // The next element: the text goes in with the append itself, through one string kept
    // for the purpose, instead of a NULL filler that is then looked up and assigned.
    Check(OCIStringAssignText(env_, hOCIError, reinterpret_cast<const OraText*>(value.data()),
                              static_cast<ub4>(value.size()), &scratchText_));
    AppendValue(scratchText_);
    return;
  }
  CheckIndex(index);
  if (ItemType() != dkString) throw EConvertError("Cannot convert type to String");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem) InternalError("Element does not exist");
  OCIString** cell = static_cast<OCIString**>(elem);
  // The collection's string is resized to the text plus one byte and overwritten in place.
  // Assigning it back with a not-NULL indicator clears an earlier NULL state of the element.
  Check(OCIStringResize(env_, hOCIError, static_cast<ub4>(value.size() + 1), cell));
  Check(OCIStringAssignText(env_, hOCIError, reinterpret_cast<const OraText*>(value.data()),
                            static_cast<ub4>(value.size()), cell));
  AssignElem(index, *cell, &kNotNullIndicator);
  SetNotNull();
}

void TOraArray::SetItemAsFloat(std::int32_t index, double value) {
  CheckAlloc(true);
  const std::uint16_t type = ItemType();
  OCINumber number{};
  // The direct append needs a number item type and the index just past the last element.
  if ((type == dkInteger || type == dkFloat) && index == CollSize()) {
    // The next element: appended with its value. A value that does not convert leaves the
    // collection grown to the index, as the general road below does.
    try {
      Check(OCINumberFromReal(hOCIError, &value, sizeof(value), &number));
    } catch (...) {
      CheckIndex(index);
      throw;
    }
    AppendValue(&number);
    return;
  }
  CheckIndex(index);
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Float");
  Check(OCINumberFromReal(hOCIError, &value, sizeof(value), &number));
  AssignElem(index, &number, &kNotNullIndicator);
  SetNotNull();
}

// Exact: DecimalToOraNumber packs the text, so 0.1 is stored as 0.1 rather than the nearest
// double.
void TOraArray::SetItemAsDecimal(std::int32_t index, std::string_view decimalText) {
  CheckAlloc(true);
  CheckIndex(index);
  const std::uint16_t type = ItemType();
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Float");
  OCINumber number{};
  if (!DecimalToOraNumber(decimalText, number))
    throw EConvertError("'" + std::string(decimalText) + "' is not a valid decimal number");
  AssignElem(index, &number, &kNotNullIndicator);
  SetNotNull();
}

void TOraArray::SetItemAsInteger(std::int32_t index, std::int32_t value) {
  CheckAlloc(true);
  CheckIndex(index);
  const std::uint16_t type = ItemType();
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Integer");
  OCINumber number{};
  // Converted as a signed 4-byte integer.
  Check(OCINumberFromInt(hOCIError, &value, sizeof(value), kNumberSigned, &number));
  AssignElem(index, &number, &kNotNullIndicator);
  SetNotNull();
}

void TOraArray::SetItemAsDateTime(std::int32_t index, TDateTime value) {
  CheckAlloc(true);
  const bool isDate = ItemType() == dkDateTime;
  // The next index is appended directly, with no filler. Any other index grows first, even when
  // the item type then raises.
  const bool next = isDate && index == CollSize();
  if (!next) CheckIndex(index);
  if (!isDate) throw EConvertError("Cannot convert type to Date");
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);  // milliseconds are dropped
  OCIDate date{};
  date.OCIDateYYYY = static_cast<sb2>(year);
  date.OCIDateMM = static_cast<ub1>(month);
  date.OCIDateDD = static_cast<ub1>(day);
  date.OCIDateTime.OCITimeHH = static_cast<ub1>(hour);
  date.OCIDateTime.OCITimeMI = static_cast<ub1>(minute);
  date.OCIDateTime.OCITimeSS = static_cast<ub1>(second);
  if (next) {
    AppendValue(&date);
    return;
  }
  AssignElem(index, &date, &kNotNullIndicator);
  SetNotNull();
}

// NULL at the next index leaves the filler as the element. Not-NULL on a filler keeps the filler's
// value (empty text, NUMBER zero or the scratch date) with a 0 indicator.
void TOraArray::SetItemIsNull(std::int32_t index, bool value) {
  CheckAlloc(true);
  if (value && index == CollSize()) {
    // The next element, NULL: the filler that the growth appends is that element.
    CheckIndex(index);
    SetNotNull();
    return;
  }
  CheckIndex(index);
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem) InternalError("Element does not exist");
  // A collection that holds elements, NULL ones included, is no longer NULL itself: a NULL
  // collection fails the server's COUNT and subscripts (ORA-06531).
  SetNotNull();
  const OCIInd newIndicator = value ? -1 : 0;
  // Strings and other pointer elements are handed back as the pointer they hold.
  const std::uint16_t type = ItemType();
  // For these types elem is the address of the pointer, and the element is assigned from the
  // pointer itself.
  const void* element = (type == dkString || type == dkReference || type == dkOraBlob ||
                         type == dkOraClob || type == dkArray || type == dkTable)
                            ? *static_cast<void**>(elem)
                            : elem;
  if (type == dkObject) {
    // An object element carries its own null structure; only its first indicator changes.
    if (indicator) *indicator = newIndicator;
    AssignElem(index, element, indicator);
  } else {
    AssignElem(index, element, &newIndicator);
  }
}

void TOraArray::SetItemAsOCIString(std::int32_t index, OCIString* value) {
  CheckAlloc(true);
  CheckIndex(index);
  AssignElem(index, value, &kNotNullIndicator);
  SetNotNull();
}

void TOraArray::SetItemAsObject(std::int32_t index, TOraObject* value) {
  CheckAlloc(true);
  CheckIndex(index);
  // The object's null structure goes in with it, so its attribute indicators are kept.
  if (ItemType() != dkObject || !value) throw EConvertError("Cannot convert type to Object");
  value->CheckAlloc(true);
  AssignElem(index, value->Instance(), *value->GetIndicatorPtr());
  SetNotNull();
}

// NULL, missing and empty elements all read as an empty string; ItemIsNull tells them apart.
// OCIStringSize gives the length in bytes.
std::string TOraArray::GetItemAsString(std::int32_t index) {
  CheckAlloc(true);
  if (ItemType() != dkString) throw EConvertError("Cannot convert type to String");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return {};
  OCIString* text = *static_cast<OCIString**>(elem);
  if (!text) return {};
  const OraText* ptr = OCIStringPtr(env_, text);
  return ptr ? std::string(reinterpret_cast<const char*>(ptr), OCIStringSize(env_, text))
             : std::string();
}

// NULL or missing elements read as 0.0.
double TOraArray::GetItemAsFloat(std::int32_t index) {
  CheckAlloc(true);
  const std::uint16_t type = ItemType();
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Float");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return 0.0;
  double value = 0.0;
  Check(OCINumberToReal(hOCIError, static_cast<OCINumber*>(elem), sizeof(value), &value));
  return value;
}

// The exact text of the stored NUMBER. NULL or missing elements give an empty string.
std::string TOraArray::GetItemAsDecimal(std::int32_t index) {
  CheckAlloc(true);
  const std::uint16_t type = ItemType();
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Float");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return {};
  return TOraNumber(*static_cast<const OCINumber*>(elem)).AsString();
}

std::int32_t TOraArray::GetItemAsInteger(std::int32_t index) {
  CheckAlloc(true);
  const std::uint16_t type = ItemType();
  if (type != dkInteger && type != dkFloat) throw EConvertError("Cannot convert type to Integer");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return 0;
  std::int32_t value = 0;
  Check(OCINumberToInt(hOCIError, static_cast<OCINumber*>(elem), sizeof(value), kNumberSigned,
                       &value));
  return value;
}

// Example: day -1 with 06:00 (time 0.25) gives -1.25, not -0.75.
TDateTime TOraArray::GetItemAsDateTime(std::int32_t index) {
  CheckAlloc(true);
  if (ItemType() != dkDateTime) throw EConvertError("Cannot convert type to Date");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return 0.0;
  const OCIDate* date = static_cast<const OCIDate*>(elem);
  const TDateTime day = EncodeDate(date->OCIDateYYYY, date->OCIDateMM, date->OCIDateDD);
  const TDateTime time = EncodeTime(date->OCIDateTime.OCITimeHH, date->OCIDateTime.OCITimeMI,
                                    date->OCIDateTime.OCITimeSS, 0);
  // Before the day-count origin the time of day still counts forward from midnight.
  return day < 0 ? day - time : day + time;
}

// A missing element reads as not NULL; only an existing element with a nonzero indicator is NULL.
bool TOraArray::ItemIsNull(std::int32_t index) {
  CheckAlloc(true);
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator)) return false;
  return indicator && *indicator != 0;
}

// False past the end and for deleted nested-table elements.
bool TOraArray::ItemExists(std::int32_t index) {
  CheckAlloc(true);
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  return GetElem(index, elem, indicator);
}

// Returns the pointer the collection holds, not a copy. A NULL element still returns its pointer.
OCIString* TOraArray::GetItemAsOCIString(std::int32_t index) {
  CheckAlloc(true);
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem) return nullptr;
  return *static_cast<OCIString**>(elem);
}

// Each call makes a new TOraObject over the element's storage. It does not own that storage,
// counts the element type, and routes its allocation to this collection. children_ keeps it, and
// FreeChildren releases it when the collection is freed or replaced.
TOraObject* TOraArray::GetItemAsObject(std::int32_t index) {
  CheckAlloc(true);
  if (ItemType() != dkObject) throw EConvertError("Cannot convert type to Object");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem) return nullptr;
  TOraObject* child = new TOraObject(objectType_->Attributes(0)->ObjectType());
  child->SetOCISvcCtx(svcCtx_);
  child->instance_ = elem;
  child->indicator_ = indicator;
  child->ownerArray_ = this;
  children_.push_back(child);
  return child;
}

// Allocating an element object allocates the collection that holds the element.
void TOraArray::ChildAlloc(TOraObject*) {
  // Element objects are handed out with their instance inside this collection.
  CheckAlloc(true);
}

// ---------------------------------------------------------------------------------------------
// TOraNestTable

void TOraNestTable::CheckType() {
  // Only nested tables pass; a VARRAY type raises.
  TOraObject::CheckType();
  if (objectType_->DataType() != dkTable) RaiseError("Type of object must be Table");
}

void TOraNestTable::Assign(TOraObject* source) {
  TOraArray::Assign(source);
}

// Counts existing elements only, unlike CollSize, which also counts deleted slots.
std::int32_t TOraNestTable::GetSize() {
  CheckAlloc(false);
  if (!instance_) return 0;
  sb4 size = 0;
  Check(OCITableSize(env_, hOCIError, static_cast<OCITable*>(instance_), &size));
  return size;
}

// The slot stays: CollSize is unchanged and ItemExists turns false. CheckIndex does not append
// over it, so a later setter assigns it again.
void TOraNestTable::DeleteItem(std::int32_t index) {
  CheckAlloc(true);
  Check(OCITableDelete(env_, hOCIError, index, static_cast<OCITable*>(instance_)));
}
