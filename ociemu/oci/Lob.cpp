// The OCILob* entry points over client-side locators (see Lob.h).
#include "ociemu/oci/Lob.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ociemu/oci/Codec.h"

namespace ociemu::oci {

namespace {

// Reported by OCILobGetChunkSize for BLOB locators; CLOB locators report half of it, 4066.
constexpr ub4 kChunkSize = 8132;  // what a server with 8 KB blocks reports

// Thrown by CheckLob for a null, freed, foreign or uninitialised (lobType 0) locator, and by
// OCILobFreeTemporary for a locator that is not temporary.
OraError InvalidLocator() {
  return Ora(22275, "invalid LOB locator specified");
}
// Thrown for null output pointers, zero offsets, unknown piece codes, and a read buffer too small
// to hold even one character.
OraError BadLobArgument() {
  return Ora(24801, "illegal parameter value in OCI lob function");
}

// True for every byte that is not a UTF-8 continuation byte (10xxxxxx), so ASCII bytes count as
// leads too.
bool IsLead(unsigned char c) {
  return (c & 0xC0) != 0x80;
}
// UTF-16 code units of the UTF-8 character that starts with `lead`.
size_t UnitsOf(unsigned char lead) {
  // A four-byte sequence (lead 0xF0 or above) needs a surrogate pair in UTF-16 and so counts as 2
  // units; every shorter sequence counts as 1. For example, "é" (C3 A9) is 1 unit.
  return lead >= 0xF0 ? 2 : 1;
}
// Only lead bytes are counted, each weighted by UnitsOf: "a", "é" and one four-byte character give
// 1 + 1 + 2 = 4 units.
size_t CountUnits(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if (IsLead(c)) n += UnitsOf(c);
  return n;
}

// Byte position of CLOB unit `unit` (clamped to the end), remembered in the
// locator for the next consecutive look-up.
size_t ByteOfUnit(LobLocator& l, size_t unit) {
  // BLOB units are bytes, so the position is the unit itself, clamped to the data size.
  if (!l.isClob()) return std::min(unit, l.data.size());
  size_t u = 0, b = 0;
  // The remembered mark is reused only when it lies at or before the target and still inside the
  // data; otherwise the scan restarts from byte 0.
  if (l.markUnit <= unit && l.markByte <= l.data.size()) {
    u = l.markUnit;
    b = l.markByte;
  }
  // Each step moves past one lead byte and its continuation bytes. The loop stops at the end of
  // the data, so a unit beyond the end resolves to data.size(). A unit inside a surrogate pair
  // resolves to the byte after that character, and markUnit then records the overshoot.
  while (u < unit && b < l.data.size()) {
    u += UnitsOf(static_cast<unsigned char>(l.data[b]));
    ++b;
    while (b < l.data.size() && !IsLead(static_cast<unsigned char>(l.data[b]))) ++b;
  }
  // Consecutive pieces of a stream start where the previous one ended, so keeping the mark spares
  // a rescan from the start.
  l.markUnit = u;
  l.markByte = b;
  return b;
}

// needInit is false only for calls that must also accept a freshly allocated descriptor:
// OCILobCreateTemporary, OCILobIsTemporary, OCILobLocatorIsInit and the source of OCILobAssign.
LobLocator* CheckLob(const void* p, bool needInit = true) {
  LobLocator* l = AsLob(p);
  if (l == nullptr || (needInit && l->lobType == 0)) throw InvalidLocator();
  return l;
}

// readOnly is set on locators filled from fetched values (WriteLobCell, SetLobElem). It is cleared
// by OCILobCreateTemporary and copied by OCILobAssign.
void CheckWritable(const LobLocator& l) {
  if (l.readOnly) throw Ora(22920, "row containing the LOB value is not locked");
}

// Replaces `count` units at unit `pos` (0-based) by `bytes`, padding with
// spaces (CLOB) or zero bytes (BLOB) when `pos` lies beyond the end.
void WriteAt(LobLocator& l, size_t pos, std::string_view bytes) {
  // Padding is in bytes, which equals units here because a space or a zero byte is one unit. For
  // example, CLOB "ab" written with "x" at pos 4 becomes "ab  " and then "ab  x", with units 5.
  if (pos > l.units) {
    l.data.append(pos - l.units, l.isClob() ? ' ' : '\0');
    l.units = pos;
  }
  const size_t count = l.isClob() ? CountUnits(bytes) : bytes.size();
  const size_t from = ByteOfUnit(l, pos);
  // Writing at the end of the data is a plain append.
  if (from == l.data.size()) {
    l.data.append(bytes);
    l.units += count;
  } else {
    // endUnit is clamped to the current length, so a write running past the end replaces the tail
    // and extends the value. For example, with "hello" and "XYZ" at pos 3: from=3, to=5,
    // replaced=2, and the result is "helXYZ" with 5-2+3=6 units.
    const size_t endUnit = std::min(pos + count, l.units);
    const size_t to = ByteOfUnit(l, endUnit);
    // The removed units are counted from the bytes actually cut rather than taken as endUnit-pos,
    // because ByteOfUnit may overshoot by one unit on a surrogate pair.
    const size_t replaced =
        l.isClob() ? CountUnits(std::string_view(l.data).substr(from, to - from)) : to - from;
    l.data.replace(from, to - from, bytes);
    l.units = l.units - replaced + count;
  }
  // The mark points just past the written bytes, so the next piece of a stream resolves its start
  // without scanning.
  l.markUnit = pos + count;
  l.markByte = from + bytes.size();
}

// Client bytes of a CLOB write or read in character set `csid`.
std::string FromClient(const LobLocator& l, const void* buf, size_t len, ub2 csid) {
  const auto* p = static_cast<const char*>(buf);
  // UTF-16 client text is stored as UTF-8. An odd trailing byte is dropped by masking the length
  // to even, so 7 bytes give 3 code units. Any other input is stored as given, with no conversion.
  if (l.isClob() && csid == OCI_UTF16ID) return Utf16ToUtf8(std::string_view(p, len & ~size_t{1}));
  return std::string(p, len);
}

// Length of the leading part of `s` that ends on a whole UTF-8 character.
size_t WholeChars(std::string_view s) {
  // Scans back to the last lead byte and compares the bytes from it to the end with the sequence
  // length the lead announces. If no lead byte is found, the whole string is kept. For example,
  // "a" E2 82 has lead E2 needing 3 bytes but only 2 present, so the result is 1 and E2 82 are
  // held back.
  size_t end = s.size();
  size_t k = end;
  while (k > 0 && !IsLead(static_cast<unsigned char>(s[k - 1]))) --k;
  if (k == 0) return end;
  const auto lead = static_cast<unsigned char>(s[k - 1]);
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return end - (k - 1) >= need ? end : k - 1;
}

// Writes one piece of a streamed write at the stream position.
void WritePiece(LobLocator& l, const void* buf, ub4 len, ub2 csid, bool last) {
  // Bytes held back from the previous piece (a split UTF-8 character) are put in front of this
  // piece.
  std::string bytes = l.write.pending + FromClient(l, buf, len, csid);
  l.write.pending.clear();
  // Only non-final UTF-8 CLOB pieces hold back a partial character; the last piece writes whatever
  // remains.
  if (l.isClob() && csid != OCI_UTF16ID && !last) {
    const size_t whole = WholeChars(bytes);
    l.write.pending = bytes.substr(whole);
    bytes.resize(whole);
  }
  // The stream position and done are in units. done is the running total that OCILobWrite reports
  // through amtp.
  const size_t before = l.write.pos;
  WriteAt(l, before, bytes);
  const size_t count = l.isClob() ? CountUnits(bytes) : bytes.size();
  l.write.pos = before + count;
  l.write.done += count;
}

// Fills `buf` from the read stream: whole characters only. Returns the bytes
// stored and advances the stream.
ub4 ReadPiece(LobLocator& l, void* buf, ub4 bufl, ub2 csid) {
  // from is resolved through the mark, which for a continuing stream is cheap because ReadPiece
  // leaves the mark at the stream position.
  const size_t from = ByteOfUnit(l, l.read.pos);
  auto* out = static_cast<char*>(buf);
  // BLOB: copies the smallest of the buffer size, the requested amount left and the bytes left.
  if (!l.isClob()) {
    const size_t n = std::min({static_cast<size_t>(bufl), l.read.remaining, l.data.size() - from});
    std::memcpy(out, l.data.data() + from, n);
    l.read.pos += n;
    l.read.remaining -= n;
    l.read.done += n;
    return static_cast<ub4>(n);
  }
  const bool wide = csid == OCI_UTF16ID;
  size_t b = from, units = 0, outBytes = 0;
  // CLOB: copies whole characters one at a time and stops before the first character that would
  // overflow the buffer. In UTF-16 a character costs 2 bytes per unit, so a surrogate pair is
  // never split.
  while (b < l.data.size() && units < l.read.remaining) {
    const auto lead = static_cast<unsigned char>(l.data[b]);
    size_t e = b + 1;
    while (e < l.data.size() && !IsLead(static_cast<unsigned char>(l.data[e]))) ++e;
    const size_t u = UnitsOf(lead);
    const size_t size = wide ? u * 2 : e - b;
    if (outBytes + size > bufl) break;
    if (!wide) std::memcpy(out + outBytes, l.data.data() + b, size);
    outBytes += size;
    units += u;
    b = e;
  }
  if (wide) {
    // UTF-16 output is produced by converting the whole span scanned, after the loop has sized it.
    const std::string u16 = Utf8ToUtf16(std::string_view(l.data).substr(from, b - from));
    std::memcpy(out, u16.data(), u16.size());
  }
  // No character fitted although data remains: the buffer is smaller than one character (for
  // example bufl 1 with UTF-16), so the read fails instead of returning zero bytes forever.
  if (units == 0 && b < l.data.size() && l.read.remaining > 0) throw BadLobArgument();
  l.read.pos += units;
  l.read.remaining -= units;
  l.read.done += units;
  // The mark is left at the stream's position so the next piece starts without a scan.
  l.markUnit = l.read.pos;
  l.markByte = b;
  return static_cast<ub4>(outBytes);
}

// A stream ends when the requested amount is used up or the position reaches the end of the value.
bool ReadDone(const LobLocator& l) {
  return l.read.remaining == 0 || l.read.pos >= l.units;
}

// Copies only the type, form and content. Marks are reset because they index the source's bytes;
// the destination's streams, open, temporary and readOnly flags stay as they were, and callers set
// those.
void CopyValue(const LobLocator& from, LobLocator& to) {
  to.lobType = from.lobType;
  to.csfrm = from.csfrm;
  to.data = from.data;
  to.units = from.units;
  to.markUnit = to.markByte = 0;
}

// Common checks of the calls on a service context.
template <class F>
sword WithSvc(OCISvcCtx* svchp, OCIError* errhp, F&& f) {
  // An invalid error or service handle gives OCI_INVALID_HANDLE without a record. Session checks
  // run inside Guard, so a missing or lost session becomes OCI_ERROR with a record.
  ErrorH* err = AsError(errhp);
  if (err == nullptr) return OCI_INVALID_HANDLE;
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  if (svc == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    LiveSession(svc);
    return f();
  });
}

template <class F>
sword WithErr(OCIError* errhp, F&& f) {
  ErrorH* err = AsError(errhp);
  if (err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword { return f(); });
}

}  // namespace

