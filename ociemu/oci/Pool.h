// Session pools (OCISessionPoolCreate, OCISessionGet, OCISessionRelease): a
// pool keeps logged-on sessions of one user on one database and hands them out
// one caller at a time.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ociemu/oci/Internal.h"

namespace ociemu::oci {

// One pooled session: its service context, server and session handles.
struct PooledSession {
  SvcCtxH* svc = nullptr;
  ServerH* server = nullptr;
  SessionH* session = nullptr;
  bool busy = false;
};

struct PoolH : Handle {
  explicit PoolH(Env* e) : Handle(OCI_HTYPE_SPOOL, e) {}
  ~PoolH() override;
  std::mutex mu;
  bool created = false;
  std::string name;  // what OCISessionGet is given to find the pool
  std::string dblink, user, password;
  ub4 min = 0, max = 1, incr = 1;
  ub1 getMode = 0;
  ub4 timeout = 0, waitTimeout = 0, maxLifetime = 0, maxPerShard = 0, stmtCacheSize = 20;
  SessionH* auth = nullptr;  // OCI_ATTR_SPOOL_AUTH
  std::vector<PooledSession> sessions;
};

// A new pool handle owned by env (OCIHandleAlloc of OCI_HTYPE_SPOOL).
Handle* NewPool(Env* env);
bool PoolAttrGet(PoolH* pool, void* attributep, ub4* sizep, ub4 attr);
bool PoolAttrSet(PoolH* pool, void* attributep, ub4 attr);

}  // namespace ociemu::oci
