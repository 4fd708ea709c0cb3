/*
 * Runs session pools over the OCI calls in this library: OCISessionPoolCreate records the connect
 * string, credentials and size limits and registers the pool under a generated name in a
 * process-wide map. OCISessionGet looks the pool up by that name, hands out the first idle
 * session, or logs a new one on with Open while the pool is below its maximum. OCISessionRelease
 * finds the owning pool with PoolOf and either marks the session idle or drops it and logs it off
 * with Close. Locks are taken in the order gPoolsMu then the pool's own mutex, and logon and
 * logoff run with neither held.
 */
#include "ociemu/oci/Pool.h"

#include <cstring>
#include <map>

#include "ociemu/oci/DriverAttrs.h"

namespace ociemu::oci {

namespace {

// Attribute ids that PoolAttrGet and PoolAttrSet switch on; any other id makes them return false.
constexpr ub4 kAttrSpoolStmtCacheSize = 208;
constexpr ub4 kAttrSpoolTimeout = 308;
constexpr ub4 kAttrSpoolGetMode = 309;
constexpr ub4 kAttrSpoolBusyCount = 310;
constexpr ub4 kAttrSpoolOpenCount = 311;
constexpr ub4 kAttrSpoolAuth = 460;
constexpr ub4 kAttrSpoolMaxLifetime = 490;
constexpr ub4 kAttrSpoolWaitTimeout = 506;
constexpr ub4 kAttrSpoolMaxPerShard = 602;
// Mode bits: the first is tested by OCISessionGet, the second by OCISessionRelease and the third
// by OCISessionPoolCreate.
constexpr ub4 kSessGetSpool = 0x0001;
constexpr ub4 kSessRlsDropSess = 1;
constexpr ub4 kSpcReinitialize = 0x0001;

// Pools by name, for OCISessionGet; and which pool a service context came from.
std::mutex gPoolsMu;
// Raw, non-owning pointers: an entry is added by OCISessionPoolCreate and removed by
// OCISessionPoolDestroy or by the pool's destructor.
std::map<std::string, PoolH*> gPools;
// Only incremented under gPoolsMu, so each pool in the process gets a distinct name: the first is
// OCIEMU_POOL_1, the next OCIEMU_POOL_2.
long gPoolNumber = 0;

// A null pointer gives an empty string; otherwise exactly len bytes are kept, embedded NULs
// included.
std::string Text(const OraText* p, ub4 len) {
  return p != nullptr ? std::string(reinterpret_cast<const char*>(p), len) : std::string();
}

// Logs a new session on: server attach, session begin; the handles are freed
// again when a step fails. Errors are left in err.
sword Open(Env* env, OCIError* err, const std::string& dblink, const std::string& user,
           const std::string& password, PooledSession& out) {
  void *svc = nullptr, *srv = nullptr, *ses = nullptr;
  // Frees in reverse order of allocation and skips handles still null, so it also cleans up after
  // a partial allocation.
  auto freeAll = [&] {
    if (ses != nullptr) OCIHandleFree(ses, OCI_HTYPE_SESSION);
    if (srv != nullptr) OCIHandleFree(srv, OCI_HTYPE_SERVER);
    if (svc != nullptr) OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
  };
  sword status = OCIHandleAlloc(env, &svc, OCI_HTYPE_SVCCTX, 0, nullptr);
  if (status == OCI_SUCCESS) status = OCIHandleAlloc(env, &srv, OCI_HTYPE_SERVER, 0, nullptr);
  if (status == OCI_SUCCESS) status = OCIHandleAlloc(env, &ses, OCI_HTYPE_SESSION, 0, nullptr);
  if (status == OCI_SUCCESS)
    status = OCIServerAttach(static_cast<OCIServer*>(srv), err,
                             reinterpret_cast<const OraText*>(dblink.data()),
                             static_cast<sb4>(dblink.size()), OCI_DEFAULT);
  if (status != OCI_SUCCESS) {
    freeAll();
    return status;
  }
  // The results of these attribute sets are not checked; a failure would show up in
  // OCISessionBegin.
  OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
  OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(user.data()), static_cast<ub4>(user.size()),
             OCI_ATTR_USERNAME, err);
  OCIAttrSet(ses, OCI_HTYPE_SESSION, const_cast<char*>(password.data()),
             static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, err);
  status = OCISessionBegin(static_cast<OCISvcCtx*>(svc), err, static_cast<OCISession*>(ses),
                           OCI_CRED_RDBMS, OCI_DEFAULT);
  // The server is already attached at this point, so it is detached before its handles are freed.
  if (status != OCI_SUCCESS) {
    OCIServerDetach(static_cast<OCIServer*>(srv), err, OCI_DEFAULT);
    freeAll();
    return status;
  }
  OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
  // The new session starts idle; OCISessionGet marks it busy itself.
  out = {static_cast<SvcCtxH*>(svc), static_cast<ServerH*>(srv), static_cast<SessionH*>(ses),
         false};
  return OCI_SUCCESS;
}

// Ends the session before detaching, because OCISessionEnd commits while a detach ends the
// remaining sessions with a rollback. Return codes are ignored, so every handle is freed even if
// logoff fails.
void Close(OCIError* err, PooledSession& s) {
  OCISessionEnd(reinterpret_cast<OCISvcCtx*>(static_cast<Handle*>(s.svc)), err,
                reinterpret_cast<OCISession*>(static_cast<Handle*>(s.session)), OCI_DEFAULT);
  OCIServerDetach(reinterpret_cast<OCIServer*>(static_cast<Handle*>(s.server)), err, OCI_DEFAULT);
  OCIHandleFree(static_cast<Handle*>(s.session), OCI_HTYPE_SESSION);
  OCIHandleFree(static_cast<Handle*>(s.server), OCI_HTYPE_SERVER);
  OCIHandleFree(static_cast<Handle*>(s.svc), OCI_HTYPE_SVCCTX);
}

// A linear scan over every session of every pool. It locks gPoolsMu and then each pool's mutex,
// the same order OCISessionPoolDestroy uses.
PoolH* PoolOf(SvcCtxH* svc, size_t& index) {
  std::lock_guard lock(gPoolsMu);
  for (auto& [name, pool] : gPools) {
    std::lock_guard poolLock(pool->mu);
    for (size_t i = 0; i < pool->sessions.size(); ++i)
      if (pool->sessions[i].svc == svc) {
        index = i;
        return pool;
      }
  }
  return nullptr;
}

}  // namespace