// Recomputes units and clears marks and both streams, so replacing the content ends any read or
// write in progress.
void LobLocator::setData(std::string bytes) {
  data = std::move(bytes);
  units = isClob() ? CountUnits(data) : data.size();
  markUnit = markByte = 0;
  read = Stream{};
  write = Stream{};
}

bool IsLobDty(ub2 dty) {
  return dty == SQLT_CLOB || dty == SQLT_BLOB;
}

// Only a pointer the registry holds with tag OCI_DTYPE_LOB is accepted.
LobLocator* AsLob(const void* p) {
  return As<LobLocator>(p, OCI_DTYPE_LOB);
}

// The descriptor is owned by the environment and freed with it.
Handle* NewLobDescriptor(Env* env) {
  return env->make<LobLocator>(env);
}

// The cell holds a locator pointer, copied out with memcpy because the cell may be unaligned, then
// checked against the registry. An uninitialised or empty locator reads as NULL.
Value ReadLobCell(const void* cell) {
  const LobLocator* l = nullptr;
  if (cell != nullptr) std::memcpy(&l, cell, sizeof l);
  l = AsLob(l);
  if (l == nullptr) throw InvalidLocator();
  if (l->lobType == 0 || l->data.empty()) return Value::Null();
  return l->isClob() ? Value::Text(l->data) : Value::Bytes(l->data);
}

