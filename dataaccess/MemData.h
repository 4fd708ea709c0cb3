// In-memory record storage of the data sets: the shared-object base of value
// objects and type descriptors, the internal data type codes, field descriptions,
// the record layout and the blocks of fetched records.
//
// A record is the data area (each field at its Offset) followed by one 16-bit
// indicator per field (-1 null). Records live in blocks of FetchRows items; each
// item is a header followed by the record. Complex kinds keep a pointer in the
// data area to a value held elsewhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Reference-counted base of value objects and type descriptors: the count is 1
// after construction; Release destroys the object when it drops the last
// reference.
class TSharedObject {
 public:
  TSharedObject() = default;
  virtual ~TSharedObject() = default;
  TSharedObject(const TSharedObject&) = delete;
  TSharedObject& operator=(const TSharedObject&) = delete;

  int RefCount() const { return refCount_.load(); }
  void AddRef() { refCount_.fetch_add(1); }
  // Gives up one reference; the last one destroys the object.
  void Release() {
    if (refCount_.fetch_sub(1) == 1) delete this;
  }

 private:
  std::atomic<int> refCount_{1};
};

// Internal data type codes: parameter descriptions, record-set columns and object
// attributes share this numbering.
inline constexpr std::uint16_t dkUnknown = 0;
inline constexpr std::uint16_t dkString = 1;
inline constexpr std::uint16_t dkSmallint = 3;
inline constexpr std::uint16_t dkInteger = 4;
inline constexpr std::uint16_t dkFloat = 5;
inline constexpr std::uint16_t dkDate = 6;
inline constexpr std::uint16_t dkTime = 7;
inline constexpr std::uint16_t dkDateTime = 8;
inline constexpr std::uint16_t dkBoolean = 10;
inline constexpr std::uint16_t dkBlob = 13;
inline constexpr std::uint16_t dkMemo = 14;
inline constexpr std::uint16_t dkObject = 15;
inline constexpr std::uint16_t dkReference = 16;
inline constexpr std::uint16_t dkArray = 17;
inline constexpr std::uint16_t dkTable = 18;
inline constexpr std::uint16_t dkExtString = 20;
inline constexpr std::uint16_t dkBytes = 21;
inline constexpr std::uint16_t dkVarBytes = 22;
inline constexpr std::uint16_t dkExtVarBytes = 23;
inline constexpr std::uint16_t dkWideString = 25;
inline constexpr std::uint16_t dkExtWideString = 26;
inline constexpr std::uint16_t dkCursor = 101;
inline constexpr std::uint16_t dkOraBlob = 102;
inline constexpr std::uint16_t dkOraClob = 103;
inline constexpr std::uint16_t dkBFile = 104;
inline constexpr std::uint16_t dkCFile = 105;
inline constexpr std::uint16_t dkLabel = 106;
inline constexpr std::uint16_t dkFixedChar = 107;
inline constexpr std::uint16_t dkTimeStamp = 109;
inline constexpr std::uint16_t dkTimeStampTZ = 110;
inline constexpr std::uint16_t dkTimeStampLTZ = 111;
inline constexpr std::uint16_t dkIntervalYM = 112;
inline constexpr std::uint16_t dkIntervalDS = 113;
inline constexpr std::uint16_t dkNumber = 115;
inline constexpr std::uint16_t dkXML = 116;
inline constexpr std::uint16_t dkFixedWideChar = 117;

// Kinds whose record slot holds a pointer to a separately held value.
bool IsComplexFieldType(std::uint16_t dataType);
// Kinds kept in blob objects (LONG, LONG RAW and the LOB kinds).
bool IsBlobFieldType(std::uint16_t dataType);

// Bytes of a pointer slot in a record (complex kinds).
inline constexpr std::uint16_t kPointerSlotSize = sizeof(void*);

// One column of a record set (or one attribute of an object type).
class TFieldDesc {
 public:
  TFieldDesc() = default;
  virtual ~TFieldDesc();
  TFieldDesc(const TFieldDesc&) = delete;
  TFieldDesc& operator=(const TFieldDesc&) = delete;