// Erases the entry only when it maps to this pool, so a pool that was never created (empty name)
// or was already destroyed leaves other entries alone.
PoolH::~PoolH() {
  std::lock_guard lock(gPoolsMu);
  auto it = gPools.find(name);
  if (it != gPools.end() && it->second == this) gPools.erase(it);
}

Handle* NewPool(Env* env) {
  return env->make<PoolH>(env);
}

// Returns false for an id not listed here, so the caller can handle it some other way.
bool PoolAttrGet(PoolH* pool, void* attributep, ub4* sizep, ub4 attr) {
  std::lock_guard lock(pool->mu);
  switch (attr) {
    case kAttrSpoolStmtCacheSize:
      PutAttr<ub4>(attributep, sizep, pool->stmtCacheSize);
      return true;
    case kAttrSpoolTimeout:
      PutAttr<ub4>(attributep, sizep, pool->timeout);
      return true;
    case kAttrSpoolGetMode:
      PutAttr<ub1>(attributep, sizep, pool->getMode);
      return true;
    case kAttrSpoolBusyCount:
    case kAttrSpoolOpenCount: {
      ub4 n = 0;
      // The open count takes every session, the busy count only busy ones: three sessions with one
      // in use give open 3 and busy 1.
      for (const auto& s : pool->sessions) n += attr == kAttrSpoolOpenCount || s.busy ? 1 : 0;
      PutAttr<ub4>(attributep, sizep, n);
      return true;
    }
    case kAttrSpoolAuth:
      // Copies the stored SessionH pointer itself into the caller's buffer; sizep is left
      // unchanged.
      std::memcpy(attributep, &pool->auth, sizeof pool->auth);
      return true;
    case kAttrSpoolMaxLifetime:
      PutAttr<ub4>(attributep, sizep, pool->maxLifetime);
      return true;
    case kAttrSpoolWaitTimeout:
      PutAttr<ub4>(attributep, sizep, pool->waitTimeout);
      return true;
    case kAttrSpoolMaxPerShard:
      PutAttr<ub4>(attributep, sizep, pool->maxPerShard);
      return true;
    default:
      return false;
  }
}