// Fills the client's own locator from a fetched value and marks it read-only, so later writes fail
// with ORA-22920. A CLOB takes any value as text; a BLOB takes only raw values.
void WriteLobCell(void* cell, ub2 dty, const Value& v) {
  LobLocator* l = nullptr;
  if (cell != nullptr) std::memcpy(&l, cell, sizeof l);
  l = AsLob(l);
  if (l == nullptr) throw InvalidLocator();
  l->lobType = dty;
  l->temporary = false;
  l->readOnly = true;
  if (v.isNull())
    l->setData({});
  else if (dty == SQLT_CLOB)
    l->setData(v.kind == Value::Kind::Text ? v.s : ValueToText(v));
  else if (v.kind == Value::Kind::Raw)
    l->setData(v.s);
  else
    throw Ora(932, "inconsistent datatypes: expected BLOB got CHAR");
}

// When the client passes back the element's own locator (obtained through LobElemCell) it was
// already changed in place. Any other locator's value is copied into a new locator owned by the
// element. An uninitialised source takes the element's kind.
void AssignLobElem(ElemKind kind, Elem& e, const void* locator) {
  const LobLocator* src = AsLob(locator);
  if (src == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
  if (e.lob.get() == src) return;  // the element's own locator, changed in place
  if (src->lobType != 0 && src->lobType != (kind == ElemKind::Clob ? SQLT_CLOB : SQLT_BLOB))
    throw Ora(932, "inconsistent datatypes");
  auto copy = std::make_shared<LobLocator>(nullptr);
  CopyValue(*src, *copy);
  copy->lobType = kind == ElemKind::Clob ? SQLT_CLOB : SQLT_BLOB;
  e.lob = std::move(copy);
  // lobCell holds the raw locator pointer, so LobElemCell can hand out its address as a cell.
  e.lobCell = e.lob.get();
}

// Empty content reads as NULL, as in ReadLobCell.
Value LobElemValue(const Elem& e) {
  if (!e.lob || e.lob->data.empty()) return Value::Null();
  return e.lob->isClob() ? Value::Text(e.lob->data) : Value::Bytes(e.lob->data);
}

// Each call installs a new locator. Server values become read-only, like fetched LOBs.
void SetLobElem(ElemKind kind, Elem& e, const Value& v) {
  auto l = std::make_shared<LobLocator>(nullptr);
  l->lobType = kind == ElemKind::Clob ? SQLT_CLOB : SQLT_BLOB;
  l->readOnly = true;
  if (!v.isNull()) {
    if (kind == ElemKind::Clob)
      l->setData(v.kind == Value::Kind::Text ? v.s : ValueToText(v));
    else
      l->setData(v.s);
  }
  e.lob = std::move(l);
  e.lobCell = e.lob.get();
}

// Creates an empty temporary locator on first use and returns the address of lobCell, a cell
// holding the locator pointer in the form ReadLobCell reads.
void* LobElemCell(ElemKind kind, Elem& e) {
  if (!e.lob) {
    e.lob = std::make_shared<LobLocator>(nullptr);
    e.lob->lobType = kind == ElemKind::Clob ? SQLT_CLOB : SQLT_BLOB;
    e.lob->temporary = true;
    e.lobCell = e.lob.get();
  }
  return &e.lobCell;
}

// Gives the destination its own locator, so two elements never share one.
void CopyLobElem(const Elem& from, Elem& to) {
  to.lob.reset();
  to.lobCell = nullptr;
  if (!from.lob) return;
  to.lob = std::make_shared<LobLocator>(nullptr);
  CopyValue(*from.lob, *to.lob);
  to.lobCell = to.lob.get();
}

}  // namespace ociemu::oci

