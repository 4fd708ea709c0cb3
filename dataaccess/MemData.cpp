/*
 * Classifies the type codes, lays out records as aligned field slots followed by 16-bit
 * indicators, and keeps fetched records in blocks whose items form one doubly linked list.
 * GotoFirst and GotoNext call the virtual Fetch when the list runs out; in forward-only mode
 * GotoNext frees each block once the position has left it.
 */
#include "dataaccess/MemData.h"

#include <algorithm>
#include <cstring>

bool IsComplexFieldType(std::uint16_t dataType) {
  switch (dataType) {
    case dkBlob:
    case dkMemo:
    case dkObject:
    case dkReference:
    case dkArray:
    case dkTable:
    case dkExtString:
    case dkExtVarBytes:
    case dkExtWideString:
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

bool IsBlobFieldType(std::uint16_t dataType) {
  switch (dataType) {
    case dkBlob:
    case dkMemo:
    case dkOraBlob:
    case dkOraClob:
    case dkBFile:
    case dkCFile:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// TFieldDesc
// ---------------------------------------------------------------------------

TFieldDesc::~TFieldDesc() {
  // The description holds one reference to its type and gives it up here.
  if (objectType_) objectType_->Release();
}

void TFieldDesc::SetObjectType(TSharedObject* type) {
  // Setting the held type again leaves the count as it is.
  if (type == objectType_) return;
  if (type) type->AddRef();
  if (objectType_) objectType_->Release();
  objectType_ = type;
}

// ---------------------------------------------------------------------------
// TData
// ---------------------------------------------------------------------------

TFieldDesc* TData::FieldByNo(int fieldNo) const {
  // Attributes have a ParentField and are skipped, so numbers match top-level columns only.
  for (const auto& field : fields_)
    if (field->ParentField == nullptr && field->FieldNo == fieldNo) return field.get();
  return nullptr;
}

void TData::InitRecordLayout() {
  std::uint32_t offset = 0;
  int topLevel = 0;
  for (auto& field : fields_) {
    if (field->ParentField != nullptr) continue;
    ++topLevel;
    // Each value starts at its natural alignment, so that the client library can
    // write native integers, doubles and length cells straight into the record.
    std::uint32_t align = 1;
    switch (field->DataType) {
      case dkWideString:
      case dkVarBytes:
        align = 2;
        break;
      case dkInteger:
      case dkBoolean:
        align = 4;
        break;
      case dkFloat:
        align = 8;
        break;
      default:
        if (IsComplexFieldType(field->DataType)) align = alignof(void*);
        break;
    }
    // Rounds up to a multiple of the power-of-two align: offset 5 with align 4 gives (5+3)&~3 = 8.
    offset = (offset + align - 1) & ~(align - 1);
    field->Offset = offset;
    // Only top-level fields get a slot here; Size is taken as set by the description.
    offset += field->Size;
  }
  // Indicators are 16-bit: keep them aligned.
  dataSize_ = (offset + 1u) & ~std::size_t{1};
  recordSize_ = dataSize_ + static_cast<std::size_t>(topLevel) * sizeof(std::int16_t);
}

int TData::IndicatorIndex(const TFieldDesc& field) const {
  int index = 0;
  for (const auto& f : fields_) {
    if (f->ParentField != nullptr) continue;
    // The position counts top-level fields only, matching the order InitRecordLayout used.
    if (f.get() == &field) return index;
    ++index;
  }
  return -1;
}

std::int16_t* TData::Indicator(std::byte* record, const TFieldDesc& field) const {
  return reinterpret_cast<std::int16_t*>(record + dataSize_) + IndicatorIndex(field);
}

bool TData::GetNull(const std::byte* record, const TFieldDesc& field) const {
  std::int16_t value;
  // memcpy reads the indicator without relying on the alignment of the record pointer.
  std::memcpy(&value,
              record + dataSize_ + static_cast<std::size_t>(IndicatorIndex(field)) * sizeof value,
              sizeof value);
  // Only -1 means null; every other value counts as present.
  return value == -1;
}

// ---------------------------------------------------------------------------
// TMemData
// ---------------------------------------------------------------------------

std::size_t TMemData::ItemSize() const {
  const std::size_t align = alignof(std::max_align_t);
  // Header and record are each rounded up to max_align_t so every record starts max-aligned: with
  // align 16, a 20-byte record takes 32 bytes.
  std::size_t header = (sizeof(TItemHeader) + align - 1) / align * align;
  std::size_t record = (recordSize_ + align - 1) / align * align;
  // An empty record still takes one alignment unit.
  return header + std::max<std::size_t>(record, align);
}

std::byte* TMemData::RecordOf(TItemHeader* item) const {
  const std::size_t align = alignof(std::max_align_t);
  // Must round exactly as ItemSize does, or records would overlap the next header.
  return reinterpret_cast<std::byte*>(item) + (sizeof(TItemHeader) + align - 1) / align * align;
}

TBlockHeader* TMemData::AllocBlock(int count) {
  auto block = std::make_unique<TBlockHeader>();
  const std::size_t size = ItemSize() * static_cast<std::size_t>(count);
  // operator new[] aligns to __STDCPP_DEFAULT_NEW_ALIGNMENT__, enough for headers and records.
  block->Memory.reset(new std::byte[size]());
  block->ItemCount = count;
  for (int i = 0; i < count; ++i) {
    // Each item header is constructed in place; only its Block link is set.
    auto* item = new (block->Memory.get() + ItemSize() * static_cast<std::size_t>(i)) TItemHeader;
    item->Block = block.get();
  }
  blocks_.push_back(std::move(block));
  return blocks_.back().get();
}

void TMemData::FreeBlock(TBlockHeader* block) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [block](const auto& b) { return b.get() == block; });
  // Erasing the owning pointer frees the memory; an unknown block is ignored.
  if (it != blocks_.end()) blocks_.erase(it);
}

TItemHeader* TMemData::ItemOf(TBlockHeader* block, int index) const {
  return reinterpret_cast<TItemHeader*>(block->Memory.get() +
                                        ItemSize() * static_cast<std::size_t>(index));
}

void TMemData::AppendItem(TItemHeader* item) {
  item->Prev = lastItem_;
  item->Next = nullptr;
  if (lastItem_)
    lastItem_->Next = item;
  else
    firstItem_ = item;
  lastItem_ = item;
  // Order comes from the running count, so it keeps growing after forward-only reading frees
  // earlier blocks.
  item->Order = ++recordCount_;
  ++item->Block->UsedItems;
}

void TMemData::ClearItems() {
  blocks_.clear();
  // Every item pointer points into the freed blocks, so all three are reset together.
  firstItem_ = lastItem_ = currentItem_ = nullptr;
  recordCount_ = 0;
  endOfData_ = false;
}

bool TMemData::GotoFirst() {
  // Fetch is called only while the list is empty and the end has not been reached.
  if (firstItem_ == nullptr && !endOfData_) Fetch();
  currentItem_ = firstItem_;
  return currentItem_ != nullptr;
}

bool TMemData::GotoNext() {
  if (currentItem_ == nullptr) return false;
  // After a fetch the link is checked again, since Fetch may bring no records.
  if (currentItem_->Next == nullptr && !endOfData_) Fetch();
  if (currentItem_->Next == nullptr) return false;
  currentItem_ = currentItem_->Next;
  TItemHeader* previous = currentItem_->Prev;
  // Freeing happens only when the move crosses into another block.
  if (UniDirectional && previous != nullptr && previous->Block != currentItem_->Block) {
    // Every record before this one lives in the block just left (the earlier
    // ones went the same way).
    TBlockHeader* done = previous->Block;
    // The new current item is unlinked from the old block before the block is freed.
    currentItem_->Prev = nullptr;
    firstItem_ = currentItem_;
    // ReleaseBlock runs first so a descendant can drop values the records point to.
    ReleaseBlock(done);
    FreeBlock(done);
  }
  return true;
}
