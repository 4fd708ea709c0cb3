// Internals of the engine's OCI surface: the handle objects behind the opaque OCI
// pointers, the registry that tells live handles from stale or foreign pointers,
// error records, and the guard that turns exceptions into OCI statuses.
//
// Every handle, descriptor and object-cache instance starts with a type tag and is
// entered in a process-wide registry while it lives, so an entry point can answer
// OCI_INVALID_HANDLE for null, freed or wrong-type pointers without touching freed
// memory. An environment owns everything allocated from it; freeing it frees all.
// Thread rules: the registry and each environment's lists have their own locks;
// calls on one connection are serialised by the server handle's mutex when the
// environment was created with OCI_THREADED.
#pragma once

#define OCIEMU_EXPORT __attribute__((visibility("default")))
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ociemu/include/ociemu/oci.h"
#include "ociemu/oci/Elements.h"
#include "ociemu/server/Server.h"

namespace ociemu::oci {

// Internal tags for object-cache instances (beyond OCI's handle numbers).
constexpr ub4 kTagString = 1001;
constexpr ub4 kTagColl = 1002;
constexpr ub4 kTagType = 1003;
constexpr ub4 kTagRaw = 1004;

// Builds an OraError with Oracle's "ORA-NNNNN: " prefix.
OraError Ora(int code, std::string_view message);

// Process-wide set of live objects and their tags.
void RegistryAdd(const void* p, ub4 tag);
void RegistryRemove(const void* p);
ub4 RegistryTag(const void* p);  // 0 when not live

struct Env;

// Base of every handle and descriptor.
struct Handle {
  Handle(ub4 type, Env* env) : type(type), env(env) { RegistryAdd(this, type); }
  virtual ~Handle() { RegistryRemove(this); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  ub4 type;
  Env* env;
  std::vector<char> userMem;  // xtramem_sz of the allocation
};

struct ErrorRecord {
  int code = 0;
  std::string text;
};

// Error records of an error handle or an environment.
class ErrorStore {
 public:
  void clear();
  void set(const OraError& e);
  void add(const OraError& e);
  bool get(ub4 recordno, ErrorRecord& out) const;
  ub4 dmlRowOffset() const;
  void setDmlRowOffset(ub4 v);

 private:
  mutable std::mutex mu_;
  std::atomic<bool> empty_{true};  // lets the clear at every call skip the lock
  std::vector<ErrorRecord> records_;
  ub4 dmlRowOffset_ = 0;
};

struct ErrorH : Handle {
  explicit ErrorH(Env* e) : Handle(OCI_HTYPE_ERROR, e) {}
  ErrorStore store;
};

// Object-cache string (OCIString) and raw (OCIRaw): bytes plus a terminator.
struct StringObj {
  explicit StringObj(ub4 tag) : tag(tag) { RegistryAdd(this, tag); }
  ~StringObj() { RegistryRemove(this); }
  StringObj(const StringObj&) = delete;
  StringObj& operator=(const StringObj&) = delete;
  ub4 tag;
  std::string data;
  bool envOwned = false;  // a standalone instance, freed with its environment
};

// Type descriptor object (OCIType) of a schema collection type.
struct TypeObj {
  TypeObj() { RegistryAdd(this, kTagType); }
  ~TypeObj() { RegistryRemove(this); }
  TypeObj(const TypeObj&) = delete;
  TypeObj& operator=(const TypeObj&) = delete;
  CollectionTypeInfo info;
};

enum class ElemKind { String, Number, Date, Raw, Double, Float, Clob, Blob };
struct LobLocator;
ElemKind ElemKindOf(const TypeRef& t);

// Collection instance (OCIColl): nested table or varray of scalars. Elements keep
// their addresses while the collection lives (OCICollGetElem hands them out).
struct CollObj {
  CollObj() { RegistryAdd(this, kTagColl); }
  ~CollObj();
  CollObj(const CollObj&) = delete;
  CollObj& operator=(const CollObj&) = delete;
  TypeObj* tdo = nullptr;
  ElemKind kind = ElemKind::String;
  ElemArena elems;
  OCIInd ind = OCI_IND_NOTNULL;  // the instance's null structure: one indicator
  bool envOwned = false;
};

struct SessionH;
struct ServerH;

// Environment handle: owns every handle, descriptor and object-cache instance
// allocated from it.
struct Env : Handle {
  Env(ub4 mode, ub2 charset, ub2 ncharset);
  ~Env() override;

  ub4 mode;
  ub2 charset;
  ub2 ncharset;
  bool threaded() const { return (mode & OCI_THREADED) != 0; }
  bool objectMode() const { return (mode & OCI_OBJECT) != 0; }
  ErrorStore errors;  // for environment-level calls

  template <class T, class... A>
  T* make(A&&... args) {
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = p.get();
    std::lock_guard lock(mu);
    handles.emplace(raw, std::move(p));
    return raw;
  }
  bool release(Handle* h);  // frees a handle allocated from this environment

