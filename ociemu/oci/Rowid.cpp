// The ROWID descriptor. The engine's rows have no Oracle row addresses: a
// statement's OCI_ATTR_ROWID fills a descriptor with none (size 0, which drivers
// read as "no row id"), and such a descriptor converts to the empty text.
#include "ociemu/oci/DriverAttrs.h"

namespace ociemu::oci {

namespace {

struct RowidD : Handle {
  explicit RowidD(Env* e) : Handle(OCI_DTYPE_ROWID, e) {}
};

}  // namespace

Handle* NewRowid(Env* env) {
  return env->make<RowidD>(env);
}

}  // namespace ociemu::oci

using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT sword OCIRowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                   OCIError* errhp) {
  if (As<Handle>(rowidDesc, OCI_DTYPE_ROWID) == nullptr || AsError(errhp) == nullptr ||
      outbflp == nullptr)
    return OCI_INVALID_HANDLE;
  if (outbfp != nullptr && *outbflp > 0) outbfp[0] = 0;
  *outbflp = 0;
  return OCI_SUCCESS;
}

}  // extern "C"
