// OCI's thread package as client drivers use it: process initialisation and
// thread keys (a value per thread under one key, with a destructor run when a
// thread that set one ends). Mutexes and thread handles of the package are not
// provided.
#include <pthread.h>

#include "ociemu/oci/Internal.h"

namespace {

// An OCIThreadKey: a POSIX key. Keys are freed by OCIThreadKeyDestroy.
struct ThreadKey {
  pthread_key_t key;
};

}  // namespace

using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT void OCIThreadProcessInit() {}

OCIEMU_EXPORT sword OCIThreadKeyInit(void* hndl, OCIError* err, OCIThreadKey** key,
                                     OCIThreadKeyDestFunc destFn) {
  if (hndl == nullptr || err == nullptr || key == nullptr) return OCI_INVALID_HANDLE;
  auto k = std::make_unique<ThreadKey>();
  if (pthread_key_create(&k->key, destFn) != 0) {
    if (ErrorH* e = AsError(err)) e->store.set(Ora(4030, "out of process memory"));
    return OCI_ERROR;
  }
  *key = reinterpret_cast<OCIThreadKey*>(k.release());
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIThreadKeyDestroy(void* hndl, OCIError* err, OCIThreadKey** key) {
  if (hndl == nullptr || err == nullptr || key == nullptr || *key == nullptr)
    return OCI_INVALID_HANDLE;
  auto* k = reinterpret_cast<ThreadKey*>(*key);
  pthread_key_delete(k->key);
  delete k;
  *key = nullptr;
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIThreadKeyGet(void* hndl, OCIError* err, OCIThreadKey* key, void** pValue) {
  if (hndl == nullptr || err == nullptr || key == nullptr || pValue == nullptr)
    return OCI_INVALID_HANDLE;
  *pValue = pthread_getspecific(reinterpret_cast<ThreadKey*>(key)->key);
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIThreadKeySet(void* hndl, OCIError* err, OCIThreadKey* key, void* value) {
  if (hndl == nullptr || err == nullptr || key == nullptr) return OCI_INVALID_HANDLE;
  return pthread_setspecific(reinterpret_cast<ThreadKey*>(key)->key, value) == 0 ? OCI_SUCCESS
                                                                                 : OCI_ERROR;
}

}  // extern "C"
