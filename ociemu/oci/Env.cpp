// Environments, handle and descriptor allocation, attributes, error records and
// parameter descriptors.
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>

#include "ociemu/oci/Codec.h"
#include "ociemu/oci/DriverAttrs.h"
#include "ociemu/oci/Internal.h"
#include "ociemu/oci/Lob.h"
#include "ociemu/oci/Pool.h"
#include "ociemu/oci/Rowid.h"

namespace ociemu::oci {

// ---- Registry ----

namespace {

// Maps the address of each registered object to its tag, a handle or descriptor type. Every type
// check on a pointer passed in by a client goes through this map.
struct Registry {
  std::shared_mutex mu;
  std::unordered_map<const void*, ub4> live;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // outlives every static destructor that frees handles
  return *r;
}

// Changes whenever an object leaves the registry (or is entered again under
// another tag), under the registry's exclusive lock: an answer taken at one
// generation holds while the generation stays the same.
constinit std::atomic<std::uint64_t> gGeneration{1};

// Recent answers of this thread, each valid only at the generation it was
// taken at: a removal anywhere invalidates them all, so a freed pointer is
// never answered from here.
struct TagMemo {
  const void* p = nullptr;
  ub4 tag = 0;
  std::uint64_t generation = 0;
};
// A load's working set (environment, error handle, one collection and one string per
// column, up to 255 columns) stays in the memo between two removals: 256 sets of four
// answers, most recent first, so a few addresses that hash alike do not keep pushing
// each other out. 24 KB per thread that calls the engine.
constexpr int kMemoSetBits = 8;
// Each set holds four answers ordered from most to least recently used.
constexpr size_t kMemoWays = 4;
struct MemoSet {
  TagMemo way[kMemoWays];
};
// There are 256 sets of 4 ways per thread; MemoSetOf picks a set from the address.
thread_local MemoSet tMemo[size_t{1} << kMemoSetBits];

// The multiply spreads the address bits, and the top kMemoSetBits bits of the 64-bit product
// select one of the 256 sets.
MemoSet& MemoSetOf(const void* p) {
  // Fibonacci hashing of the address: heap objects a few dozen bytes apart spread out.
  auto u = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
  return tMemo[(u * 0x9E3779B97F4A7C15ull) >> (64 - kMemoSetBits)];
}

// Called when the memo misses. A pointer that is not registered returns 0 and is not memoized, so
// each later check of it takes the lock again.
[[gnu::noinline]] ub4 LookUpTag(const void* p, MemoSet& set) {
  auto& r = TheRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.live.find(p);
  if (it == r.live.end()) return 0;
  // The answer goes first; an older answer for p, or else the least recent one, leaves.
  size_t k = kMemoWays - 1;
  for (size_t w = 0; w < kMemoWays; ++w) {
    if (set.way[w].p == p) {
      k = w;
      break;
    }
  }
  for (; k > 0; --k) set.way[k] = set.way[k - 1];
  // The generation is read while the shared lock is held. A removal needs the exclusive lock to
  // bump it, so the generation stored matches the registry state this answer came from.
  set.way[0] = TagMemo{p, it->second, gGeneration.load(std::memory_order_relaxed)};
  return it->second;
}

// Mode given to OCIInitialize, used by OCIEnvInit.
std::atomic<ub4> gInitializeMode{0};
// Set by OCIInitialize; OCIEnvInit refuses to create an environment until it is set.
std::atomic<bool> gInitialized{false};

}  // namespace

// Re-adding a pointer under the same tag changes nothing. A different tag bumps the generation,
// because memos may still hold the old tag. A first add needs no bump, since unregistered pointers
// are never memoized.
void RegistryAdd(const void* p, ub4 tag) {
  auto& r = TheRegistry();
  std::unique_lock lock(r.mu);
  auto [it, added] = r.live.try_emplace(p, tag);
  if (!added && it->second != tag) {
    it->second = tag;
    gGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
}

// Bumps the generation even when p was not registered, which invalidates every thread's memo.
void RegistryRemove(const void* p) {
  auto& r = TheRegistry();
  std::unique_lock lock(r.mu);
  r.live.erase(p);
  gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Null is never registered and gives 0. A memo entry answers only if it was taken at the current
// generation; any other entry falls through to LookUpTag under the lock.
ub4 RegistryTag(const void* p) {
  if (p == nullptr) return 0;
  MemoSet& set = MemoSetOf(p);
  const std::uint64_t generation = gGeneration.load(std::memory_order_acquire);
  for (const TagMemo& m : set.way)
    if (m.p == p && m.generation == generation) return m.tag;
  return LookUpTag(p, set);
}

// Each As* cast succeeds only when the registered tag matches. A freed pointer or an object of
// another kind yields nullptr.
StringObj* AsString(const void* p) {
  return RegistryTag(p) == kTagString ? static_cast<StringObj*>(const_cast<void*>(p)) : nullptr;
}
StringObj* AsRaw(const void* p) {
  return RegistryTag(p) == kTagRaw ? static_cast<StringObj*>(const_cast<void*>(p)) : nullptr;
}
CollObj* AsColl(const void* p) {
  return RegistryTag(p) == kTagColl ? static_cast<CollObj*>(const_cast<void*>(p)) : nullptr;
}
TypeObj* AsType(const void* p) {
  return RegistryTag(p) == kTagType ? static_cast<TypeObj*>(const_cast<void*>(p)) : nullptr;
}

// The code is zero-padded to five digits, so Ora(4043, "object X does not exist") gives
// "ORA-04043: object X does not exist".
OraError Ora(int code, std::string_view message) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
  return OraError(code, prefix + std::string(message));
}

// ---- Error records ----

void ErrorStore::clear() {
  // This check lets the common case, an already-empty store, return without taking the mutex.
  if (empty_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mu_);
  records_.clear();
  dmlRowOffset_ = 0;
  empty_.store(true, std::memory_order_release);
}

// set replaces every earlier record with this one error, while add appends so that several records
// can be read one by one.
void ErrorStore::set(const OraError& e) {
  std::lock_guard lock(mu_);
  records_.assign(1, ErrorRecord{e.code, e.text});
  empty_.store(false, std::memory_order_release);
}

void ErrorStore::add(const OraError& e) {
  std::lock_guard lock(mu_);
  records_.push_back(ErrorRecord{e.code, e.text});
  empty_.store(false, std::memory_order_release);
}

// Record numbers are 1-based; 0 or a number past the last record returns false, which OCIErrorGet
// reports as OCI_NO_DATA.
bool ErrorStore::get(ub4 recordno, ErrorRecord& out) const {
  std::lock_guard lock(mu_);
  if (recordno < 1 || recordno > records_.size()) return false;
  out = records_[recordno - 1];
  return true;
}

ub4 ErrorStore::dmlRowOffset() const {
  std::lock_guard lock(mu_);
  return dmlRowOffset_;
}

// Marks the store non-empty so that the next clear also resets the row offset to 0.
void ErrorStore::setDmlRowOffset(ub4 v) {
  std::lock_guard lock(mu_);
  dmlRowOffset_ = v;
  empty_.store(false, std::memory_order_release);
}

// ---- Object-cache instances ----

ElemKind ElemKindOf(const TypeRef& t) {
  // Data types without a case here, NUMBER and any other, are stored as numbers.
  switch (t.dataType) {
    case 1:
    case 96:
      return ElemKind::String;
    case 12:
      return ElemKind::Date;
    case 23:
      return ElemKind::Raw;
    case 112:
      return ElemKind::Clob;
    case 113:
      return ElemKind::Blob;
    case 100:
      return ElemKind::Float;
    case 101:
      return ElemKind::Double;
    default:
      return ElemKind::Number;
  }
}

// Frees each element's cell, if one was handed out (delete of null does nothing). It then
// unregisters the collection so that later type checks on its address fail.
CollObj::~CollObj() {
  elems.forEach([](Elem& e) { delete reinterpret_cast<StringObj*>(e.str); });
  RegistryRemove(this);
}

// ---- Environment ----

Env::Env(ub4 m, ub2 cs, ub2 ncs)
    : Handle(OCI_HTYPE_ENV, nullptr), mode(m), charset(cs), ncharset(ncs) {
  // An environment is its own env, so code that reaches h->env, such as the error-store fallback
  // in OCIAttrGet, works on the environment handle too.
  env = this;
}

// The handle map is swapped out under the lock, so the handles are destroyed after mu is released.
// The loop resets owners type by type in the listed order, and all.clear() then destroys whatever
// is left.
Env::~Env() {
  // Statements hold server statements of sessions, so they go first, then
  // describe trees and sessions, then the rest.
  std::unordered_map<Handle*, std::unique_ptr<Handle>> all;
  {
    std::lock_guard lock(mu);
    all.swap(handles);
  }
  for (ub4 t : {ub4{OCI_HTYPE_STMT}, ub4{OCI_HTYPE_DESCRIBE}, ub4{OCI_HTYPE_SVCCTX},
                ub4{OCI_HTYPE_SESSION}}) {
    for (auto& [h, owner] : all)
      if (owner && h->type == t) owner.reset();
  }
  all.clear();
  colls.clear();
  strings.clear();
  types.clear();
}

// Returns false for a handle this environment does not own. The owner is moved out under the lock
// and destroyed when it leaves scope, after the lock is released.
bool Env::release(Handle* h) {
  std::unique_ptr<Handle> owner;
  {
    std::lock_guard lock(mu);
    auto it = handles.find(h);
    if (it == handles.end()) return false;
    owner = std::move(it->second);
    handles.erase(it);
  }
  return true;  // destroyed outside the lock
}

// Returns a snapshot of the matching handles taken under the lock; handles added or freed
// afterwards are not reflected.
std::vector<Handle*> Env::handlesOfType(ub4 t) {
  std::lock_guard lock(mu);
  std::vector<Handle*> out;
  for (auto& [h, owner] : handles)
    if (h->type == t) out.push_back(h);
  return out;
}

// The environment keeps ownership and the caller receives a raw pointer; envOwned tells other code
// that the environment, not an element, owns the object.
StringObj* Env::newString(ub4 tag) {
  auto s = std::make_unique<StringObj>(tag);
  s->envOwned = true;
  StringObj* raw = s.get();
  std::lock_guard lock(mu);
  strings.emplace(raw, std::move(s));
  return raw;
}

CollObj* Env::newColl() {
  auto c = std::make_unique<CollObj>();
  c->envOwned = true;
  CollObj* raw = c.get();
  std::lock_guard lock(mu);
  colls.emplace(raw, std::move(c));
  return raw;
}

// owner is declared before the lock, so it is destroyed after the lock is released; the string is
// freed outside the mutex.
bool Env::freeString(StringObj* s) {
  std::unique_ptr<StringObj> owner;
  std::lock_guard lock(mu);
  auto it = strings.find(s);
  if (it == strings.end()) return false;
  owner = std::move(it->second);
  strings.erase(it);
  return true;
}

bool Env::freeColl(CollObj* c) {
  std::unique_ptr<CollObj> owner;
  std::lock_guard lock(mu);
  auto it = colls.find(c);
  if (it == colls.end()) return false;
  owner = std::move(it->second);
  colls.erase(it);
  return true;
}

// Returns the existing TypeObj when schema, name and version all match, so repeated describes hand
// out the same pointer. A new version gets a new TypeObj, and the older one stays in the list.
TypeObj* Env::typeFor(const CollectionTypeInfo& info) {
  std::lock_guard lock(mu);
  for (auto& t : types) {
    if (t->info.schema == info.schema && t->info.name == info.name &&
        t->info.version == info.version)
      return t.get();
  }
  auto t = std::make_unique<TypeObj>();
  t->info = info;
  types.push_back(std::move(t));
  return types.back().get();
}

// The child is owned by owned and its pointer is stored as a Ptr attribute. Calling child again
// for the same attribute replaces the pointer, but the earlier child stays owned until the parent
// goes.
Param* Param::child(ub4 attr) {
  owned.push_back(std::make_unique<Param>(env));
  Param* p = owned.back().get();
  attrs[attr] = Attr{Kind::Ptr, 0, {}, p};
  return p;
}

// Elements are appended in order; OCIParamGet reaches element i at position firstPos + i.
Param* Param::element() {
  elements.push_back(std::make_unique<Param>(env));
  return elements.back().get();
}

namespace {

// Takes the text after the last '.' in NLS_LANG and upper-cases it, so
// "AMERICAN_AMERICA.we8mswin1252" gives 178. A missing variable, a missing dot or an unlisted name
// gives 873.
ub2 CharsetFromNlsLang() {
  const char* lang = std::getenv("NLS_LANG");
  if (lang == nullptr) return 873;
  const char* dot = std::strrchr(lang, '.');
  if (dot == nullptr) return 873;
  std::string cs = dot + 1;
  for (char& c : cs) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (cs == "US7ASCII") return 1;
  if (cs == "RU8PC866") return 152;
  if (cs == "CL8MSWIN1251") return 171;
  if (cs == "WE8MSWIN1252") return 178;
  if (cs == "CL8KOI8R") return 196;
  if (cs == "UTF8") return 871;
  return 873;
}

// A charset or ncharset of 0 selects the defaults: the NLS_LANG lookup, and 2000 for the national
// set. The extra user memory is a buffer owned by the environment, and usrmempp receives its
// address.
sword NewEnv(OCIEnv** envhpp, ub4 mode, size_t xtramem, void** usrmempp, ub2 cs, ub2 ncs) {
  if (envhpp == nullptr) return OCI_ERROR;
  *envhpp = nullptr;
  auto* env = new Env(mode, cs == 0 ? CharsetFromNlsLang() : cs, ncs == 0 ? 2000 : ncs);
  if (xtramem > 0) {
    env->userMem.resize(xtramem);
    if (usrmempp != nullptr) *usrmempp = env->userMem.data();
  }
  *envhpp = reinterpret_cast<OCIEnv*>(static_cast<Handle*>(env));
  return OCI_SUCCESS;
}

// Copies the value into the caller's cell with memcpy, so the cell need not be aligned for T.
template <class T>
void Put(void* attributep, ub4* sizep, T v) {
  std::memcpy(attributep, &v, sizeof v);
  if (sizep != nullptr) *sizep = sizeof v;
}

// Hands out a pointer into the handle's own string, not a copy. It stays valid only while that
// string is unchanged, and sizep gets the length without a terminator.
void PutText(void* attributep, ub4* sizep, const std::string& s) {
  *static_cast<const char**>(attributep) = s.c_str();
  if (sizep != nullptr) *sizep = static_cast<ub4>(s.size());
}

void PutPtr(void* attributep, ub4* sizep, const void* p) {
  *static_cast<const void**>(attributep) = p;
  if (sizep != nullptr) *sizep = sizeof(void*);
}

// A null attribute pointer reads as a zero value instead of failing.
template <class T>
T Get(const void* attributep) {
  T v{};
  if (attributep != nullptr) std::memcpy(&v, attributep, sizeof v);
  return v;
}

// A size of 0 means the text is NUL-terminated; otherwise exactly size bytes are taken.
std::string GetText(const void* attributep, ub4 size) {
  if (attributep == nullptr) return {};
  const char* s = static_cast<const char*>(attributep);
  return size == 0 ? std::string(s) : std::string(s, size);
}

OraError IllegalAttr() {
  return Ora(24315, "illegal attribute type");
}

// An attribute the descriptor never set throws ORA-24315. Numbers are stored as 64-bit values and
// narrowed to the width of their Kind, so a UB1 attribute holding 300 reads as 44.
sword AttrGetParam(Param* p, void* attributep, ub4* sizep, ub4 attr) {
  auto it = p->attrs.find(attr);
  if (it == p->attrs.end()) throw IllegalAttr();
  const Param::Attr& a = it->second;
  switch (a.kind) {
    case Param::Kind::UB1:
      Put<ub1>(attributep, sizep, static_cast<ub1>(a.n));
      break;
    case Param::Kind::SB1:
      Put<sb1>(attributep, sizep, static_cast<sb1>(a.n));
      break;
    case Param::Kind::UB2:
      Put<ub2>(attributep, sizep, static_cast<ub2>(a.n));
      break;
    case Param::Kind::SB2:
      Put<sb2>(attributep, sizep, static_cast<sb2>(a.n));
      break;
    case Param::Kind::UB4:
      Put<ub4>(attributep, sizep, static_cast<ub4>(a.n));
      break;
    case Param::Kind::SB4:
      Put<sb4>(attributep, sizep, static_cast<sb4>(a.n));
      break;
    case Param::Kind::Text:
      PutText(attributep, sizep, a.s);
      break;
    case Param::Kind::Ptr:
      PutPtr(attributep, sizep, a.p);
      break;
  }
  return OCI_SUCCESS;
}

// Describe of one select-list column, built when first asked for.
Param* ColumnParam(StmtH* st, ub4 pos) {
  // Column descriptors are built lazily and cached per statement. pos is 1-based and range-checked
  // by OCIParamGet before this is called.
  if (st->columnParams.size() < st->columns.size()) st->columnParams.resize(st->columns.size());
  auto& slot = st->columnParams[pos - 1];
  if (slot) return slot.get();
  const ColumnInfo& c = st->columns[pos - 1];
  slot = std::make_unique<Param>(st->env);
  Param* p = slot.get();
  using K = Param::Kind;
  p->num(OCI_ATTR_PTYPE, K::UB1, OCI_PTYPE_COL);
  // Types 122 and 123 report 108, matching the column lists built by OCIDescribeAny.
  p->num(OCI_ATTR_DATA_TYPE, K::UB2,
         c.type.dataType == 122 || c.type.dataType == 123 ? 108 : c.type.dataType);
  p->num(OCI_ATTR_DATA_SIZE, K::UB2, c.type.size);
  p->txt(OCI_ATTR_NAME, c.name);
  p->num(OCI_ATTR_PRECISION, K::SB2, c.type.precision);
  p->num(OCI_ATTR_SCALE, K::SB1, c.type.scale);
  p->num(OCI_ATTR_IS_NULL, K::UB1, c.nullable ? 1 : 0);
  p->txt(OCI_ATTR_TYPE_NAME, c.type.typeName);
  p->txt(OCI_ATTR_SCHEMA_NAME, c.type.typeSchema);
  p->num(OCI_ATTR_POSITION, K::UB2, pos);
  p->num(OCI_ATTR_CHAR_USED, K::UB1, c.type.charSemantics ? 1 : 0);
  p->num(OCI_ATTR_CHAR_SIZE, K::UB2, c.type.charSemantics ? c.type.charLength : c.type.size);
  // Only data types 1, 96 and 8 get a character set here.
  bool isChar = c.type.dataType == 1 || c.type.dataType == 96 || c.type.dataType == 8;
  p->num(OCI_ATTR_CHARSET_ID, K::UB2, isChar ? 873 : 0);
  p->num(OCI_ATTR_CHARSET_FORM, K::UB1, isChar ? SQLCS_IMPLICIT : 0);
  p->num(OCI_ATTR_DISP_SIZE, K::UB4, c.type.dataType == 2 ? 22 : c.type.size);
  p->num(OCI_ATTR_FSPRECISION, K::UB1, 0);
  p->num(OCI_ATTR_LFPRECISION, K::UB1, 0);
  return p;
}

// Returns 1 before any execute, 3 once the fetch has reached end of data, and 2 otherwise.
ub4 StmtState(const StmtH* st) {
  if (!st->executed) return 1;  // initialized
  if (st->endOfData) return 3;  // end of fetch
  return 2;                     // executed
}

}  // namespace

}  // namespace ociemu::oci

using namespace ociemu;
using namespace ociemu::oci;

extern "C" {

OCIEMU_EXPORT sword OCIEnvCreate(OCIEnv** envhpp, ub4 mode, void* /*ctxp*/,
                                 void* (* /*malocfp*/)(void*, size_t),
                                 void* (* /*ralocfp*/)(void*, void*, size_t),
                                 void (* /*mfreefp*/)(void*, void*), size_t xtramem_sz,
                                 void** usrmempp) {
  // The context and allocator callbacks are ignored. Passing charsets of 0 lets NewEnv take them
  // from NLS_LANG and its default.
  return NewEnv(envhpp, mode, xtramem_sz, usrmempp, 0, 0);
}

OCIEMU_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* /*ctxp*/,
                                    void* (* /*malocfp*/)(void*, size_t),
                                    void* (* /*ralocfp*/)(void*, void*, size_t),
                                    void (* /*mfreefp*/)(void*, void*), size_t xtramem_sz,
                                    void** usrmempp, ub2 charset, ub2 ncharset) {
  return NewEnv(envhpp, mode, xtramem_sz, usrmempp, charset, ncharset);
}

OCIEMU_EXPORT sword OCIInitialize(ub4 mode, void* /*ctxp*/, void* (* /*malocfp*/)(void*, size_t),
                                  void* (* /*ralocfp*/)(void*, void*, size_t),
                                  void (* /*mfreefp*/)(void*, void*)) {
  // Only records the mode; OCIEnvInit reads it later as the base mode of the environment it
  // creates.
  gInitializeMode = mode;
  gInitialized = true;
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIEnvInit(OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp) {
  if (envp == nullptr) return OCI_ERROR;
  // Without an earlier OCIInitialize this fails and sets *envp to null.
  if (!gInitialized) {
    *envp = nullptr;
    return OCI_ERROR;
  }
  // OCIEnvInit has its own flag numbering; only OCI_ENV_NO_MUTEX matters here.
  ub4 envMode = gInitializeMode.load();
  if ((mode & OCI_ENV_NO_MUTEX) != 0) envMode |= OCI_NO_MUTEX;
  return NewEnv(envp, envMode, xtramem_sz, usrmempp, 0, 0);
}

OCIEMU_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, const ub4 type,
                                   const size_t xtramem_sz, void** usrmempp) {
  Env* env = AsEnv(parenth);
  if (env == nullptr || hndlpp == nullptr) return OCI_INVALID_HANDLE;
  // Errors during allocation land in the environment's own store, since no error handle exists
  // yet.
  return Guard(env->errors, [&]() -> sword {
    Handle* h = nullptr;
    switch (type) {
      case OCI_HTYPE_ERROR:
        h = env->make<ErrorH>(env);
        break;
      case OCI_HTYPE_SVCCTX:
        h = env->make<SvcCtxH>(env);
        break;
      case OCI_HTYPE_STMT:
        h = env->make<StmtH>(env);
        break;
      case OCI_HTYPE_DESCRIBE:
        h = env->make<DescribeH>(env);
        break;
      case OCI_HTYPE_SERVER:
        h = env->make<ServerH>(env);
        break;
      case OCI_HTYPE_SESSION:
        h = env->make<SessionH>(env);
        break;
      case OCI_HTYPE_TRANS:
        h = env->make<TransH>(env);
        break;
      case OCI_HTYPE_SPOOL:
        h = NewPool(env);
        break;
      default:
        *hndlpp = nullptr;
        // *hndlpp is nulled before the throw, so the caller never sees a stale pointer.
        throw Ora(24303, "call not supported in non-deferred linkage");
    }
    // Each handle owns its extra user memory; usrmempp receives its address.
    if (xtramem_sz > 0) {
      h->userMem.resize(xtramem_sz);
      if (usrmempp != nullptr) *usrmempp = h->userMem.data();
    }
    *hndlpp = h;
    return OCI_SUCCESS;
  });
}

OCIEMU_EXPORT sword OCIHandleFree(void* hndlp, const ub4 type) {
  // The pointer's registered tag must equal the given type, so a wrong type, an unknown pointer or
  // a freed pointer returns OCI_INVALID_HANDLE.
  if (hndlp == nullptr || RegistryTag(hndlp) != type) return OCI_INVALID_HANDLE;
  auto* h = static_cast<Handle*>(hndlp);
  if (type == OCI_HTYPE_ENV) {
    delete static_cast<Env*>(h);
    return OCI_SUCCESS;
  }
  // Binds and defines belong to their statement and go with it.
  if (type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE) return OCI_SUCCESS;
  // Fails when the handle's environment does not own it.
  return h->env->release(h) ? OCI_SUCCESS : OCI_INVALID_HANDLE;
}

OCIEMU_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, const ub4 type,
                                       const size_t /*xtramem_sz*/, void** /*usrmempp*/) {
  Env* env = AsEnv(parenth);
  if (env == nullptr || descpp == nullptr) return OCI_INVALID_HANDLE;
  *descpp = nullptr;
  if (type == OCI_DTYPE_LOB) {
    *descpp = ociemu::oci::NewLobDescriptor(env);
    return OCI_SUCCESS;
  }
  if (type == OCI_DTYPE_ROWID) {
    *descpp = ociemu::oci::NewRowidDescriptor(env);
    return OCI_SUCCESS;
  }
  // Parameter descriptors come from OCIParamGet; rowids and time stamps are
  // not served by the engine.
  env->errors.set(Ora(3115, "unsupported network datatype or representation"));
  // No error handle is passed here, so the error goes to the environment's store, where
  // OCIErrorGet on the environment can read it.
  return OCI_ERROR;
}