using namespace ociemu;
using namespace ociemu::oci;

extern "C" {

// Accepts an uninitialised locator and ignores csid. The NCHAR form is kept only for CLOBs, and
// the content and streams are cleared.
OCIEMU_EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                          ub2 /*csid*/, ub1 csfrm, ub1 lobtype, boolean /*cache*/,
                                          OCIDuration /*duration*/) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp, false);
    if (lobtype != kTempBlob && lobtype != kTempClob) throw BadLobArgument();
    l->lobType = lobtype == kTempClob ? SQLT_CLOB : SQLT_BLOB;
    l->csfrm = lobtype == kTempClob && csfrm == SQLCS_NCHAR ? SQLCS_NCHAR : SQLCS_IMPLICIT;
    l->temporary = true;
    l->readOnly = false;
    l->setData({});
    return OCI_SUCCESS;
  });
}

// Returns the locator to the uninitialised state (lobType 0). The descriptor stays allocated, and
// calls that need an initialised locator then fail with ORA-22275.
OCIEMU_EXPORT sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (!l->temporary) throw InvalidLocator();
    l->lobType = 0;
    l->temporary = false;
    l->setData({});
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobIsTemporary(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp,
                                      boolean* is_temporary) {
  // envp is only checked to be a live environment.
  if (AsEnv(envp) == nullptr) return OCI_INVALID_HANDLE;
  return WithErr(errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp, false);
    if (is_temporary == nullptr) throw BadLobArgument();
    *is_temporary = l->temporary ? TRUE : FALSE;
    return OCI_SUCCESS;
  });
}

