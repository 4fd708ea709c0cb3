// Large objects: TOraLob, LOB parameters of a command, and LOB elements of
// collections (see OraLob.h).
#include "oracle/OraLob.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "oracle/Ora.h"
#include "oracle/OraClasses.h"
#include "oracle/OraError.h"
#include "oracle/OraObjects.h"

using namespace oci;

namespace {

constexpr ub4 kAttrEnv = 5;          // OCI_ATTR_ENV
constexpr ub1 kCharsetImplicit = 1;  // SQLCS_IMPLICIT
constexpr ub1 kCharsetNational = 2;  // SQLCS_NCHAR
constexpr ub1 kTempBlob = 1;         // OCI_TEMP_BLOB
constexpr ub1 kTempClob = 2;         // OCI_TEMP_CLOB
constexpr OCIDuration kDurationSession = 10;
constexpr ub1 kOnePiece = 0, kFirstPiece = 1, kNextPiece = 2, kLastPiece = 3;

bool IsLead(unsigned char c) {
  return (c & 0xC0) != 0x80;
}
// UTF-16 code units of UTF-8 text: the unit the server counts CLOB lengths in.
std::size_t CountUnits(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if (IsLead(c)) n += c >= 0xF0 ? 2 : 1;
  return n;
}
// The end of the longest prefix of s[from..] not above `limit` bytes that ends
// on a whole UTF-8 character.
std::size_t PieceEnd(const std::string& s, std::size_t from, std::size_t limit, bool clob) {
  std::size_t end = std::min(s.size(), from + limit);
  if (!clob || end == s.size()) return end;
  while (end > from && !IsLead(static_cast<unsigned char>(s[end]))) --end;
  return end > from ? end : std::min(s.size(), from + limit);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TOraLob

TOraLob::TOraLob(std::uint16_t dataType, OCISvcCtx* svcCtx) : dataType_(dataType) {
  if (dataType_ != dkOraClob && dataType_ != dkOraBlob) RaiseError("Data type is not supported.");
  if (svcCtx) SetOCISvcCtx(svcCtx);
}

TOraLob::~TOraLob() {
  FreeLob();
}

void TOraLob::SetDataType(std::uint16_t value) {
  if (value != dkOraClob && value != dkOraBlob) RaiseError("Data type is not supported.");
  if (value == dataType_) return;
  FreeLob();
  dataType_ = value;
}

void TOraLob::SetOCISvcCtx(OCISvcCtx* value) {
  if (value == svcCtx_) return;
  FreeLob();
  svcCtx_ = value;
  env_ = nullptr;
  if (value) {
    OCIEnv* env = nullptr;
    Check(OCIAttrGet(value, OCI_HTYPE_SVCCTX, &env, nullptr, kAttrEnv, hOCIError));
    env_ = env;
  }
}

void TOraLob::CheckSession() const {
  if (!svcCtx_) RaiseError("OCISvcCtx is not defined");
}

void TOraLob::CheckLocator() const {
  if (!locator_) RaiseError("Object is not allocated");
}

void TOraLob::AllocLob() {
  CheckSession();
  if (locator_) return;
  void* descriptor = nullptr;
  Check(OCIDescriptorAlloc(env_, &descriptor, OCI_DTYPE_LOB, 0, nullptr));
  locator_ = static_cast<OCILobLocator*>(descriptor);
}

void TOraLob::FreeLob() noexcept {
  if (!locator_) return;
  if (madeTemporary_) FreeTemporary();
  try {
    OCIDescriptorFree(locator_, OCI_DTYPE_LOB);
  } catch (...) {
    // The client library is gone (unloaded): so is the descriptor.
  }
  locator_ = nullptr;
}

void TOraLob::CreateTemporary() {
  AllocLob();
  if (madeTemporary_) FreeTemporary();
  Check(OCILobCreateTemporary(svcCtx_, hOCIError, locator_, 0,
                              national_ ? kCharsetNational : kCharsetImplicit,
                              IsClob() ? kTempClob : kTempBlob, 0, kDurationSession));
  madeTemporary_ = true;
  emptyTemporary_ = true;
}

bool TOraLob::IsTemporary() {
  if (!locator_) return false;
  oci::boolean flag = 0;
  Check(OCILobIsTemporary(env_, hOCIError, locator_, &flag));
  return flag != 0;
}

bool TOraLob::IsInit() {
  if (!locator_) return false;
  oci::boolean flag = 0;
  Check(OCILobLocatorIsInit(env_, hOCIError, locator_, &flag));
  return flag != 0;
}

void TOraLob::FreeTemporary() noexcept {
  madeTemporary_ = false;
  emptyTemporary_ = false;
  if (!locator_ || !svcCtx_) return;
  // Runs on cleanup paths too: a connection that is gone has freed its
  // temporary LOBs already, so a failure here changes nothing.
  try {
    oci::boolean temporary = 0;
    if (OCILobIsTemporary(env_, hOCIError, locator_, &temporary) == OCI_SUCCESS && temporary)
      OCILobFreeTemporary(svcCtx_, hOCIError, locator_);
  } catch (...) {
    // The client library is gone (unloaded), and its temporary LOBs with it.
  }
}

void TOraLob::SetValue(std::string value) {
  value_ = std::move(value);
  null_ = false;
}

void TOraLob::Clear() {
  value_.clear();
  null_ = true;
}

std::uint32_t TOraLob::LengthLob() {
  CheckSession();
  CheckLocator();
  ub4 length = 0;
  Check(OCILobGetLength(svcCtx_, hOCIError, locator_, &length));
  return length;
}

void TOraLob::ReadLob() {
  CheckSession();
  CheckLocator();
  value_ = ReadLobValue(svcCtx_, locator_, IsClob());
  null_ = false;
}

void TOraLob::WriteLob() {
  CheckSession();
  CheckLocator();
  const ub1 form = IsClob() && national_ ? kCharsetNational : kCharsetImplicit;
  const std::size_t total = value_.size();
  if (total > 0) {
    // Polling mode: the first piece announces the whole amount (in bytes: for
    // a CLOB in a varying-width client character set OCI takes the amount to
    // write in bytes), and the server answers OCI_NEED_DATA until the last
    // piece has come.
    ub4 amount = static_cast<ub4>(total);
    std::size_t from = 0;
    bool first = true;
    while (from < total) {
      const std::size_t end = PieceEnd(value_, from, PieceSize, IsClob());
      const bool last = end == total;
      const ub1 piece = first ? (last ? kOnePiece : kFirstPiece) : (last ? kLastPiece : kNextPiece);
      sword status = OCILobWrite(svcCtx_, hOCIError, locator_, &amount, 1,
                                 const_cast<char*>(value_.data() + from),
                                 static_cast<ub4>(end - from), piece, nullptr, nullptr, 0, form);
      if (status != OCI_NEED_DATA) Check(status);
      if (last && status == OCI_NEED_DATA) RaiseError("Lob write is not complete");
      from = end;
      first = false;
    }
  }
  // An older, longer value is cut to this one; a LOB made empty just now has none.
  if (!emptyTemporary_) {
    const ub4 length = static_cast<ub4>(IsClob() ? CountUnits(value_) : total);
    if (LengthLob() > length) TrimLob(length);
  }
  emptyTemporary_ = false;
}

void TOraLob::TrimLob(std::uint32_t newLength) {
  CheckSession();
  CheckLocator();
  Check(OCILobTrim(svcCtx_, hOCIError, locator_, newLength));
}

std::string ReadLobValue(OCISvcCtx* svcCtx, OCILobLocator* locator, bool clob) {
  ub4 length = 0;
  Check(OCILobGetLength(svcCtx, hOCIError, locator, &length));
  std::string value;
  if (length == 0) return value;
  value.reserve(clob ? length * 2 : length);
  std::unique_ptr<char[]> buffer(new char[TOraLob::PieceSize]);
  // Polling mode: one call per piece while the server answers OCI_NEED_DATA.
  // A character LOB comes back in the client's character set, and the amount
  // of each piece is then in bytes.
  ub4 amount = length;
  for (;;) {
    sword status = OCILobRead(svcCtx, hOCIError, locator, &amount, 1, buffer.get(),
                              TOraLob::PieceSize, nullptr, nullptr, 0, kCharsetImplicit);
    if (status != OCI_NEED_DATA && status != OCI_NO_DATA) Check(status);
    if (status == OCI_NO_DATA) break;
    value.append(buffer.get(), amount);
    if (status != OCI_NEED_DATA) break;
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// TLobLocators

OCILobLocator* TLobLocators::Alloc() {
  list_.reserve(list_.size() + 1);
  void* descriptor = nullptr;
  Check(OCIDescriptorAlloc(hOCIEnv, &descriptor, OCI_DTYPE_LOB, 0, nullptr));
  list_.push_back(static_cast<OCILobLocator*>(descriptor));
  return list_.back();
}

void TLobLocators::Clear() noexcept {
  try {
    for (OCILobLocator* locator : list_) OCIDescriptorFree(locator, OCI_DTYPE_LOB);
  } catch (...) {
    // The client library is gone (unloaded), and its descriptors with it.
  }
  list_.clear();
}

void AllocLobSlots(TLobLocators& pool, std::byte* firstSlot, std::size_t rowSkip, int rows) {
  for (int r = 0; r < rows; ++r) {
    std::byte* slot = firstSlot + rowSkip * static_cast<std::size_t>(r);
    OCILobLocator* locator = nullptr;
    std::memcpy(&locator, slot, sizeof locator);
    if (locator) continue;
    locator = pool.Alloc();
    std::memcpy(slot, &locator, sizeof locator);
  }
}

std::unique_ptr<std::byte[]> LobRecordValue(OCISvcCtx* svcCtx, const std::byte* slot, bool clob) {
  OCILobLocator* locator = nullptr;
  std::memcpy(&locator, slot, sizeof locator);
  const std::string value = ReadLobValue(svcCtx, locator, clob);
  const std::size_t length = value.size();
  std::unique_ptr<std::byte[]> record(new std::byte[sizeof length + length]);
  std::memcpy(record.get(), &length, sizeof length);
  std::memcpy(record.get() + sizeof length, value.data(), length);
  return record;
}

std::string LobRecordText(const std::byte* value) {
  std::size_t length = 0;
  std::memcpy(&length, value, sizeof length);
  return std::string(reinterpret_cast<const char*>(value + sizeof length), length);
}

// ---------------------------------------------------------------------------------------------
// TOraParam and TOCICommand: LOB parameters

namespace {

TOraLob* LobOf(TOraParam& param, TFieldType kind) {
  if (param.DataType() == ftUnknown) param.SetDataType(kind);
  if (param.DataType() != kind) return nullptr;
  return dynamic_cast<TOraLob*>(param.ParamObject());
}

}  // namespace

TOraLob* TOraParam::GetAsOraClob() {
  return LobOf(*this, ftOraClob);
}

TOraLob* TOraParam::GetAsOraBlob() {
  return LobOf(*this, ftOraBlob);
}

void TOCICommand::BindLobParam(TOraParamDesc& param, ub2 externalType) {
  TOraLob* lob = dynamic_cast<TOraLob*>(param.GetObject());
  if (!lob) RaiseError("Data type is not supported.");
  const TParamDirection direction = param.GetParamType();
  if (direction != pdInput && direction != pdOutput && direction != pdInputOutput &&
      direction != pdResult)
    RaiseError("Lob parameter should be Input or Output");
  const std::string name = param.IsQuoted() ? "\"" + param.GetName() + "\"" : param.GetName();
  if (iterCount_ > 1) RaiseError("Type is not allowed in DML array");

  lob->SetOCISvcCtx(connection8_->GetSvcCtx());
  const bool input = direction == pdInput || direction == pdInputOutput;
  if (input && !lob->IsNull() && lob->Size() > 0) {
    lob->CreateTemporary();
    lob->WriteLob();
    param.IndicatorPtr()[0] = 0;
  } else {
    lob->FreeLob();
    lob->AllocLob();
    param.IndicatorPtr()[0] = -1;
  }
  OCIBind* bind = nullptr;
  Check(OCIBindByName(cursor_->Stmt(), &bind, errorHandle_,
                      reinterpret_cast<const OraText*>(name.c_str()), static_cast<sb4>(name.size()),
                      lob->LocatorPtr(), static_cast<sb4>(sizeof(OCILobLocator*)), externalType,
                      param.IndicatorPtr(), nullptr, nullptr, 0, nullptr, OCI_DEFAULT));
  param.SetBindHandle(bind);
  *param.ActualLengthPtr() = 1;
}

void TOCICommand::EndLobParams(bool succeeded) {
  for (int i = 0; i < params_.Count(); ++i) {
    auto& param = static_cast<TOraParamDesc&>(params_[i]);
    const std::uint16_t dataType = param.GetDataType();
    if (dataType != dkOraBlob && dataType != dkOraClob) continue;
    TOraLob* lob = dynamic_cast<TOraLob*>(param.GetObject());
    if (!lob || !lob->Locator()) continue;
    const TParamDirection direction = param.GetParamType();
    if (succeeded && direction != pdInput) {
      if (param.IndicatorPtr()[0] == -1)
        lob->Clear();
      else
        lob->ReadLob();
      // An OUT value made by PL/SQL is a temporary LOB that the client frees.
      lob->FreeTemporary();
    }
    lob->FreeLob();
  }
}

// ---------------------------------------------------------------------------------------------
// TOraArray: LOB elements

void TOraArray::SetItemAsLob(std::int32_t index, const std::string& value, std::uint16_t kind) {
  CheckAlloc(true);
  CheckIndex(index);
  const std::uint16_t type = ItemType();
  if (type != kind)
    throw EConvertError(kind == dkOraClob ? "Cannot convert type to Clob"
                                          : "Cannot convert type to Blob");
  // The element gets a temporary LOB of its own, kept until the instance is
  // freed: the server reads it when the collection is bound.
  auto lob = std::make_unique<TOraLob>(kind, svcCtx_);
  lob->SetValue(value);
  lob->CreateTemporary();
  lob->WriteLob();
  static const OCIInd notNull = 0;
  AssignElem(index, lob->Locator(), &notNull);
  itemLobs_.push_back(lob.release());
  SetNotNull();
}

void TOraArray::SetItemAsLobText(std::int32_t index, const std::string& text) {
  SetItemAsLob(index, text, dkOraClob);
}

void TOraArray::SetItemAsLobBytes(std::int32_t index, const std::string& bytes) {
  SetItemAsLob(index, bytes, dkOraBlob);
}

std::string TOraArray::GetItemAsLob(std::int32_t index) {
  CheckAlloc(true);
  const std::uint16_t type = ItemType();
  if (type != dkOraClob && type != dkOraBlob) throw EConvertError("Cannot convert type to Clob");
  void* elem = nullptr;
  OCIInd* indicator = nullptr;
  if (!GetElem(index, elem, indicator) || !elem || (indicator && *indicator != 0)) return {};
  OCILobLocator* locator = *static_cast<OCILobLocator**>(elem);
  if (!locator) return {};
  return ReadLobValue(svcCtx_, locator, type == dkOraClob);
}

void TOraArray::ReleaseItemLobs() noexcept {
  for (TOraLob* lob : itemLobs_) lob->Release();
  itemLobs_.clear();
}
