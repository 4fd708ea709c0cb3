// Object-cache collections and their conversion to and from server values.
#pragma once

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

// A new, empty, not-null collection of type `tdo`, owned by `env`.
CollObj* NewCollection(Env* env, TypeObj* tdo);
// Elements to a server collection value (deleted nested-table slots are skipped).
Value CollectionToValue(const CollObj& c);
// Replaces the elements of `c` with the items of a collection value.
void ValueToCollection(const Value& v, CollObj& c);

}  // namespace ociemu::oci