// True once CreateTemporary, a fetch or an assign has given the locator a LOB type.
OCIEMU_EXPORT sword OCILobLocatorIsInit(OCIEnv* envp, OCIError* errhp, const OCILobLocator* locp,
                                        boolean* is_initialized) {
  if (AsEnv(envp) == nullptr) return OCI_INVALID_HANDLE;
  return WithErr(errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp, false);
    if (is_initialized == nullptr) throw BadLobArgument();
    *is_initialized = l->lobType != 0 ? TRUE : FALSE;
    return OCI_SUCCESS;
  });
}

// The length is in units: UTF-16 code units for a CLOB, bytes for a BLOB.
OCIEMU_EXPORT sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                    ub4* lenp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (lenp == nullptr) throw BadLobArgument();
    *lenp = static_cast<ub4>(l->units);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                     ub8* lenp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (lenp == nullptr) throw BadLobArgument();
    *lenp = l->units;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobGetChunkSize(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                       ub4* chunksizep) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (chunksizep == nullptr) throw BadLobArgument();
    *chunksizep = l->isClob() ? kChunkSize / 2 : kChunkSize;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobCharSetForm(OCIEnv* envp, OCIError* errhp, const OCILobLocator* locp,
                                      ub1* csfrm) {
  if (AsEnv(envp) == nullptr) return OCI_INVALID_HANDLE;
  return WithErr(errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (csfrm == nullptr) throw BadLobArgument();
    *csfrm = l->isClob() ? l->csfrm : 0;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobCharSetId(OCIEnv* envp, OCIError* errhp, const OCILobLocator* locp,
                                    ub2* csid) {
  Env* env = AsEnv(envp);
  if (env == nullptr) return OCI_INVALID_HANDLE;
  return WithErr(errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (csid == nullptr) throw BadLobArgument();
    *csid = l->isClob() ? (l->csfrm == SQLCS_NCHAR ? env->ncharset : env->charset) : 0;
    return OCI_SUCCESS;
  });
}

// offset is 1-based and in units. A new stream starts only when none is active, so polling calls
// after OCI_NEED_DATA continue where the last one stopped and ignore offset and *amtp. An amount
// of 0 reads to the end, and an offset past the end gives OCI_NO_DATA with *amtp 0.
OCIEMU_EXPORT sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                               ub4 offset, void* bufp, ub4 bufl, void* ctxp,
                               OCICallbackLobRead cbfp, ub2 csid, ub1 /*csfrm*/) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (amtp == nullptr || bufp == nullptr || bufl == 0) throw BadLobArgument();
    if (!l->read.active) {
      if (offset == 0) throw BadLobArgument();
      if (offset - 1 >= l->units) {
        *amtp = 0;
        return OCI_NO_DATA;
      }
      l->read = LobLocator::Stream{};
      l->read.active = true;
      l->read.pos = offset - 1;
      l->read.remaining = *amtp == 0 ? SIZE_MAX : *amtp;
      // Primes the mark at the start position so ReadPiece resolves it without a rescan.
      ByteOfUnit(*l, l->read.pos);
    }
    // Amounts come back in characters for fixed-width client text and BLOBs,
    // in bytes for text in a varying-width character set.
    const bool inBytes = l->isClob() && csid != OCI_UTF16ID;
    const ub8 doneBefore = l->read.done;
    ub4 bytes = ReadPiece(*l, bufp, bufl, csid);
    // Callback mode: the first piece is already in the buffer; each callback receives one piece,
    // and the last one is flagged OCI_LAST_PIECE. Any return other than OCI_CONTINUE stops early.
    // *amtp receives the stream's total units. If the first piece completes the read, no callback
    // is made and the polling path below returns.
    if (cbfp != nullptr && !ReadDone(*l)) {
      ub1 piece = OCI_FIRST_PIECE;
      for (;;) {
        sb4 rc = cbfp(ctxp, bufp, bytes, piece);
        if (rc != OCI_CONTINUE) break;
        if (ReadDone(*l)) break;
        bytes = ReadPiece(*l, bufp, bufl, csid);
        piece = ReadDone(*l) ? OCI_LAST_PIECE : OCI_NEXT_PIECE;
        if (piece == OCI_LAST_PIECE) {
          cbfp(ctxp, bufp, bytes, piece);
          break;
        }
      }
      *amtp = static_cast<ub4>(l->read.done);
      l->read.active = false;
      return OCI_SUCCESS;
    }
    *amtp = inBytes ? bytes : static_cast<ub4>(l->read.done - doneBefore);
    if (ReadDone(*l)) {
      l->read.active = false;
      return OCI_SUCCESS;
    }
    return OCI_NEED_DATA;
  });
}