  StringObj* newString(ub4 tag);
  CollObj* newColl();
  bool freeString(StringObj* s);
  bool freeColl(CollObj* c);
  TypeObj* typeFor(const CollectionTypeInfo& info);

  // Statement handles, for dropping server statements when a session ends.
  std::vector<Handle*> handlesOfType(ub4 type);

  std::recursive_mutex mu;
  std::unordered_map<Handle*, std::unique_ptr<Handle>> handles;
  std::unordered_map<StringObj*, std::unique_ptr<StringObj>> strings;
  std::unordered_map<CollObj*, std::unique_ptr<CollObj>> colls;
  std::vector<std::unique_ptr<TypeObj>> types;
};

// Server handle: one attachment to a database; its mutex serialises the calls of
// the connection in a threaded environment.
struct ServerH : Handle {
  explicit ServerH(Env* e) : Handle(OCI_HTYPE_SERVER, e) {}
  bool attached = false;
  std::string dblink;
  std::string internalName, externalName;
  OCIFocbkStruct focbk{};
  std::recursive_mutex mu;
};

struct SessionH : Handle {
  explicit SessionH(Env* e) : Handle(OCI_HTYPE_SESSION, e) {}
  ~SessionH() override;
  std::string username, password;
  std::string module, action, clientInfo, clientId, driverName, currentSchema;
  std::unique_ptr<Session> session;
  std::uint64_t generation = 0;  // changes at every logon
  // Read by calls on other servers (a detach walks every session) while a logon
  // writes it under its own server's lock.
  std::atomic<ServerH*> server{nullptr};
  // Values a client driver keeps with the session (OCIContextSetValue).
  std::map<std::string, void*> contextValues;
  void end(bool commit);  // ends the server session (statements first)
};

struct TransH : Handle {
  explicit TransH(Env* e) : Handle(OCI_HTYPE_TRANS, e) {}
};

struct SvcCtxH : Handle {
  explicit SvcCtxH(Env* e) : Handle(OCI_HTYPE_SVCCTX, e) {}
  ServerH* server = nullptr;
  SessionH* session = nullptr;
  TransH* trans = nullptr;
  ub4 stmtCacheSize = 0;
};

// A describe tree node (OCI_DTYPE_PARAM): typed attributes plus, for list
// parameters, the elements walked with OCIParamGet.
struct Param : Handle {
  enum class Kind { UB1, SB1, UB2, SB2, UB4, SB4, Text, Ptr };
  struct Attr {
    Kind kind = Kind::UB4;
    std::int64_t n = 0;
    std::string s;
    void* p = nullptr;
  };
  explicit Param(Env* e) : Handle(OCI_DTYPE_PARAM, e) {}
  void num(ub4 attr, Kind k, std::int64_t v) { attrs[attr] = Attr{k, v, {}, nullptr}; }
  void txt(ub4 attr, std::string v) { attrs[attr] = Attr{Kind::Text, 0, std::move(v), nullptr}; }
  Param* child(ub4 attr);  // creates an owned parameter referenced by `attr`
  Param* element();        // appends a list element
  std::map<ub4, Attr> attrs;
  std::vector<std::unique_ptr<Param>> owned;     // parameters referenced by attributes
  std::vector<std::unique_ptr<Param>> elements;  // list elements
  ub4 firstPos = 1;
};

struct DescribeH : Handle {
  explicit DescribeH(Env* e) : Handle(OCI_HTYPE_DESCRIBE, e) {}
  std::unique_ptr<Param> root;
  sb4 descPublic = 0;
};

struct StmtH;

// Settings of one bind; reset whenever the placeholder is bound again.
struct BindFields {
  void* valuep = nullptr;
  sb4 valueSz = 0;
  ub2 dty = 0;
  void* indp = nullptr;
  ub2* alenp = nullptr;
  ub4* alenp4 = nullptr;  // 4-byte lengths (OCIBindByName2, OCIBindByPos2)
  ub2* rcodep = nullptr;
  ub4 maxarrLen = 0;
  ub4* curelep = nullptr;
  ub4 mode = 0;
  ub4 pvskip = 0, indskip = 0, alskip = 0, rcskip = 0;
  bool skipsSet = false;
  const TypeObj* tdo = nullptr;
  void** pgvpp = nullptr;
  void** indpp = nullptr;
  ub2 charsetId = 0;
  ub1 charsetForm = SQLCS_IMPLICIT;
  sb4 maxDataSize = 0;
  sb4 maxCharSize = 0;
};

struct BindH : Handle, BindFields {
  BindH(Env* e, StmtH* s) : Handle(OCI_HTYPE_BIND, e), stmt(s) {}
  void reset() { static_cast<BindFields&>(*this) = BindFields{}; }
  StmtH* stmt;
  size_t slot = 0;  // placeholder index
};

struct DefineFields {
  ub4 position = 0;
  void* valuep = nullptr;
  sb4 valueSz = 0;
  ub2 dty = 0;
  void* indp = nullptr;
  ub2* rlenp = nullptr;
  ub4* rlenp4 = nullptr;  // 4-byte lengths (OCIDefineByPos2)
  ub2* rcodep = nullptr;
  ub4 mode = 0;
  ub4 pvskip = 0, indskip = 0, rlskip = 0, rcskip = 0;
  bool skipsSet = false;
  const TypeObj* tdo = nullptr;
  void** pgvpp = nullptr;
  void** indpp = nullptr;
  ub2 charsetId = 0;
  ub1 charsetForm = SQLCS_IMPLICIT;
};

struct DefineH : Handle, DefineFields {
  DefineH(Env* e, StmtH* s) : Handle(OCI_HTYPE_DEFINE, e), stmt(s) {}
  void reset() { static_cast<DefineFields&>(*this) = DefineFields{}; }
  StmtH* stmt;
};

struct Placeholder {
  std::string name;  // upper case unless quoted; "1" for :1
  bool quoted = false;
};

struct StmtH : Handle {
  explicit StmtH(Env* e) : Handle(OCI_HTYPE_STMT, e) {}
  ~StmtH() override;
  void dropServerStatement();

