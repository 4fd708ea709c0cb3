// The statement calls of later OCI releases that client drivers use: prepare
// and release from the service context (no statement cache: every prepare makes
// a new handle), binds and defines with 4-byte lengths, implicit results (none
// are ever returned), and the server release number.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ociemu/oci/Internal.h"

using namespace ociemu::oci;

extern "C" {

// Every call allocates a fresh statement handle from the service context's environment and
// prepares the text into it through OCIStmtPrepare, which reports its errors on errhp. The key is
// never looked up.
OCIEMU_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                    const OraText* stmt, ub4 stmt_len, const OraText* key,
                                    ub4 keylen, ub4 language, ub4 mode) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  ErrorH* err = AsError(errhp);
  if (svc == nullptr || err == nullptr || stmtp == nullptr) return OCI_INVALID_HANDLE;
  if (stmt == nullptr || stmt_len == 0) {
    // Only a statement text prepares: a key alone would need the cache.
    err->store.set(Ora(24431, "Statement does not exist in the cache"));
    (void)key;
    (void)keylen;
    return OCI_ERROR;
  }
  void* handle = nullptr;
  sword status = OCIHandleAlloc(svc->env, &handle, OCI_HTYPE_STMT, 0, nullptr);
  if (status != OCI_SUCCESS) return status;
  status = OCIStmtPrepare(static_cast<OCIStmt*>(handle), errhp, stmt, stmt_len, language, mode);
  // A failed prepare frees the new handle and nulls *stmtp, so the caller is never left holding a
  // handle that was not prepared.
  if (status != OCI_SUCCESS) {
    OCIHandleFree(handle, OCI_HTYPE_STMT);
    *stmtp = nullptr;
    return status;
  }
  *stmtp = static_cast<OCIStmt*>(handle);
  return OCI_SUCCESS;
}

// With no cache, releasing just frees the handle; key and mode are ignored. Only the error handle
// is checked here, and the statement handle's checks are left to OCIHandleFree.
OCIEMU_EXPORT sword OCIStmtRelease(OCIStmt* stmtp, OCIError* errhp, const OraText* /*key*/,
                                   ub4 /*keylen*/, ub4 /*mode*/) {
  if (AsError(errhp) == nullptr) return OCI_INVALID_HANDLE;
  return OCIHandleFree(stmtp, OCI_HTYPE_STMT);
}

// After both handles are checked, there is never an implicit result: the outputs are cleared and
// OCI_NO_DATA is returned on the first call, so a driver's loop over results ends at once.
OCIEMU_EXPORT sword OCIStmtGetNextResult(OCIStmt* stmthp, OCIError* errhp, void** result,
                                         ub4* rtype, ub4 /*mode*/) {
  if (As<StmtH>(stmthp, OCI_HTYPE_STMT) == nullptr || AsError(errhp) == nullptr)
    return OCI_INVALID_HANDLE;
  if (result != nullptr) *result = nullptr;
  if (rtype != nullptr) *rtype = 0;
  return OCI_NO_DATA;
}

// The 8-byte size must fit the sb4 taken by OCIBindByName. Below 0 or above INT_MAX it fails with
// ORA-24323, so 3000000000 is refused while 4000 passes. The 4-byte length pointer is not passed
// on (nullptr goes in its place) but is kept on the bind handle.
OCIEMU_EXPORT sword OCIBindByName2(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                   const OraText* placeholder, sb4 placeh_len, void* valuep,
                                   sb8 value_sz, ub2 dty, void* indp, ub4* alenp, ub2* rcodep,
                                   ub4 maxarr_len, ub4* curelep, ub4 mode) {
  ErrorH* err = AsError(errhp);
  if (err == nullptr || bindp == nullptr) return OCI_INVALID_HANDLE;
  if (value_sz < 0 || value_sz > INT_MAX) {
    err->store.set(Ora(24323, "value not allowed"));
    return OCI_ERROR;
  }
  sword status = OCIBindByName(stmtp, bindp, errhp, placeholder, placeh_len, valuep,
                               static_cast<sb4>(value_sz), dty, indp, nullptr, rcodep, maxarr_len,
                               curelep, mode);
  // *bindp names a bind handle only after success; if As does not recognise it, alenp4 is left
  // unset.
  if (status == OCI_SUCCESS)
    if (auto* b = As<BindH>(*bindp, OCI_HTYPE_BIND)) b->alenp4 = alenp;
  return status;
}

