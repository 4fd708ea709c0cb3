/*
 * Reads the ROWID of an executed statement as text, using a ROWID descriptor that the unique_ptr
 * frees on every exit, including a failed Check.
 */
#include "oracle/OraRowid.h"

#include <memory>

#include "oracle/OraError.h"

using namespace oci;

std::string ReadRowId(OCIStmt* stmt, OCIError* error) {
  void* descriptor = nullptr;
  Check(OCIDescriptorAlloc(hOCIEnv, &descriptor, OCI_DTYPE_ROWID, 0, nullptr));
  auto free = [](void* d) { OCIDescriptorFree(d, OCI_DTYPE_ROWID); };
  std::unique_ptr<void, decltype(free)> owner(descriptor, free);
  Check(OCIAttrGet(stmt, OCI_HTYPE_STMT, descriptor, nullptr, OCI_ATTR_ROWID, error), error);
  // An extended ROWID has 18 characters; a UROWID may be longer.
  OraText text[4001];
  // One byte of the buffer is held back; OCIRowidToChar writes the produced length here, and that
  // length bounds the returned string.
  ub2 length = sizeof text - 1;
  Check(OCIRowidToChar(static_cast<OCIRowid*>(descriptor), text, &length, error), error);
  return std::string(reinterpret_cast<const char*>(text), length);
}