// offset (1-based, in units) is used only by OCI_ONE_PIECE and OCI_FIRST_PIECE. Next and last
// pieces continue at the stream position, and *amtp reports the units written so far.
OCIEMU_EXPORT sword OCILobWrite(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp,
                                ub4 offset, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                                OCICallbackLobWrite cbfp, ub2 csid, ub1 /*csfrm*/) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    CheckWritable(*l);
    if (amtp == nullptr || (bufp == nullptr && buflen > 0)) throw BadLobArgument();
    if (piece == OCI_ONE_PIECE || piece == OCI_FIRST_PIECE) {
      if (offset == 0) throw BadLobArgument();
      l->write = LobLocator::Stream{};
      l->write.active = true;
      l->write.pos = offset - 1;
    } else if (piece != OCI_NEXT_PIECE && piece != OCI_LAST_PIECE) {
      throw BadLobArgument();
    } else if (!l->write.active) {
      throw Ora(24801, "illegal parameter value in OCI lob function");
    }
    const bool last = piece == OCI_ONE_PIECE || piece == OCI_LAST_PIECE;
    // If the callback returns anything but OCI_CONTINUE, the stream is dropped with ORA-24804.
    // Pieces already written stay in the value.
    if (piece == OCI_FIRST_PIECE && cbfp != nullptr) {
      // The callback supplies the further pieces into the same buffer.
      WritePiece(*l, bufp, buflen, csid, false);
      for (;;) {
        ub4 len = buflen;
        ub1 next = OCI_NEXT_PIECE;
        if (cbfp(ctxp, bufp, &len, &next) != OCI_CONTINUE) {
          l->write = LobLocator::Stream{};
          throw Ora(24804, "illegal parameter value in OCI lob function");
        }
        const bool end = next == OCI_LAST_PIECE;
        WritePiece(*l, bufp, len, csid, end);
        if (end) break;
      }
    } else {
      WritePiece(*l, bufp, buflen, csid, last);
      // Polling: each non-final piece returns OCI_NEED_DATA with the running total.
      if (!last) {
        *amtp = static_cast<ub4>(l->write.done);
        return OCI_NEED_DATA;
      }
    }
    *amtp = static_cast<ub4>(l->write.done);
    // The finished stream is cleared so a following next piece is rejected.
    l->write = LobLocator::Stream{};
    return OCI_SUCCESS;
  });
}