// Works the same way as OCIBindByName2, but for a placeholder chosen by position.
OCIEMU_EXPORT sword OCIBindByPos2(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position,
                                  void* valuep, sb8 value_sz, ub2 dty, void* indp, ub4* alenp,
                                  ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  ErrorH* err = AsError(errhp);
  if (err == nullptr || bindp == nullptr) return OCI_INVALID_HANDLE;
  if (value_sz < 0 || value_sz > INT_MAX) {
    err->store.set(Ora(24323, "value not allowed"));
    return OCI_ERROR;
  }
  sword status = OCIBindByPos(stmtp, bindp, errhp, position, valuep, static_cast<sb4>(value_sz),
                              dty, indp, nullptr, rcodep, maxarr_len, curelep, mode);
  if (status == OCI_SUCCESS)
    if (auto* b = As<BindH>(*bindp, OCI_HTYPE_BIND)) b->alenp4 = alenp;
  return status;
}

// Applies the same size range as the binds, then keeps the 4-byte return-length pointer on the
// define handle as rlenp4 instead of passing it to OCIDefineByPos.
OCIEMU_EXPORT sword OCIDefineByPos2(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp,
                                    ub4 position, void* valuep, sb8 value_sz, ub2 dty, void* indp,
                                    ub4* rlenp, ub2* rcodep, ub4 mode) {
  ErrorH* err = AsError(errhp);
  if (err == nullptr || defnp == nullptr) return OCI_INVALID_HANDLE;
  if (value_sz < 0 || value_sz > INT_MAX) {
    err->store.set(Ora(24323, "value not allowed"));
    return OCI_ERROR;
  }
  sword status = OCIDefineByPos(stmtp, defnp, errhp, position, valuep, static_cast<sb4>(value_sz),
                                dty, indp, nullptr, rcodep, mode);
  if (status == OCI_SUCCESS)
    if (auto* d = As<DefineH>(*defnp, OCI_HTYPE_DEFINE)) d->rlenp4 = rlenp;
  return status;
}

// Release numbers in the form of Oracle 18 and later: release in the top byte,
// release update in the next.
OCIEMU_EXPORT sword OCIServerRelease(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                     ub1 hndltype, ub4* version) {
  // OCIServerVersion checks the handles and fills the banner first, and any failure there is
  // returned unchanged. The packed number comes from ClientVersion, with the third figure at bit
  // 12. For example, {23, 4, 1} packs to 0x17041000.
  sword status = OCIServerVersion(hndlp, errhp, bufp, bufsz, hndltype);
  if (status != OCI_SUCCESS) return status;
  int v[5] = {};
  ClientVersion(v);
  if (version != nullptr)
    *version = (static_cast<ub4>(v[0]) << 24) | (static_cast<ub4>(v[1]) << 16) |
               (static_cast<ub4>(v[2]) << 12);
  return OCI_SUCCESS;
}

// The mode is ignored; the call behaves exactly as OCIServerRelease.
OCIEMU_EXPORT sword OCIServerRelease2(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                                      ub1 hndltype, ub4* version, ub4 /*mode*/) {
  return OCIServerRelease(hndlp, errhp, bufp, bufsz, hndltype, version);
}