  std::string sql;
  bool prepared = false;
  ub2 stmtType = 0;
  std::vector<Placeholder> placeholders;
  std::vector<BindH*> binds;  // per placeholder, null when unbound
  std::vector<std::unique_ptr<BindH>> bindHandles;
  std::vector<std::unique_ptr<DefineH>> defines;
  std::vector<std::unique_ptr<Param>> columnParams;

  // Server side, valid while `sessionGeneration` matches the session's.
  // Read by a logoff that walks every statement of the environment (to drop those
  // of its session) while calls on other servers set it under their own lock.
  std::atomic<SessionH*> session{nullptr};
  std::uint64_t sessionGeneration = 0;
  ServerH* server = nullptr;
  std::unique_ptr<Statement> serverStmt;

  // Execution state.
  bool executed = false;
  bool described = false;
  bool endOfData = false;
  std::vector<ColumnInfo> columns;
  ub2 sqlFnCode = 0;
  ub8 rowCount = 0;
  std::string rowId;  // of the row the last single-row INSERT made
  ub4 rowsFetched = 0;
  ub2 parseErrorOffset = 0;
  ub4 prefetchRows = 1, prefetchMemory = 0;
  // Scrollable cursors keep every row fetched so far.
  bool scrollable = false;
  std::vector<std::vector<Value>> cache;
  sb8 position = 0;  // 1-based current row of a scrollable cursor
};

// ---- Handle validation ----

template <class T>
T* As(const void* p, ub4 type) {
  if (p == nullptr || RegistryTag(p) != type) return nullptr;
  return static_cast<T*>(static_cast<Handle*>(const_cast<void*>(p)));
}
inline ErrorH* AsError(const void* p) {
  return As<ErrorH>(p, OCI_HTYPE_ERROR);
}
inline Env* AsEnv(const void* p) {
  return As<Env>(p, OCI_HTYPE_ENV);
}
StringObj* AsString(const void* p);
StringObj* AsRaw(const void* p);
CollObj* AsColl(const void* p);
TypeObj* AsType(const void* p);

// Runs `f`, turning an OraError (or any other exception) into OCI_ERROR with a
// record in `store`. `f` returns the status of success (OCI_SUCCESS, ...).
// Attribute calls pass `clearFirst` false so that reading, say, the DML row offset
// of a failed execute does not wipe its error record.
template <class F>
sword Guard(ErrorStore& store, F&& f, bool clearFirst = true) {
  if (clearFirst) store.clear();
  try {
    return f();
  } catch (const OraError& e) {
    store.set(e);
  } catch (const std::bad_alloc&) {
    store.set(Ora(4030, "out of process memory when trying to allocate memory"));
  } catch (const std::exception& e) {
    store.set(
        Ora(600, std::string("internal error code, arguments: [ociemu], [") + e.what() + "]"));
  }
  return OCI_ERROR;
}

// Lock of one connection, taken only in threaded environments.
class ConnLock {
 public:
  ConnLock(Env* env, ServerH* server) {
    if (server != nullptr && env->threaded() && RegistryTag(server) == OCI_HTYPE_SERVER)
      lock_ = std::unique_lock(server->mu);
  }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// The server session behind a service context; throws ORA-03114 / ORA-01012.
Session& LiveSession(SvcCtxH* svc);

// Fault injection: counts calls of a kind and answers the injected error when
// the configured call comes. Lost-connection codes also mark the session lost.
void InjectFault(const char* kind, SessionH* session);

// Client version reported by OCIClientVersion.
void ClientVersion(int out[5]);

}  // namespace ociemu::oci