OCIEMU_EXPORT sword OCIDescriptorFree(void* descp, const ub4 type) {
  if (descp == nullptr || RegistryTag(descp) != type) return OCI_INVALID_HANDLE;
  if (type == OCI_DTYPE_LOB || type == OCI_DTYPE_ROWID) {
    auto* h = static_cast<Handle*>(descp);
    // Element locators belong to their collection; freeing them is a no-op.
    if (h->env != nullptr) h->env->release(h);
    return OCI_SUCCESS;
  }
  // Parameter descriptors belong to the statement or describe handle that gave them.
  return OCI_SUCCESS;
}

// Only error handles and environments hold records; sqlstate is never written.
OCIEMU_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* /*sqlstate*/, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type) {
  if (hndlp == nullptr || RegistryTag(hndlp) != type) return OCI_INVALID_HANDLE;
  const ErrorStore* store = nullptr;
  if (type == OCI_HTYPE_ERROR) {
    store = &static_cast<ErrorH*>(static_cast<Handle*>(hndlp))->store;
  } else if (type == OCI_HTYPE_ENV) {
    store = &static_cast<Env*>(static_cast<Handle*>(hndlp))->errors;
  } else {
    return OCI_INVALID_HANDLE;
  }
  ErrorRecord rec;
  if (!store->get(recordno, rec)) return OCI_NO_DATA;
  if (errcodep != nullptr) *errcodep = rec.code;
  if (bufp != nullptr && bufsiz > 0) {
    std::string text = rec.text;
    if (text.empty() || text.back() != '\n') text += '\n';
    // A newline is added when missing, then the text is cut to bufsiz - 1 bytes and
    // NUL-terminated. With bufsiz 10, "ORA-01403: no data found\n" becomes "ORA-01403" plus the
    // NUL.
    size_t n = std::min<size_t>(text.size(), bufsiz - 1);
    std::memcpy(bufp, text.data(), n);
    bufp[n] = 0;
  }
  return OCI_SUCCESS;
}