// No round trip takes place: the call only runs LiveSession under Guard with the error handle's
// store, the same way OCITransStart reports what is thrown inside it.
OCIEMU_EXPORT sword OCIPing(OCISvcCtx* svchp, OCIError* errhp, ub4 /*mode*/) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  ErrorH* err = AsError(errhp);
  if (svc == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    LiveSession(svc);
    return OCI_SUCCESS;
  });
}

// Calls run to their end here: there is never one to interrupt.
OCIEMU_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp) {
  if (hndlp == nullptr || AsError(errhp) == nullptr) return OCI_INVALID_HANDLE;
  return OCI_SUCCESS;
}

// Validates its arguments in the same way as OCIBreak and has nothing to reset.
OCIEMU_EXPORT sword OCIReset(void* hndlp, OCIError* errhp) {
  if (hndlp == nullptr || AsError(errhp) == nullptr) return OCI_INVALID_HANDLE;
  return OCI_SUCCESS;
}

// Local transactions begin by themselves; an explicit start of a new one is
// accepted, global (XA) transactions are not provided.
OCIEMU_EXPORT sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword /*timeout*/, ub4 flags) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  ErrorH* err = AsError(errhp);
  if (svc == nullptr || err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    LiveSession(svc);
    // RESUME and JOIN ask for an existing global transaction, so they fail with ORA-24757. Any
    // other flags succeed without changing any state.
    if ((flags & (OCI_TRANS_RESUME | OCI_TRANS_JOIN)) != 0)
      throw Ora(24757, "duplicate transaction identifier");
    return OCI_SUCCESS;
  });
}

// Values are kept in the session handle's map under the first keylen bytes of key (at most 255).
// Setting the same key again overwrites the earlier value, and the duration is ignored.
OCIEMU_EXPORT sword OCIContextSetValue(void* hdl, OCIError* err, OCIDuration /*duration*/, ub1* key,
                                       ub1 keylen, void* ctx_value) {
  auto* session = As<SessionH>(hdl, OCI_HTYPE_SESSION);
  if (session == nullptr || AsError(err) == nullptr || key == nullptr) return OCI_INVALID_HANDLE;
  session->contextValues[std::string(reinterpret_cast<const char*>(key), keylen)] = ctx_value;
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIContextGetValue(void* hdl, OCIError* err, ub1* key, ub1 keylen,
                                       void** ctx_value) {
  auto* session = As<SessionH>(hdl, OCI_HTYPE_SESSION);
  if (session == nullptr || AsError(err) == nullptr || key == nullptr || ctx_value == nullptr)
    return OCI_INVALID_HANDLE;
  // An unknown key is not an error: it yields a null value and OCI_SUCCESS.
  auto it = session->contextValues.find(std::string(reinterpret_cast<const char*>(key), keylen));
  *ctx_value = it != session->contextValues.end() ? it->second : nullptr;
  return OCI_SUCCESS;
}

// Memory comes from the C heap and the duration is ignored. OCI_MEMORY_CLEARED selects calloc, and
// a null result, which malloc(0) may give, reports OCI_ERROR.
OCIEMU_EXPORT sword OCIMemoryAlloc(void* hdl, OCIError* err, void** mem, OCIDuration /*dur*/,
                                   ub4 size, ub4 flags) {
  if (hdl == nullptr || AsError(err) == nullptr || mem == nullptr) return OCI_INVALID_HANDLE;
  *mem = (flags & OCI_MEMORY_CLEARED) != 0 ? std::calloc(1, size) : std::malloc(size);
  return *mem != nullptr ? OCI_SUCCESS : OCI_ERROR;
}

// Frees with std::free, matching OCIMemoryAlloc. A null mem is allowed and does nothing.
OCIEMU_EXPORT sword OCIMemoryFree(void* hdl, OCIError* err, void* mem) {
  if (hdl == nullptr || AsError(err) == nullptr) return OCI_INVALID_HANDLE;
  std::free(mem);
  return OCI_SUCCESS;
}

}  // extern "C"
