/*
 * Fills ROWID descriptors with a statement's row address and copies that text into a caller's
 * buffer.
 */
#include "ociemu/oci/Rowid.h"

#include <cstring>

namespace ociemu::oci {

Handle* NewRowidDescriptor(Env* env) {
  return env->make<RowidDesc>(env);
}

void GetStatementRowid(const StmtH& st, void* desc) {
  RowidDesc* d = As<RowidDesc>(desc, OCI_DTYPE_ROWID);
  if (d == nullptr) throw Ora(21560, "argument 3 is null, invalid, or out of range");
  // A statement that has not executed clears the descriptor to empty text.
  d->text = st.executed ? st.rowId : std::string();
}

}  // namespace ociemu::oci

using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT sword OCIRowidToChar(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                   OCIError* errhp) {
  ErrorH* err = AsError(errhp);
  if (err == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    RowidDesc* d = As<RowidDesc>(rowidDesc, OCI_DTYPE_ROWID);
    if (d == nullptr || outbflp == nullptr)
      throw Ora(21560, "argument 1 is null, invalid, or out of range");
    // The length argument is read as buffer room and then overwritten with the text length, so a
    // caller whose buffer is too small still learns the size needed: an 18-character ROWID with 10
    // bytes of room sets 18 and raises ORA-1406.
    const size_t room = *outbflp;
    *outbflp = static_cast<ub2>(d->text.size());
    if (outbfp == nullptr || room < d->text.size())
      throw Ora(1406, "fetched column value was truncated");
    std::memcpy(outbfp, d->text.data(), d->text.size());
    // A terminating NUL is written only if room is left; an exact fit is not terminated.
    if (room > d->text.size()) outbfp[d->text.size()] = 0;
    return OCI_SUCCESS;
  });
}

}  // extern "C"
