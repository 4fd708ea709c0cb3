// Large-object locators (OCILobLocator): the descriptor that carries a CLOB,
// NCLOB or BLOB value on the client side, and the conversions between
// locators, bind and define cells, collection elements and server values.
//
// The server keeps a LOB column's whole value in its row (CLOB as UTF-8 text,
// BLOB as bytes); a locator holds a value of its own:
//   * a temporary LOB (OCILobCreateTemporary) is read and written freely and is
//     sent by value when it is bound;
//   * a locator filled by a fetch or an OUT bind holds a copy of the value as
//     the statement returned it; reading works, writing raises ORA-22920, as a
//     real server does for a row that is not locked.
// CLOB amounts and offsets count UTF-16 code units, as Oracle counts them.
#pragma once

#include <memory>
#include <string>

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

constexpr ub1 kTempBlob = 1;  // OCI_TEMP_BLOB
constexpr ub1 kTempClob = 2;  // OCI_TEMP_CLOB

struct LobLocator : Handle {
  explicit LobLocator(Env* e) : Handle(OCI_DTYPE_LOB, e) {}

  ub2 lobType = 0;  // 0 while not initialised, else SQLT_CLOB or SQLT_BLOB
  ub1 csfrm = SQLCS_IMPLICIT;
  bool temporary = false;
  bool readOnly = false;  // a copy of a value the server returned
  bool open = false;
  std::string data;  // CLOB: UTF-8; BLOB: bytes
  size_t units = 0;  // CLOB: length in UTF-16 code units; BLOB: bytes

  // Last character position looked up, so that reading or writing a CLOB in
  // consecutive pieces does not rescan the text from its start.
  size_t markUnit = 0, markByte = 0;

  // Piecewise read or write in progress (polling mode).
  struct Stream {
    bool active = false;
    size_t pos = 0;        // next unit (CLOB) or byte (BLOB), 0-based
    size_t remaining = 0;  // units still wanted by a read, SIZE_MAX for all
    ub8 done = 0;          // amount moved so far
    std::string pending;   // the incomplete UTF-8 character a write piece ended with
  };
  Stream read, write;

  bool isClob() const { return lobType == SQLT_CLOB; }
  void setData(std::string bytes);
};

bool IsLobDty(ub2 dty);
LobLocator* AsLob(const void* p);

// A new locator descriptor (OCIDescriptorAlloc of OCI_DTYPE_LOB).
Handle* NewLobDescriptor(Env* env);

// Bind and define cells hold an OCILobLocator*: the value it carries, or a
// value the server returned stored into it.
Value ReadLobCell(const void* cell);
void WriteLobCell(void* cell, ub2 dty, const Value& v);

// Collection elements of CLOB and BLOB types.
void AssignLobElem(ElemKind kind, Elem& e, const void* locator);
Value LobElemValue(const Elem& e);
void SetLobElem(ElemKind kind, Elem& e, const Value& v);
void* LobElemCell(ElemKind kind, Elem& e);  // OCILobLocator** for OCICollGetElem
void CopyLobElem(const Elem& from, Elem& to);

}  // namespace ociemu::oci