OCIEMU_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                ub4 pos) {
  ErrorH* err = AsError(errhp);
  // The handle's tag must match htype exactly; an unknown or mismatched handle returns
  // OCI_INVALID_HANDLE before Guard and records no error.
  if (err == nullptr || hndlp == nullptr || RegistryTag(hndlp) != htype || parmdpp == nullptr)
    return OCI_INVALID_HANDLE;
  return Guard(err->store, [&]() -> sword {
    if (htype == OCI_HTYPE_STMT) {
      auto* st = static_cast<StmtH*>(static_cast<Handle*>(const_cast<void*>(hndlp)));
      if (!st->executed && !st->described) throw Ora(24338, "statement handle not executed");
      if (pos < 1 || pos > st->columns.size()) throw Ora(24334, "no descriptor for this position");
      *parmdpp = ColumnParam(st, pos);
      return OCI_SUCCESS;
    }
    if (htype == OCI_DTYPE_PARAM) {
      auto* p = static_cast<Param*>(static_cast<Handle*>(const_cast<void*>(hndlp)));
      // Positions are relative to firstPos. In a list that starts at 0, position 0 is the first
      // element; in one that starts at 1, position 0 fails with ORA-24334.
      if (pos < p->firstPos || pos - p->firstPos >= p->elements.size())
        throw Ora(24334, "no descriptor for this position");
      *parmdpp = p->elements[pos - p->firstPos].get();
      return OCI_SUCCESS;
    }
    if (htype == OCI_HTYPE_DESCRIBE) {
      auto* d = static_cast<DescribeH*>(static_cast<Handle*>(const_cast<void*>(hndlp)));
      // Positions 0 and 1 both return the root; anything above 1 fails.
      if (!d->root || pos > 1) throw Ora(24334, "no descriptor for this position");
      *parmdpp = d->root.get();
      return OCI_SUCCESS;
    }
    throw IllegalAttr();
  });
}

