// Large objects: TOraLob, the value object of CLOB, NCLOB and BLOB parameters and
// collection elements, and the locators of LOB columns in a record set.
//
// A TOraLob keeps its whole value on the client (the layer's LOB caching) and
// moves it to and from an OCI locator in pieces of PieceSize bytes:
//   * an input parameter's value is written into a temporary LOB before the
//     execution, and the locator of that temporary LOB is bound; it is freed
//     when the execution has ended;
//   * an output parameter binds an empty locator, which the execution fills;
//     its value is read after an execution that succeeded.
// Character LOBs hold UTF-8 text; their lengths and offsets on the server count
// characters (UTF-16 code units), those of binary LOBs count bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/MemData.h"
#include "oracle/OraCall.h"

class TOraLob : public TSharedObject {
 public:
  explicit TOraLob(std::uint16_t dataType = dkOraClob, OCISvcCtx* svcCtx = nullptr);
  ~TOraLob() override;

  // dkOraClob or dkOraBlob.
  std::uint16_t DataType() const { return dataType_; }
  void SetDataType(std::uint16_t value);
  bool IsClob() const { return dataType_ == dkOraClob; }
  // NCLOB: the national character set form.
  bool National() const { return national_; }
  void SetNational(bool value) { national_ = value; }

  OCISvcCtx* GetOCISvcCtx() const { return svcCtx_; }
  // Stores the service context and reads its environment.
  void SetOCISvcCtx(OCISvcCtx* value);

  // The locator descriptor (null until AllocLob).
  OCILobLocator* Locator() const { return locator_; }
  OCILobLocator** LocatorPtr() { return &locator_; }
  // Allocates a locator when none is held; FreeLob frees a temporary LOB made
  // here and the locator.
  void AllocLob();
  void FreeLob() noexcept;
  // Makes the locator a new, empty temporary LOB of this LOB's kind.
  void CreateTemporary();
  bool IsTemporary();
  bool IsInit();
  // Frees the temporary LOB the locator holds, whoever made it (OUT values of
  // PL/SQL are temporary LOBs the client frees).
  void FreeTemporary() noexcept;

  // The cached value: UTF-8 text for character LOBs, bytes for binary ones.
  const std::string& Value() const { return value_; }
  void SetValue(std::string value);
  std::string AsString() const { return value_; }
  void SetAsString(const std::string& value) { SetValue(value); }
  bool IsNull() const { return null_; }
  void Clear();
  std::size_t Size() const { return value_.size(); }

  // Length on the server side: characters of a CLOB, bytes of a BLOB.
  std::uint32_t LengthLob();
  // Reads the locator's whole value into the cache, in pieces.
  void ReadLob();
  // Writes the cache into the locator (which must be initialised), in pieces,
  // and trims what was there beyond it.
  void WriteLob();
  // Cuts the server value to newLength characters or bytes.
  void TrimLob(std::uint32_t newLength);

  // Bytes moved by one OCILobRead or OCILobWrite call.
  static inline std::uint32_t PieceSize = 64 * 1024;

 private:
  void CheckSession() const;
  void CheckLocator() const;

  std::uint16_t dataType_;
  bool national_ = false;
  OCISvcCtx* svcCtx_ = nullptr;
  OCIEnv* env_ = nullptr;
  OCILobLocator* locator_ = nullptr;
  bool madeTemporary_ = false;
  // The locator holds a temporary LOB made empty and not yet written: a write needs no trim
  // (and no length query, a server round trip) after it.
  bool emptyTemporary_ = false;
  std::string value_;
  bool null_ = true;
};

// Reads a whole LOB from a locator, in pieces; used by the record set for LOB
// columns and by TOraLob.
std::string ReadLobValue(OCISvcCtx* svcCtx, OCILobLocator* locator, bool clob);

// A fetched LOB in a record: the value read from the locator in `slot`, kept as
// its length followed by its bytes; LobRecordText gives the value back.
std::unique_ptr<std::byte[]> LobRecordValue(OCISvcCtx* svcCtx, const std::byte* slot, bool clob);
std::string LobRecordText(const std::byte* value);

// Locators of the fetch buffer of a record set: allocated once per buffer row
// and freed together.
class TLobLocators {
 public:
  TLobLocators() = default;
  ~TLobLocators() { Clear(); }
  TLobLocators(const TLobLocators&) = delete;
  TLobLocators& operator=(const TLobLocators&) = delete;

  // A new locator descriptor of the process environment, owned here.
  OCILobLocator* Alloc();
  void Clear() noexcept;

 private:
  std::vector<OCILobLocator*> list_;
};

// Gives every row slot of a LOB column in a fetch buffer a locator of `pool`.
void AllocLobSlots(TLobLocators& pool, std::byte* firstSlot, std::size_t rowSkip, int rows);
