#include "ociemu/oci/DriverAttrs.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "ociemu/oci/Pool.h"

namespace ociemu::oci {

namespace {

// Attribute numbers of Oracle's client for what drivers ask.
constexpr ub4 kAttrCharsetId = 31;
constexpr ub4 kAttrEdition = 288;
constexpr ub4 kAttrEcontextId = 371;
constexpr ub4 kAttrDbName = 391;
constexpr ub4 kAttrInstName = 392;
constexpr ub4 kAttrServiceName = 393;
constexpr ub4 kAttrDbDomain = 399;
constexpr ub4 kAttrMaxOpenCursors = 471;
constexpr ub4 kAttrErrorIsRecoverable = 472;
constexpr ub4 kAttrTransactionInProgress = 484;
constexpr ub4 kAttrDbOp = 485;
constexpr ub4 kAttrMaxIdentifierLen = 500;
constexpr ub4 kAttrCallTimeout = 531;
constexpr ub4 kAttrBreakOnNetTimeout = 495;
constexpr ub4 kAttrReceiveTimeout = 436;
constexpr ub4 kAttrStmtIsReturning = 218;
constexpr ub4 kAttrSqlId = 504;
constexpr ub4 kAttrJsonCol = 534;

// Texts are handed out as a pointer into storage that lives as long as the
// process (the values are constant).
void PutConstText(void* attributep, ub4* sizep, const char* text) {
  const auto* p = reinterpret_cast<const OraText*>(text);
  std::memcpy(attributep, &p, sizeof p);
  if (sizep != nullptr) *sizep = static_cast<ub4>(std::strlen(text));
}

// Oracle's SQL_ID of a statement text: 13 characters of base 32. The engine's
// is a hash of the text in that form, so equal texts have equal ids.
std::string SqlId(const std::string& sql) {
  static constexpr char kDigits[] = "0123456789abcdfghjkmnpqrstuvwxyz";
  std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
  for (unsigned char c : sql) h = (h ^ c) * 1099511628211ULL;
  std::string id(13, '0');
  for (int i = 12; i >= 0; --i, h >>= 5) id[static_cast<size_t>(i)] = kDigits[h & 31];
  return id;
}

}  // namespace

bool DriverAttrGet(Handle* h, ub4 handleType, void* attributep, ub4* sizep, ub4 attr,
                   sword& status) {
  status = OCI_SUCCESS;
  switch (handleType) {
    case OCI_HTYPE_SPOOL:
      return PoolAttrGet(static_cast<PoolH*>(h), attributep, sizep, attr);
    case OCI_HTYPE_SERVER:
      switch (attr) {
        case kAttrCharsetId:  // the database character set
          PutAttr<ub2>(attributep, sizep, 873);
          return true;
        case kAttrDbName:
        case kAttrInstName:
          PutConstText(attributep, sizep, "OCIEMU");
          return true;
        case kAttrServiceName:
          PutConstText(attributep, sizep, "ociemu");
          return true;
        case kAttrDbDomain:
          PutConstText(attributep, sizep, "");
          return true;
        default:
          return false;
      }
    case OCI_DTYPE_PARAM:
      if (attr != kAttrJsonCol) return false;
      PutAttr<ub1>(attributep, sizep, 0);  // no JSON columns
      return true;
    case OCI_HTYPE_STMT:
      switch (attr) {
        case kAttrStmtIsReturning:  // RETURNING INTO is not served
          PutAttr<ub1>(attributep, sizep, 0);
          return true;
        case kAttrSqlId: {
          // Valid until the next SQL_ID read on this thread: drivers copy it.
          thread_local std::string id;
          id = SqlId(static_cast<StmtH*>(h)->sql);
          const auto* p = reinterpret_cast<const OraText*>(id.data());
          std::memcpy(attributep, &p, sizeof p);
          if (sizep != nullptr) *sizep = static_cast<ub4>(id.size());
          return true;
        }
        default:
          return false;
      }
    case OCI_HTYPE_ERROR:
      if (attr != kAttrErrorIsRecoverable) return false;
      PutAttr<ub1>(attributep, sizep, 0);
      return true;
    case OCI_HTYPE_SESSION:
      switch (attr) {
        case kAttrTransactionInProgress: {
          // Not tracked: a session that may hold work is said to, so that a
          // driver rolls it back before it lets the session go.
          auto* s = static_cast<SessionH*>(h);
          PutAttr<int>(attributep, sizep, s->session ? 1 : 0);
          return true;
        }
        case kAttrMaxOpenCursors:
          PutAttr<ub4>(attributep, sizep, 300);
          return true;
        default:
          return false;
      }
    case OCI_HTYPE_SVCCTX:
      switch (attr) {
        case kAttrMaxIdentifierLen:
          PutAttr<ub1>(attributep, sizep, 128);
          return true;
        case kAttrCallTimeout:
          PutAttr<ub4>(attributep, sizep, 0);
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

bool DriverAttrSet(Handle* h, ub4 handleType, void* attributep, ub4, ub4 attr, sword& status) {
  status = OCI_SUCCESS;
  switch (handleType) {
    case OCI_HTYPE_SPOOL:
      return PoolAttrSet(static_cast<PoolH*>(h), attributep, attr);
    case OCI_HTYPE_SESSION:
      // Session tags of monitoring and editions: accepted, nothing uses them.
      return attr == kAttrEdition || attr == kAttrEcontextId || attr == kAttrDbOp;
    case OCI_HTYPE_SVCCTX:
      // Calls are never interrupted here, so a timeout has nothing to bound.
      return attr == kAttrCallTimeout;
    case OCI_HTYPE_SERVER:
      return attr == kAttrReceiveTimeout || attr == kAttrBreakOnNetTimeout;
    default:
      return false;
  }
}

}  // namespace ociemu::oci