OCIEMU_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp) {
  // Oracle's client reads a parameter descriptor also when the caller names it a
  // describe handle, as drivers do for select-list columns.
  if (trghndltyp == OCI_HTYPE_DESCRIBE && trgthndlp != nullptr &&
      RegistryTag(trgthndlp) == OCI_DTYPE_PARAM)
    trghndltyp = OCI_DTYPE_PARAM;
  if (trgthndlp == nullptr || RegistryTag(trgthndlp) != trghndltyp) return OCI_INVALID_HANDLE;
  auto* h = static_cast<Handle*>(const_cast<void*>(trgthndlp));
  ErrorH* err = AsError(errhp);
  // errhp may be null only for an environment handle; errors then go to the environment's own
  // store.
  ErrorStore& store = err != nullptr ? err->store : h->env->errors;
  if (err == nullptr && trghndltyp != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  if (attributep == nullptr) return OCI_INVALID_HANDLE;
  return Guard(
      store,
      [&]() -> sword {
        // Driver-level attributes are tried first. Only when DriverAttrGet does not know the
        // attribute does the switch below run.
        if (sword status; DriverAttrGet(h, trghndltyp, attributep, sizep, attrtype, status))
          return status;
        switch (trghndltyp) {
          case OCI_HTYPE_ENV: {
            auto* env = static_cast<Env*>(h);
            switch (attrtype) {
              case OCI_ATTR_OBJECT:
                Put<boolean>(attributep, sizep, env->objectMode() ? 1 : 0);
                break;
              case OCI_ATTR_HEAPALLOC:
              case OCI_ATTR_SHARED_HEAPALLOC: {
                std::lock_guard lock(env->mu);
                // This is an estimate of 256 bytes per owned object. For example, 3 handles, 2
                // strings and 1 collection give 1536.
                Put<ub4>(
                    attributep, sizep,
                    static_cast<ub4>(
                        (env->handles.size() + env->strings.size() + env->colls.size()) * 256));
                break;
              }
              case OCI_ATTR_ENV_CHARSET_ID:
                Put<ub2>(attributep, sizep, env->charset);
                break;
              case OCI_ATTR_ENV_NCHARSET_ID:
                Put<ub2>(attributep, sizep, env->ncharset);
                break;
              case OCI_ATTR_ENV_UTF16:
                // Reports UTF-16 when the environment was created with OCI_UTF16 or with charset
                // 1000.
                Put<ub1>(attributep, sizep, (env->mode & OCI_UTF16) != 0 || env->charset == 1000);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_ERROR: {
            if (attrtype != OCI_ATTR_DML_ROW_OFFSET) throw IllegalAttr();
            auto* e = static_cast<ErrorH*>(h);
            Put<ub4>(attributep, sizep, e->store.dmlRowOffset());
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_SVCCTX: {
            auto* svc = static_cast<SvcCtxH*>(h);
            switch (attrtype) {
              case OCI_ATTR_ENV:
                PutPtr(attributep, sizep, svc->env);
                break;
              case OCI_ATTR_SERVER:
                PutPtr(attributep, sizep, svc->server);
                break;
              case OCI_ATTR_SESSION:
                PutPtr(attributep, sizep, svc->session);
                break;
              case OCI_ATTR_TRANS:
                PutPtr(attributep, sizep, svc->trans);
                break;
              case OCI_ATTR_STMTCACHESIZE:
                Put<ub4>(attributep, sizep, svc->stmtCacheSize);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_SERVER: {
            auto* srv = static_cast<ServerH*>(h);
            switch (attrtype) {
              case OCI_ATTR_ENV:
                PutPtr(attributep, sizep, srv->env);
                break;
              case OCI_ATTR_INTERNAL_NAME:
                PutText(attributep, sizep, srv->internalName);
                break;
              case OCI_ATTR_EXTERNAL_NAME:
                PutText(attributep, sizep, srv->externalName);
                break;
              case OCI_ATTR_FOCBK:
                Put<OCIFocbkStruct>(attributep, sizep, srv->focbk);
                break;
              case OCI_ATTR_SERVER_STATUS: {
                // The server counts as up only while it is attached and none of its sessions has
                // lost its connection.
                bool up = srv->attached;
                for (Handle* s : srv->env->handlesOfType(OCI_HTYPE_SESSION)) {
                  auto* sess = static_cast<SessionH*>(s);
                  if (sess->server == srv && sess->session && sess->session->lost()) up = false;
                }
                Put<ub4>(attributep, sizep, up ? OCI_SERVER_NORMAL : OCI_SERVER_NOT_CONNECTED);
                break;
              }
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_SESSION: {
            auto* s = static_cast<SessionH*>(h);
            switch (attrtype) {
              case OCI_ATTR_USERNAME:
                PutText(attributep, sizep, s->username);
                break;
              case OCI_ATTR_CURRENT_SCHEMA:
                PutText(attributep, sizep, s->currentSchema);
                break;
              case OCI_ATTR_DRIVER_NAME:
                PutText(attributep, sizep, s->driverName);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_STMT: {
            auto* st = static_cast<StmtH*>(h);
            switch (attrtype) {
              case OCI_ATTR_STMT_TYPE:
                if (!st->prepared) throw Ora(24337, "statement handle not prepared");
                Put<ub2>(attributep, sizep, st->stmtType);
                break;
              case OCI_ATTR_SQLFNCODE:
                Put<ub2>(attributep, sizep, st->sqlFnCode);
                break;
              case OCI_ATTR_ROW_COUNT:
                // The count is truncated to 32 bits here; OCI_ATTR_UB8_ROW_COUNT gives the full
                // value.
                Put<ub4>(attributep, sizep, static_cast<ub4>(st->rowCount));
                break;
              case OCI_ATTR_ROWID:
                GetStatementRowid(*st, attributep);
                break;
              case OCI_ATTR_UB8_ROW_COUNT:
                Put<ub8>(attributep, sizep, st->rowCount);
                break;
              case OCI_ATTR_ROWS_FETCHED:
                Put<ub4>(attributep, sizep, st->rowsFetched);
                break;
              case OCI_ATTR_PARAM_COUNT:
                if (!st->executed && !st->described)
                  throw Ora(24338, "statement handle not executed");
                Put<ub4>(attributep, sizep, static_cast<ub4>(st->columns.size()));
                break;
              case OCI_ATTR_PARSE_ERROR_OFFSET:
                Put<ub2>(attributep, sizep, st->parseErrorOffset);
                break;
              case OCI_ATTR_STATEMENT:
                PutText(attributep, sizep, st->sql);
                break;
              case OCI_ATTR_BIND_COUNT:
                Put<ub4>(attributep, sizep, static_cast<ub4>(st->placeholders.size()));
                break;
              case OCI_ATTR_NUM_DML_ERRORS:
                Put<ub4>(attributep, sizep, 0);
                break;
              case OCI_ATTR_STMT_STATE:
                Put<ub4>(attributep, sizep, StmtState(st));
                break;
              case OCI_ATTR_CURRENT_POSITION:
                // Scrollable statements report their cursor position; other statements report the
                // number of rows processed so far.
                Put<ub4>(attributep, sizep,
                         static_cast<ub4>(st->scrollable ? st->position : st->rowCount));
                break;
              case OCI_ATTR_PREFETCH_ROWS:
                Put<ub4>(attributep, sizep, st->prefetchRows);
                break;
              case OCI_ATTR_PREFETCH_MEMORY:
                Put<ub4>(attributep, sizep, st->prefetchMemory);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_BIND: {
            auto* b = static_cast<BindH*>(h);
            switch (attrtype) {
              case OCI_ATTR_CHARSET_ID:
                Put<ub2>(attributep, sizep, b->charsetId);
                break;
              case OCI_ATTR_CHARSET_FORM:
                Put<ub1>(attributep, sizep, b->charsetForm);
                break;
              case OCI_ATTR_MAXDATA_SIZE:
                Put<sb4>(attributep, sizep, b->maxDataSize);
                break;
              case OCI_ATTR_ROWS_RETURNED:
                Put<ub4>(attributep, sizep, 0);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_DEFINE: {
            auto* d = static_cast<DefineH*>(h);
            switch (attrtype) {
              case OCI_ATTR_CHARSET_ID:
                Put<ub2>(attributep, sizep, d->charsetId);
                break;
              case OCI_ATTR_CHARSET_FORM:
                Put<ub1>(attributep, sizep, d->charsetForm);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_HTYPE_DESCRIBE: {
            auto* d = static_cast<DescribeH*>(h);
            switch (attrtype) {
              case OCI_ATTR_PARAM:
                if (!d->root) throw Ora(24334, "no descriptor for this position");
                PutPtr(attributep, sizep, d->root.get());
                break;
              case OCI_ATTR_PARAM_COUNT:
                // Reports 1 when a tree is present and 0 before a describe or after a failed one.
                Put<ub4>(attributep, sizep, d->root ? 1 : 0);
                break;
              default:
                throw IllegalAttr();
            }
            return OCI_SUCCESS;
          }
          case OCI_DTYPE_PARAM:
            return AttrGetParam(static_cast<Param*>(h), attributep, sizep, attrtype);
          default:
            break;
        }
        throw IllegalAttr();
      },
      false);
}

OCIEMU_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                               ub4 attrtype, OCIError* errhp) {
  if (trgthndlp == nullptr || RegistryTag(trgthndlp) != trghndltyp) return OCI_INVALID_HANDLE;
  auto* h = static_cast<Handle*>(trgthndlp);
  ErrorH* err = AsError(errhp);
  // As in OCIAttrGet, only an environment may be given without an error handle; its errors then go
  // to the environment's store.
  if (err == nullptr && trghndltyp != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  ErrorStore& store = err != nullptr ? err->store : h->env->errors;
  return Guard(
      store,
      [&]() -> sword {
        if (sword status; DriverAttrSet(h, trghndltyp, attributep, size, attrtype, status))
          return status;
        switch (trghndltyp) {
          case OCI_HTYPE_SVCCTX: {
            auto* svc = static_cast<SvcCtxH*>(h);
            switch (attrtype) {
              case OCI_ATTR_SERVER:
                // The value must be null, which detaches, or a registered handle of the matching
                // type; anything else throws ORA-24328.
                if (attributep != nullptr && RegistryTag(attributep) != OCI_HTYPE_SERVER)
                  throw Ora(24328, "illegal attribute value");
                svc->server = static_cast<ServerH*>(static_cast<Handle*>(attributep));
                return OCI_SUCCESS;
              case OCI_ATTR_SESSION:
                if (attributep != nullptr && RegistryTag(attributep) != OCI_HTYPE_SESSION)
                  throw Ora(24328, "illegal attribute value");
                svc->session = static_cast<SessionH*>(static_cast<Handle*>(attributep));
                return OCI_SUCCESS;
              case OCI_ATTR_TRANS:
                if (attributep != nullptr && RegistryTag(attributep) != OCI_HTYPE_TRANS)
                  throw Ora(24328, "illegal attribute value");
                svc->trans = static_cast<TransH*>(static_cast<Handle*>(attributep));
                return OCI_SUCCESS;
              case OCI_ATTR_STMTCACHESIZE:
                // attributep points at the value itself, unlike the handle attributes above, where
                // it is the handle.
                svc->stmtCacheSize = Get<ub4>(attributep);
                return OCI_SUCCESS;
              // Character sets are the environment's (OCIEnvNlsCreate) and the
              // bind's or define's: a service context has none, as in Oracle's
              // client.
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_SERVER: {
            auto* srv = static_cast<ServerH*>(h);
            switch (attrtype) {
              case OCI_ATTR_INTERNAL_NAME:
                srv->internalName = GetText(attributep, size);
                return OCI_SUCCESS;
              case OCI_ATTR_EXTERNAL_NAME:
                srv->externalName = GetText(attributep, size);
                return OCI_SUCCESS;
              case OCI_ATTR_FOCBK:
                srv->focbk = Get<OCIFocbkStruct>(attributep);
                return OCI_SUCCESS;
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_SESSION: {
            auto* s = static_cast<SessionH*>(h);
            // The text is read once before the switch, using GetText's rule that size 0 means
            // NUL-terminated. An unknown attribute still throws ORA-24315 below.
            std::string v = GetText(attributep, size);
            switch (attrtype) {
              case OCI_ATTR_USERNAME:
                s->username = v;
                return OCI_SUCCESS;
              case OCI_ATTR_PASSWORD:
                s->password = v;
                return OCI_SUCCESS;
              case OCI_ATTR_MODULE:
                s->module = v;
                return OCI_SUCCESS;
              case OCI_ATTR_ACTION:
                s->action = v;
                return OCI_SUCCESS;
              case OCI_ATTR_CLIENT_INFO:
                s->clientInfo = v;
                return OCI_SUCCESS;
              case OCI_ATTR_CLIENT_IDENTIFIER:
                s->clientId = v;
                return OCI_SUCCESS;
              case OCI_ATTR_CURRENT_SCHEMA:
                s->currentSchema = v;
                return OCI_SUCCESS;
              case OCI_ATTR_DRIVER_NAME:
                s->driverName = v;
                return OCI_SUCCESS;
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_STMT: {
            auto* st = static_cast<StmtH*>(h);
            switch (attrtype) {
              case OCI_ATTR_PREFETCH_ROWS:
                st->prefetchRows = Get<ub4>(attributep);
                return OCI_SUCCESS;
              case OCI_ATTR_PREFETCH_MEMORY:
                st->prefetchMemory = Get<ub4>(attributep);
                return OCI_SUCCESS;
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_BIND: {
            auto* b = static_cast<BindH*>(h);
            switch (attrtype) {
              case OCI_ATTR_CHARSET_ID:
                b->charsetId = Get<ub2>(attributep);
                return OCI_SUCCESS;
              case OCI_ATTR_CHARSET_FORM:
                b->charsetForm = Get<ub1>(attributep);
                return OCI_SUCCESS;
              case OCI_ATTR_MAXDATA_SIZE:
                b->maxDataSize = Get<sb4>(attributep);
                return OCI_SUCCESS;
              case OCI_ATTR_MAXCHAR_SIZE:
                b->maxCharSize = Get<sb4>(attributep);
                return OCI_SUCCESS;
              // These are accepted and return OCI_SUCCESS, but nothing is stored.
              case OCI_ATTR_CHAR_COUNT:
              case OCI_ATTR_PDSCL:
              case OCI_ATTR_PDPRC:
                return OCI_SUCCESS;
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_DEFINE: {
            auto* d = static_cast<DefineH*>(h);
            switch (attrtype) {
              case OCI_ATTR_CHARSET_ID:
                d->charsetId = Get<ub2>(attributep);
                return OCI_SUCCESS;
              case OCI_ATTR_CHARSET_FORM:
                d->charsetForm = Get<ub1>(attributep);
                return OCI_SUCCESS;
              // Unlike on a bind, MAXCHAR_SIZE on a define is accepted without being stored.
              case OCI_ATTR_MAXCHAR_SIZE:
              case OCI_ATTR_CHAR_COUNT:
              case OCI_ATTR_PDSCL:
              case OCI_ATTR_PDPRC:
                return OCI_SUCCESS;
              default:
                break;
            }
            break;
          }
          case OCI_HTYPE_DESCRIBE: {
            auto* d = static_cast<DescribeH*>(h);
            if (attrtype == OCI_ATTR_DESC_PUBLIC) {
              d->descPublic = Get<sb4>(attributep);
              return OCI_SUCCESS;
            }
            break;
          }
          default:
            break;
        }
        // Reached by every handle type and attribute that no case above handled.
        throw IllegalAttr();
      },
      false);
}

}  // extern "C"