bool PoolAttrSet(PoolH* pool, void* attributep, ub4 attr) {
  std::lock_guard lock(pool->mu);
  switch (attr) {
    case kAttrSpoolStmtCacheSize:
      pool->stmtCacheSize = GetAttr<ub4>(attributep);
      return true;
    case kAttrSpoolTimeout:
      pool->timeout = GetAttr<ub4>(attributep);
      return true;
    case kAttrSpoolGetMode:
      pool->getMode = GetAttr<ub1>(attributep);
      return true;
    case kAttrSpoolAuth: {
      // The value must be a session handle; anything else raises ORA-24328 and leaves the previous
      // auth in place.
      auto* auth = As<SessionH>(attributep, OCI_HTYPE_SESSION);
      if (auth == nullptr) throw Ora(24328, "illegal attribute value");
      pool->auth = auth;
      return true;
    }
    case kAttrSpoolMaxLifetime:
      pool->maxLifetime = GetAttr<ub4>(attributep);
      return true;
    case kAttrSpoolWaitTimeout:
      pool->waitTimeout = GetAttr<ub4>(attributep);
      return true;
    case kAttrSpoolMaxPerShard:
      pool->maxPerShard = GetAttr<ub4>(attributep);
      return true;
    default:
      return false;
  }
}

}  // namespace ociemu::oci

using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT sword OCISessionPoolCreate(OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp,
                                         OraText** poolName, ub4* poolNameLen,
                                         const OraText* connStr, ub4 connStrLen, ub4 sessMin,
                                         ub4 sessMax, ub4 sessIncr, OraText* userid, ub4 useridLen,
                                         OraText* password, ub4 passwordLen, ub4 mode) {
  Env* env = AsEnv(envhp);
  ErrorH* err = AsError(errhp);
  auto* pool = As<PoolH>(spoolhp, OCI_HTYPE_SPOOL);
  if (env == nullptr || err == nullptr || pool == nullptr) return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    std::lock_guard lock(pool->mu);
    // Reinitialize only changes the size limits; the name, connect string and credentials stay as
    // first created.
    if ((mode & kSpcReinitialize) != 0) {
      if (!pool->created) throw Ora(24418, "Cannot open further sessions");
      pool->min = sessMin;
      pool->max = sessMax;
      pool->incr = sessIncr;
      return OCI_SUCCESS;
    }
    // A second create on the same handle fails, unless OCISessionPoolDestroy has cleared created
    // first.
    if (pool->created) throw Ora(24413, "Invalid number of sessions specified");
    // A zero maximum or a minimum above the maximum is rejected: min 5 with max 2 raises
    // ORA-24413. No sessions are opened here; OCISessionGet opens them on demand.
    if (sessMax == 0 || sessMin > sessMax) throw Ora(24413, "Invalid number of sessions specified");
    pool->dblink = Text(connStr, connStrLen);
    pool->user = Text(userid, useridLen);
    pool->password = Text(password, passwordLen);
    pool->min = sessMin;
    pool->max = sessMax;
    pool->incr = sessIncr;
    {
      std::lock_guard poolsLock(gPoolsMu);
      pool->name = "OCIEMU_POOL_" + std::to_string(++gPoolNumber);
      gPools[pool->name] = pool;
    }
    pool->created = true;
    // The returned pointer refers to the pool's own name storage, not a copy.
    if (poolName != nullptr)
      *poolName = reinterpret_cast<OraText*>(const_cast<char*>(pool->name.c_str()));
    if (poolNameLen != nullptr) *poolNameLen = static_cast<ub4>(pool->name.size());
    return OCI_SUCCESS;
  });
}

