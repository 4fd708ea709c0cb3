// Attributes that client drivers (ODPI-C, the .NET and Mono providers) read or
// set and that the engine's own callers never use: session and server
// information, timeouts, error classification. The main attribute calls ask
// these first; an attribute neither knows stays ORA-24315.
#pragma once

#include <cstring>

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

// An attribute value written to, or read from, the caller's cell.
template <class T>
void PutAttr(void* attributep, ub4* sizep, T v) {
  std::memcpy(attributep, &v, sizeof v);
  if (sizep != nullptr) *sizep = sizeof v;
}
template <class T>
T GetAttr(const void* attributep) {
  T v{};
  std::memcpy(&v, attributep, sizeof v);
  return v;
}

// True when the attribute is one of these; status then holds the result.
bool DriverAttrGet(Handle* h, ub4 handleType, void* attributep, ub4* sizep, ub4 attr,
                   sword& status);
bool DriverAttrSet(Handle* h, ub4 handleType, void* attributep, ub4 size, ub4 attr, sword& status);

}  // namespace ociemu::oci