// The append offset is computed before any checks. For example, a 5-unit CLOB gives offset 6. A
// null or invalid locator gets offset 1 and is then rejected by OCILobWrite. Continuing pieces
// pass offset 0, which OCILobWrite ignores for next and last pieces.
OCIEMU_EXPORT sword OCILobWriteAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                      ub4* amtp, void* bufp, ub4 buflen, ub1 piece, void* ctxp,
                                      OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm) {
  LobLocator* l = AsLob(locp);
  const ub4 end = l != nullptr ? static_cast<ub4>(l->units) + 1 : 1;
  if (l != nullptr && l->write.active && piece != OCI_ONE_PIECE && piece != OCI_FIRST_PIECE)
    return OCILobWrite(svchp, errhp, locp, amtp, 0, bufp, buflen, piece, ctxp, cbfp, csid, csfrm);
  return OCILobWrite(svchp, errhp, locp, amtp, end, bufp, buflen, piece, ctxp, cbfp, csid, csfrm);
}

// newlen is in units and can only shorten the value, so trimming "hello" to 2 leaves "he". setData
// also ends any stream in progress.
OCIEMU_EXPORT sword OCILobTrim(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    CheckWritable(*l);
    if (newlen > l->units)
      throw Ora(22926, "specified trim length is greater than current LOB value's length");
    const size_t bytes = ByteOfUnit(*l, newlen);
    l->setData(l->data.substr(0, bytes));
    return OCI_SUCCESS;
  });
}

// Overwrites with spaces or zero bytes and keeps the length. The amount is clamped to what
// remains: a 10-byte BLOB erased at offset 8 for 20 erases 3. An offset past the end succeeds with
// *amount 0.
OCIEMU_EXPORT sword OCILobErase(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amount,
                                ub4 offset) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    CheckWritable(*l);
    if (amount == nullptr || offset == 0) throw BadLobArgument();
    if (offset - 1 >= l->units) {
      *amount = 0;
      return OCI_SUCCESS;
    }
    const size_t n = std::min<size_t>(*amount, l->units - (offset - 1));
    WriteAt(*l, offset - 1, std::string(n, l->isClob() ? ' ' : '\0'));
    *amount = static_cast<ub4>(n);
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobAppend(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                                 OCILobLocator* src_locp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* dst = CheckLob(dst_locp);
    LobLocator* src = CheckLob(src_locp);
    CheckWritable(*dst);
    if (dst->lobType != src->lobType) throw Ora(932, "inconsistent datatypes");
    // The source bytes are copied first because dst and src may be the same locator, which WriteAt
    // changes.
    const std::string bytes = src->data;
    WriteAt(*dst, dst->units, bytes);
    return OCI_SUCCESS;
  });
}

// The source range is in units and is clamped to the source's end, so only existing data is
// copied. A destination offset past the end pads, and the bytes are taken out before the write in
// case both locators are the same.
OCIEMU_EXPORT sword OCILobCopy(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp,
                               OCILobLocator* src_locp, ub4 amount, ub4 dst_offset,
                               ub4 src_offset) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* dst = CheckLob(dst_locp);
    LobLocator* src = CheckLob(src_locp);
    CheckWritable(*dst);
    if (dst->lobType != src->lobType) throw Ora(932, "inconsistent datatypes");
    if (dst_offset == 0 || src_offset == 0) throw BadLobArgument();
    const size_t from = ByteOfUnit(*src, src_offset - 1);
    const size_t to = ByteOfUnit(*src, static_cast<size_t>(src_offset - 1) + amount);
    const std::string bytes = src->data.substr(from, to - from);
    WriteAt(*dst, dst_offset - 1, bytes);
    return OCI_SUCCESS;
  });
}