// The registry entry and the session list, busy sessions included, are taken under the locks;
// logoff then runs with no lock held. Clearing created lets OCISessionPoolCreate be called again
// on the handle.
OCIEMU_EXPORT sword OCISessionPoolDestroy(OCISPool* spoolhp, OCIError* errhp, ub4 /*mode*/) {
  auto* pool = As<PoolH>(spoolhp, OCI_HTYPE_SPOOL);
  if (pool == nullptr || AsError(errhp) == nullptr) return OCI_INVALID_HANDLE;
  std::vector<PooledSession> sessions;
  {
    std::lock_guard poolsLock(gPoolsMu);
    gPools.erase(pool->name);
    std::lock_guard lock(pool->mu);
    sessions.swap(pool->sessions);
    pool->created = false;
  }
  for (auto& s : sessions) Close(errhp, s);
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCISessionGet(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                                  OCIAuthInfo* authInfop, OraText* dbName, ub4 dbName_len,
                                  const OraText* /*tagInfo*/, ub4 /*tagInfo_len*/,
                                  OraText** retTagInfo, ub4* retTagInfo_len, boolean* found,
                                  ub4 mode) {
  Env* env = AsEnv(envhp);
  ErrorH* err = AsError(errhp);
  if (env == nullptr || err == nullptr || svchp == nullptr) return OCI_INVALID_HANDLE;
  auto* auth = authInfop != nullptr ? As<SessionH>(authInfop, OCI_HTYPE_SESSION) : nullptr;
  // The optional outputs are reset first, so they hold defined values on every return path.
  if (retTagInfo != nullptr) *retTagInfo = nullptr;
  if (retTagInfo_len != nullptr) *retTagInfo_len = 0;
  if (found != nullptr) *found = FALSE;
  const std::string name = Text(dbName, dbName_len);
  // Without the pool bit, dbName is a connect string and the session belongs to no pool;
  // OCISessionRelease later finds no pool for it and logs it off.
  if ((mode & kSessGetSpool) == 0) {
    // No pool: a session of its own on the named database.
    PooledSession s;
    const sword status = Open(env, errhp, name, auth != nullptr ? auth->username : std::string(),
                              auth != nullptr ? auth->password : std::string(), s);
    if (status == OCI_SUCCESS) *svchp = reinterpret_cast<OCISvcCtx*>(static_cast<Handle*>(s.svc));
    return status;
  }
  PoolH* pool = nullptr;
  {
    std::lock_guard lock(gPoolsMu);
    auto it = gPools.find(name);
    if (it != gPools.end()) pool = it->second;
  }
  if (pool == nullptr) {
    err->store.set(Ora(24416, "Invalid session Poolname was specified."));
    return OCI_ERROR;
  }
  std::string dblink, user, password;
  {
    std::lock_guard lock(pool->mu);
    // The first idle session is reused and found is set TRUE; a newly opened session leaves found
    // FALSE.
    for (auto& s : pool->sessions) {
      if (s.busy) continue;
      s.busy = true;
      *svchp = reinterpret_cast<OCISvcCtx*>(static_cast<Handle*>(s.svc));
      if (found != nullptr) *found = TRUE;
      return OCI_SUCCESS;
    }
    // The count includes busy and idle sessions: with a maximum of 2 and both busy, a third caller
    // gets ORA-24418.
    if (pool->sessions.size() >= pool->max) {
      err->store.set(Ora(24418, "Cannot open further sessions."));
      return OCI_ERROR;
    }
    // The credentials are copied so Open can run after the pool mutex is released.
    dblink = pool->dblink;
    user = pool->user;
    password = pool->password;
  }
  PooledSession s;
  const sword status = Open(env, errhp, dblink, user, password, s);
  if (status != OCI_SUCCESS) return status;
  // Marked busy before it is added to the list, so no other caller can take it as idle.
  s.busy = true;
  {
    std::lock_guard lock(pool->mu);
    pool->sessions.push_back(s);
  }
  *svchp = reinterpret_cast<OCISvcCtx*>(static_cast<Handle*>(s.svc));
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCISessionRelease(OCISvcCtx* svchp, OCIError* errhp, OraText* /*tag*/,
                                      ub4 /*tag_len*/, ub4 mode) {
  auto* svc = As<SvcCtxH>(svchp, OCI_HTYPE_SVCCTX);
  if (svc == nullptr || AsError(errhp) == nullptr) return OCI_INVALID_HANDLE;
  size_t index = 0;
  PoolH* pool = PoolOf(svc, index);
  if (pool == nullptr) {
    // A session of its own (OCISessionGet without a pool) ends with its release.
    PooledSession s{svc, svc->server, svc->session, false};
    Close(errhp, s);
    return OCI_SUCCESS;
  }
  PooledSession dropped;
  {
    std::lock_guard lock(pool->mu);
    PooledSession& s = pool->sessions[index];
    s.busy = false;
    // The session stays pooled as idle unless the drop mode bit is set or its session is gone or
    // lost; in those cases it leaves the list and is closed outside the lock.
    if ((mode & kSessRlsDropSess) == 0 && s.session->session && !s.session->session->lost())
      return OCI_SUCCESS;
    dropped = s;
    pool->sessions.erase(pool->sessions.begin() + static_cast<std::ptrdiff_t>(index));
  }
  Close(errhp, dropped);
  return OCI_SUCCESS;
}

}  // extern "C"
