// ROWID descriptors (OCIRowid): the address of the row the last INSERT of a
// statement made, read with OCIAttrGet(OCI_ATTR_ROWID) and shown with
// OCIRowidToChar.
#pragma once

#include <string>

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

struct RowidDesc : Handle {
  explicit RowidDesc(Env* e) : Handle(OCI_DTYPE_ROWID, e) {}
  std::string text;  // empty while no row is addressed
};

Handle* NewRowidDescriptor(Env* env);
// OCIAttrGet of OCI_ATTR_ROWID on a statement: `desc` is the caller's descriptor.
void GetStatementRowid(const StmtH& st, void* desc);

}  // namespace ociemu::oci