// A destination that is not a live locator is replaced by a new descriptor from envp, stored
// through dst_locpp. The copy includes the temporary and readOnly flags, and assigning a locator
// to itself does nothing.
OCIEMU_EXPORT sword OCILobAssign(OCIEnv* envp, OCIError* errhp, const OCILobLocator* src_locp,
                                 OCILobLocator** dst_locpp) {
  Env* env = AsEnv(envp);
  if (env == nullptr) return OCI_INVALID_HANDLE;
  return WithErr(errhp, [&]() -> sword {
    LobLocator* src = CheckLob(src_locp, false);
    if (dst_locpp == nullptr) throw BadLobArgument();
    LobLocator* dst = AsLob(*dst_locpp);
    if (dst == nullptr) {
      dst = static_cast<LobLocator*>(NewLobDescriptor(env));
      *dst_locpp = reinterpret_cast<OCILobLocator*>(static_cast<Handle*>(dst));
    }
    if (dst == src) return OCI_SUCCESS;
    CopyValue(*src, *dst);
    dst->temporary = src->temporary;
    dst->readOnly = src->readOnly;
    return OCI_SUCCESS;
  });
}

// Delegates to OCILobAssign with the service context's environment; no session is required.
OCIEMU_EXPORT sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp,
                                        const OCILobLocator* src_locp, OCILobLocator** dst_locpp) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  if (svc == nullptr) return OCI_INVALID_HANDLE;
  return OCILobAssign(reinterpret_cast<OCIEnv*>(static_cast<Handle*>(svc->env)), errhp, src_locp,
                      dst_locpp);
}

// Compares identity only, so two locators with equal content are unequal. With no error handle, a
// null output pointer gives OCI_INVALID_HANDLE.
OCIEMU_EXPORT sword OCILobIsEqual(OCIEnv* envp, const OCILobLocator* x, const OCILobLocator* y,
                                  boolean* is_equal) {
  if (AsEnv(envp) == nullptr || is_equal == nullptr) return OCI_INVALID_HANDLE;
  *is_equal = x != nullptr && x == y ? TRUE : FALSE;
  return OCI_SUCCESS;
}

// The open flag belongs to the locator. In this file only OCILobClose and OCILobIsOpen read it,
// and opening twice fails.
OCIEMU_EXPORT sword OCILobOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1 mode) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (l->open) throw Ora(22293, "LOB already opened in the same transaction");
    if (mode == 2 /* OCI_LOB_READWRITE */) CheckWritable(*l);
    l->open = true;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobClose(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (!l->open) throw Ora(22289, "cannot perform operation on an unopened file or LOB");
    l->open = false;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCILobIsOpen(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                 boolean* flag) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    LobLocator* l = CheckLob(locp);
    if (flag == nullptr) throw BadLobArgument();
    *flag = l->open ? TRUE : FALSE;
    return OCI_SUCCESS;
  });
}

// Buffering is a client cache in front of the server; values here already
// live on the client, so the calls only check their locator.
OCIEMU_EXPORT sword OCILobEnableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return WithSvc(svchp, errhp, [&]() -> sword {
    CheckLob(locp);
    return OCI_SUCCESS;
  });
}

// Same check as OCILobEnableBuffering.
OCIEMU_EXPORT sword OCILobDisableBuffering(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  return OCILobEnableBuffering(svchp, errhp, locp);
}

// The flag is ignored; only the locator is checked.
OCIEMU_EXPORT sword OCILobFlushBuffer(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                      ub4 /*flag*/) {
  return OCILobEnableBuffering(svchp, errhp, locp);
}

}  // extern "C"