  std::string Name;
  std::string ColumnName;
  std::uint16_t FieldNo = 0;  // 1-based position
  std::uint16_t DataType = dkUnknown;
  std::uint16_t DataSubtype = 0;
  std::uint16_t Length = 0;
  std::uint16_t Scale = 0;
  std::uint16_t Size = 0;  // bytes in the record
  std::uint32_t Offset = 0;
  bool Required = false;
  bool Fixed = false;
  bool Hidden = false;
  TFieldDesc* ParentField = nullptr;  // the object column of an attribute, else null
  void* DefineHandle = nullptr;       // OCI define of the last fetch set-up

  // Type descriptor of an object, collection or REF column; the description holds
  // one reference to it.
  TSharedObject* ObjectType() const { return objectType_; }
  void SetObjectType(TSharedObject* type);

 private:
  TSharedObject* objectType_ = nullptr;
};

using TFieldDescs = std::vector<std::unique_ptr<TFieldDesc>>;

// Record layout and field access over one record buffer.
class TData {
 public:
  TData() = default;
  virtual ~TData() = default;
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  TFieldDescs& Fields() { return fields_; }
  const TFieldDescs& Fields() const { return fields_; }
  // Description with the given 1-based number among the top-level fields, or null.
  TFieldDesc* FieldByNo(int fieldNo) const;

  // Assigns offsets in field order, each at the natural alignment of its kind, and
  // computes the data and record sizes.
  void InitRecordLayout();
  std::size_t DataSize() const { return dataSize_; }
  std::size_t RecordSize() const { return recordSize_; }
  // Index of a field among the top-level fields (its indicator position).
  int IndicatorIndex(const TFieldDesc& field) const;
  std::int16_t* Indicator(std::byte* record, const TFieldDesc& field) const;
  bool GetNull(const std::byte* record, const TFieldDesc& field) const;

 protected:
  TFieldDescs fields_;
  std::size_t dataSize_ = 0;
  std::size_t recordSize_ = 0;
};

// Header of one item of the record list; the record follows it.
struct TItemHeader {
  struct TBlockHeader* Block = nullptr;
  TItemHeader* Prev = nullptr;
  TItemHeader* Next = nullptr;
  TItemHeader* Rollback = nullptr;  // link used by cached updates
  std::uint8_t Status = 0;
  std::uint8_t UpdateResult = 0;
  std::int32_t Order = 0;  // 1-based order of the record
  std::uint8_t Flag = 0;
};

// A block of items; items in use form part of the record list.
struct TBlockHeader {
  std::unique_ptr<std::byte[]> Memory;
  int ItemCount = 0;
  int UsedItems = 0;
};

// Record storage in blocks with a doubly linked list of fetched records.
class TMemData : public TData {
 public:
  TMemData() = default;
  ~TMemData() override = default;

  // Start of the record that follows an item header.
  std::byte* RecordOf(TItemHeader* item) const;
  TItemHeader* FirstItem() const { return firstItem_; }
  TItemHeader* LastItem() const { return lastItem_; }
  TItemHeader* CurrentItem() const { return currentItem_; }
  int RecordCount() const { return recordCount_; }
  bool EndOfData() const { return endOfData_; }

  // Moves to the first record (fetching when there is none yet); false when none.
  bool GotoFirst();
  // Moves to the next record, fetching further blocks on demand; false at the end.
  // With UniDirectional set, the block left behind is freed, so a forward read
  // holds one block of records at a time.
  bool GotoNext();

  bool UniDirectional = false;

 protected:
  // Allocates a block of count items, zero-filled; owned by this object.
  TBlockHeader* AllocBlock(int count);
  // Frees a block (its items must be unlinked).
  void FreeBlock(TBlockHeader* block);
  // Item i of a block.
  TItemHeader* ItemOf(TBlockHeader* block, int index) const;
  // Appends an item to the record list and numbers it.
  void AppendItem(TItemHeader* item);
  // Frees all records and blocks and resets the position.
  void ClearItems();
  // Fetches the next block of records; false when none came. Sets endOfData_.
  virtual bool Fetch() { return false; }
  // A block's records are about to be freed (forward-only reading).
  virtual void ReleaseBlock(TBlockHeader*) {}

  bool endOfData_ = false;

 private:
  std::size_t ItemSize() const;

  std::vector<std::unique_ptr<TBlockHeader>> blocks_;
  TItemHeader* firstItem_ = nullptr;
  TItemHeader* lastItem_ = nullptr;
  TItemHeader* currentItem_ = nullptr;
  int recordCount_ = 0;
};
