/*
 * Binds the Oracle client library at run time and keeps the process-wide OCI state. DetectOCI
 * picks a library path (explicit OCIDLL, then the host's home or ORACLE_HOME, then the bare name
 * for the loader), opens it and derives OCIVersion and the possible call styles. LoadOCI runs
 * detection and fills every pointer variable from dlsym, and InitOCI loads on demand and creates
 * the shared environment and error handles. FinishOCI and FreeOCI undo these steps in reverse
 * order. LoadOCI, InitOCI, FinishOCI and FreeOCI take one recursive lock, so InitOCI can call
 * LoadOCI and FreeOCI can call FinishOCI while holding it.
 */
#include "oracle/OraCall.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "oracle/OraError.h"
#include "platform/Strings.h"

// Compile-time checks that the structs and enumerations passed to the client by pointer or by
// value have the layout it reads: OCIDate is 2+1+1+3 = 7 bytes of fields, padded to 8 by the
// two-byte year.
static_assert(sizeof(OCIDate) == 8 && alignof(OCIDate) == 2,
              "OCIDate is 7 bytes of fields, 8 in all");
static_assert(offsetof(OCIDate, OCIDateMM) == 2 && offsetof(OCIDate, OCIDateDD) == 3 &&
              offsetof(OCIDate, OCIDateTime) == 4);
static_assert(sizeof(OCINumber) == 22);
static_assert(sizeof(OCITypeGetOpt) == 4 && sizeof(OCIPinOpt) == 4 && sizeof(OCILockOpt) == 4);
// boolean must be int-sized because the prototypes pass and return it where OCI expects its own
// boolean.
static_assert(sizeof(oci::boolean) == 4);

namespace oci {

namespace {

// The value every entry point holds until the library provides it.
template <class F>
struct NotLinked;
// Matches only function-pointer types, so Call has exactly the entry point's signature and its
// address converts to that pointer type without a cast; R is never produced because Call always
// raises.
template <class R, class... A>
struct NotLinked<R (*)(A...)> {
  [[noreturn]] static R Call(A...) { RaiseError("OCI function is not linked"); }
};

// sqllda and sqlld2 start as null instead of the stub.
constexpr bool StartsNull(std::string_view name) {
  return name == "sqllda" || name == "sqlld2";
}

// A constexpr function, so each pointer variable below is constant-initialised: the stubs are in
// place before any dynamic initialiser in another translation unit could call through them.
template <class F>
constexpr F Initial(std::string_view name) {
  return StartsNull(name) ? nullptr : &NotLinked<F>::Call;
}

}  // namespace

// One variable per name in the header's list, typed T<name>; a name listed in two groups would be
// defined twice and fail to compile.
#define MIROTAB_OCI_DEFINE_POINTER(name) T##name name = Initial<T##name>(#name);
MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_OCI_DEFINE_POINTER)
#undef MIROTAB_OCI_DEFINE_POINTER

#define MIROTAB_OCI_DEFINE_BOUND(name)                           \
  bool Bound_##name() {                                          \
    return name != nullptr && name != &NotLinked<T##name>::Call; \
  }
MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_OCI_DEFINE_BOUND)
#undef MIROTAB_OCI_DEFINE_BOUND

std::string OCIDLL;
std::string OCIClientDLL;
std::string OCIVersionSt;
std::uint16_t OCIVersion = 0;
TOCICallStyle OCICallStyle = TOCICallStyle::None;
TOCICallStyleSet PossibleOCICallStyles;
// On by default, so LoadOCI binds the object group unless the host clears it first.
bool ObjectVersion = true;
bool ThreadSafety = false;
// Both default true: InitOCI then requests a threaded environment that keeps OCI's own mutexes.
bool OCIThreaded = true;
bool OCIMutexed = true;
bool OCIShared = false;
bool OCIEvents = false;
bool OCIInited = false;
bool OCILite = false;
OCIEnv* hOCIEnv = nullptr;
OCIError* hOCIError = nullptr;
std::string OracleHomePath;
std::string OracleHomeName;
bool UseOCI7ProcDesc = false;
TEnvCreation EnvCreation = TEnvCreation::None;

namespace {

// Used when no home yields a file; dlopen then searches the loader's usual path.
const char kDefaultLibrary[] = "libclntsh.so";
// The client character set when the host left NLS_LANG unset: text inside the
// program is UTF-8.
const char kUtf8NlsLang[] = "AMERICAN_AMERICA.AL32UTF8";

void* hOCILib = nullptr;     // the OCI library, open from DetectOCI on
bool hClientLibSet = false;  // the group 7 library (the OCI library itself here)
bool tableBound = false;     // LoadOCI has bound the table for hOCILib

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation, including when FreeOCI runs from the exit hook; recursive because InitOCI calls
// LoadOCI and FreeOCI calls FinishOCI while holding it.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

// Returns every pointer to its starting value (stub, or null for sqllda and sqlld2); LoadOCI runs
// it before binding so no pointer from an earlier library survives a new bind.
void ResetTable() {
#define MIROTAB_OCI_RESET_POINTER(name) name = Initial<T##name>(#name);
  MIROTAB_OCI_ALL_FUNCTIONS(MIROTAB_OCI_RESET_POINTER)
#undef MIROTAB_OCI_RESET_POINTER
}

template <class F>
void BindName(void* library, const char* name, F& slot) {
  // A name the library does not export leaves the slot as it was, so after ResetTable it stays the
  // stub and fails only when called.
  if (void* p = dlsym(library, name)) slot = reinterpret_cast<F>(p);
}

// Clearing the two flags makes LoadedOCI false and lets DetectOCI search again; the mapping itself
// stays because DetectOCI opens with RTLD_NODELETE.
void CloseLibrary() {
  if (hOCILib) dlclose(hOCILib);
  hOCILib = nullptr;
  hClientLibSet = false;
  tableBound = false;
}

// The error_code overload turns a missing or unreadable path into false instead of an exception;
// symbolic links are followed, so a link named libclntsh.so counts.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// /opt/oracle// becomes /opt/oracle, while a lone / is kept so the root is never emptied.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The version a versioned file name carries: libclntsh.so.19.1 gives 19.1.
std::string VersionFromFileName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  std::size_t at = name.find(".so.");
  if (at == std::string::npos) return {};
  std::string version = name.substr(at + 4);
  // libclntsh.so.x gives empty because the text after .so. must start with a digit; plain
  // libclntsh.so has no .so. and also gives empty.
  if (version.empty() || !std::isdigit(static_cast<unsigned char>(version[0]))) return {};
  return version;
}

// The highest-versioned libclntsh.so.N... in a folder, or empty.
std::string NewestVersionedLibrary(const std::string& folder) {
  std::error_code ec;
  std::string best;
  std::uint16_t bestVersion = 0;
  // A missing folder sets ec and yields empty. Example: libclntsh.so.12.1 (12100) and
  // libclntsh.so.19.1 (19100) give the 19.1 path; among equal versions the first met in directory
  // order wins.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind("libclntsh.so.", 0) != 0) continue;
    std::string version = VersionFromFileName(name);
    if (version.empty()) continue;
    std::uint16_t number = VersionStrToWord(version);
    if (best.empty() || number > bestVersion) {
      best = it->path().string();
      bestVersion = number;
    }
  }
  return best;
}

// The file that the dynamic loader actually opened for a handle, symbolic links
// resolved; empty when it cannot be told.
std::string LoadedFilePath(void* handle) {
  link_map* map = nullptr;
  // RTLD_DI_LINKMAP gives the loader's record for the handle; l_name is the path it used, which
  // canonical then resolves, and the unresolved name is returned when resolution fails.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
    return {};
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(map->l_name, ec);
  return ec ? std::string(map->l_name) : real.string();
}

// Version text of the open library: OCIClientVersion when it exports one, else
// the versioned name of the file (the name given, then the file it resolves to).
std::string ReadClientVersion(void* handle, const std::string& given) {
  // The reported numbers come first because a file name may carry no version; a major of 0 counts
  // as nothing usable. For 19, 3, 0, 0, 0 the text is 19.3.0.0.0.
  if (auto clientVersion = reinterpret_cast<TOCIClientVersion>(dlsym(handle, "OCIClientVersion"))) {
    sword major = 0, minor = 0, update = 0, patch = 0, port = 0;
    clientVersion(&major, &minor, &update, &patch, &port);
    if (major > 0)
      return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(update) +
             "." + std::to_string(patch) + "." + std::to_string(port);
  }
  // A bare libclntsh.so reached through a symbolic link still yields a version from the file it
  // resolves to, such as libclntsh.so.19.1.
  std::string version = VersionFromFileName(given);
  if (version.empty()) version = VersionFromFileName(LoadedFilePath(handle));
  return version;
}

[[noreturn]] void CannotFind(const std::string& name) {
  // Clearing OCIDLL makes the next DetectOCI search again instead of retrying the same name.
  OCIDLL.clear();
  RaiseError("Cannot find OCI DLL: " + name);
}

// The client speaks UTF-8 unless the host chose a character set itself.
void PrepareClientCharacterSet() {
  // Runs before the library is opened and before any environment exists; overwrite 0 keeps a value
  // set by anyone else meanwhile.
  if (std::getenv("NLS_LANG") == nullptr) setenv("NLS_LANG", kUtf8NlsLang, 0);
}

}  // namespace

// Reads exactly four dotted fields, each shifted one decimal place; missing fields and fields
// StrToInt rejects count as 0. 9.2 gives 9, 92, 920, 9200; 12.1 gives 12, 121, 1210, 12100;
// 19.3.0.0.0 gives 19300, the fifth field ignored.
std::uint16_t VersionStrToWord(const std::string& text) {
  std::string rest = Trim(text);
  unsigned result = 0;
  for (int i = 0; i < 4; ++i) {
    if (rest.empty()) {
      result *= 10;
      continue;
    }
    std::size_t dot = rest.find('.');
    std::string part = rest.substr(0, dot);
    int number = 0;
    try {
      number = StrToInt(part);
    } catch (const EConvertError&) {
      number = 0;
    }
    result = result * 10 + static_cast<unsigned>(number);
    rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  }
  return static_cast<std::uint16_t>(result);
}

void DetectOCI() {
  // A library opened by an earlier detection that was never bound is dropped;
  // a bound one stays until FreeOCI.
  if (hOCILib && !tableBound) CloseLibrary();
  // Once LoadOCI has bound the table the earlier result stands even if OCIDLL or the home has
  // changed; only FreeOCI allows a new detection.
  if (tableBound) return;

  OCILite = false;
  if (!OCIDLL.empty()) {
    // Explicit library: its folder, minus a final /lib, is the home.
    std::string folder = std::filesystem::path(OCIDLL).parent_path().string();
    folder = WithoutTrailingSlash(folder);
    // /opt/oracle/lib/libclntsh.so gives the home /opt/oracle; a bare name gives an empty home.
    if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/lib") == 0)
      folder.erase(folder.size() - 4);
    OracleHomePath = folder;
  } else {
    // The home the host named, else ORACLE_HOME; a full client keeps the library
    // in lib/, an Instant Client in the home itself.
    const char* env = std::getenv("ORACLE_HOME");
    // A home the host named takes precedence over ORACLE_HOME, which is trimmed before use.
    std::string home = !OracleHomeName.empty() ? OracleHomeName : (env ? Trim(env) : std::string());
    OracleHomePath = home.empty() ? std::string() : WithoutTrailingSlash(home);
    if (!OracleHomePath.empty()) {
      const std::string lib = OracleHomePath + "/lib/";
      const std::string own = OracleHomePath + "/";
      // Unversioned names win over versioned ones, and lib/ is tried before the home folder itself
      // at each step.
      if (FileExists(lib + kDefaultLibrary))
        OCIDLL = lib + kDefaultLibrary;
      else if (FileExists(own + kDefaultLibrary))
        OCIDLL = own + kDefaultLibrary;
      else {
        OCIDLL = NewestVersionedLibrary(lib);
        if (OCIDLL.empty()) OCIDLL = NewestVersionedLibrary(own);
      }
      if (OCIDLL.empty()) {
        // A named home without a client is an error, while an ORACLE_HOME without one falls back
        // to the bare name for the loader.
        if (!OracleHomeName.empty()) CannotFind("in " + OracleHomeName);
        OCIDLL = kDefaultLibrary;
      }
    } else {
      OCIDLL = kDefaultLibrary;
    }
  }

  // The version of a shared library is only known once it is open.
  PrepareClientCharacterSet();
  // A client library is never unmapped: clients leave threads and exit handlers behind.
  hOCILib = dlopen(OCIDLL.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  // OCIDLL is cleared so a retry searches again; the failed name goes into the message.
  if (hOCILib == nullptr) {
    std::string name = OCIDLL;
    OCIDLL.clear();
    RaiseError("Cannot load OCI DLL: " + name);
  }
  OCIVersionSt = ReadClientVersion(hOCILib, OCIDLL);
  OCIVersion = VersionStrToWord(OCIVersionSt);

  PossibleOCICallStyles.Clear();
  // No version from either source counts as not finding the client; the library is closed before
  // raising.
  if (OCIVersionSt.empty()) {
    std::string name = OCIDLL;
    CloseLibrary();
    OCIVersion = 0;
    CannotFind(name);
  }
  // 7.3.4 gives 7340, and 7340 / 100 is 73: only the 7.3 style is possible and it is forced.
  if (OCIVersion / 100 == 73) {
    PossibleOCICallStyles.Include(TOCICallStyle::OCI73);
    OCICallStyle = TOCICallStyle::OCI73;
  } else if (OCIVersion / 1000 >= 8 && OCIVersion / 1000 <= 10) {
    PossibleOCICallStyles.Include(TOCICallStyle::OCI73);
    PossibleOCICallStyles.Include(TOCICallStyle::OCI80);
    if (OCICallStyle == TOCICallStyle::None) OCICallStyle = TOCICallStyle::OCI80;
  } else if (OCIVersion / 1000 >= 11) {
    // Clients from 11 on dropped the 7.3 interface and keep the OCI 8 one.
    PossibleOCICallStyles.Include(TOCICallStyle::OCI80);
    // A preset OCI73 is overridden because only OCI80 is in the set.
    if (OCICallStyle != TOCICallStyle::OCI80) OCICallStyle = TOCICallStyle::OCI80;
  } else {
    // Anything else, such as 7.2 (7200), is rejected and every detection result is wiped.
    std::string version = OCIVersionSt;
    CloseLibrary();
    OCIVersionSt.clear();
    OCIVersion = 0;
    OCIDLL.clear();
    RaiseError("OCI version " + version + " is not supported");
  }
  // The client-library entry points live in the OCI library itself on this
  // platform.
  OCIClientDLL = OCIVersion >= 9000 ? OCIDLL : std::string();
}

// The lock covers detection and binding together so two threads cannot bind at once; an exception
// from DetectOCI leaves tableBound false.
void LoadOCI() {
  std::lock_guard guard(Lock());
  DetectOCI();
  if (tableBound) return;
  // Below 9000 no second library is needed and LoadedOCI ignores this flag.
  hClientLibSet = OCIVersion >= 9000;

  ResetTable();
  const bool oci80 = PossibleOCICallStyles.Contains(TOCICallStyle::OCI80);
#define MIROTAB_OCI_BIND(name) BindName(hOCILib, #name, name);
  // For an 8 to 10 client both styles are in the set, so the 7.3 group and the OCI 8 groups are
  // all bound.
  if (PossibleOCICallStyles.Contains(TOCICallStyle::OCI73)) {
    MIROTAB_OCI73_FUNCTIONS(MIROTAB_OCI_BIND)
  }
  if (oci80) {
    MIROTAB_OCI80_FUNCTIONS(MIROTAB_OCI_BIND)
    MIROTAB_OCI80_LOB_FUNCTIONS(MIROTAB_OCI_BIND)
  }
  if (oci80 && ObjectVersion) {
    MIROTAB_OCI80_OBJECT_FUNCTIONS(MIROTAB_OCI_BIND)
  }
  if (OCIVersion >= 8100) {
    MIROTAB_OCI81_FUNCTIONS(MIROTAB_OCI_BIND)
    MIROTAB_OCI81_LOB_FUNCTIONS(MIROTAB_OCI_BIND)
  }
  if (OCIVersion >= 9000) {
    MIROTAB_OCI90_FUNCTIONS(MIROTAB_OCI_BIND)
    MIROTAB_OCI90_CLIENT_FUNCTIONS(MIROTAB_OCI_BIND)
  }
  // Bound for every version; names the library lacks stay stubs, which InitOCI tests with
  // Bound_OCIEnvNlsCreate.
  MIROTAB_OCI_CLIENT_INFO_FUNCTIONS(MIROTAB_OCI_BIND)
#undef MIROTAB_OCI_BIND
  tableBound = true;

  // Release the handles before the library's own static objects go away.
  static bool exitHookSet = false;
  // The flag is set under the lock, so the hook is registered once per process even across FreeOCI
  // and a later LoadOCI.
  if (!exitHookSet) {
    exitHookSet = true;
    std::atexit([] { FreeOCI(); });
  }
}

bool LoadedOCI() {
  // For a 19300 client all three conditions must hold; for 8170 the version test alone satisfies
  // the last term.
  return hOCILib != nullptr && tableBound && (OCIVersion < 9000 || hClientLibSet);
}

std::recursive_mutex& OCILock() {
  return Lock();
}

// Can be called repeatedly; after the first success it returns at once until FinishOCI or FreeOCI
// clears OCIInited.
void InitOCI() {
  std::lock_guard guard(Lock());
  if (OCIInited) return;
  if (!LoadedOCI()) LoadOCI();

  if (PossibleOCICallStyles.Contains(TOCICallStyle::OCI80)) {
    ub4 mode = OCI_OBJECT;
    // Example: a 19300 client with default flags gets OCI_OBJECT | OCI_THREADED = 0x3, and 0x83
    // with OCIMutexed false; the strict test leaves 8040 itself unthreaded.
    if (OCIThreaded && OCIVersion > 8040) mode |= OCI_THREADED;
    if (OCIShared && OCIVersion >= 8140) mode |= OCI_SHARED;
    if (OCIEvents && OCIVersion >= 8140) mode |= OCI_EVENTS;

    OCIEnv* env = nullptr;
    sword status;
    if (OCIVersion >= 8100) {
      if (OCIThreaded && !OCIMutexed) mode |= OCI_NO_MUTEX;
      // With 9.2 and later the environment is told its character sets directly,
      // whatever NLS_LANG says.
      if (OCIVersion >= 9200 && Bound_OCIEnvNlsCreate()) {
        status = OCIEnvNlsCreate(&env, mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                 OCI_AL32UTF8_ID, OCI_AL32UTF8_ID);
        EnvCreation = TEnvCreation::NlsCreate;
      } else {
        status = OCIEnvCreate(&env, mode, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        EnvCreation = TEnvCreation::Create;
      }
    } else {
      // Clients below 8100 use the two-step setup, and the environment is only requested once
      // OCIInitialize has succeeded.
      status = OCIInitialize(mode, nullptr, nullptr, nullptr, nullptr);
      if (status == OCI_SUCCESS)
        status = OCIEnvInit(&env, OCIThreaded && !OCIMutexed ? OCI_ENV_NO_MUTEX : OCI_DEFAULT, 0,
                            nullptr);
      EnvCreation = TEnvCreation::InitializeAndInit;
    }
    OCIError* error = nullptr;
    // The error handle is a child of the environment; if its allocation fails the environment is
    // still freed below.
    if (status == OCI_SUCCESS)
      status = OCIHandleAlloc(env, reinterpret_cast<void**>(&error), OCI_HTYPE_ERROR, 0, nullptr);
    // On failure nothing is stored in hOCIEnv or hOCIError and OCIInited stays false, so the next
    // call tries again.
    if (status != OCI_SUCCESS) {
      if (env) OCIHandleFree(env, OCI_HTYPE_ENV);
      RaiseError("Can't initialize OCI. Error " + std::to_string(status));
    }
    hOCIEnv = env;
    hOCIError = error;
    OCIInited = true;
  }
  // For an 8 to 10 client both blocks run, so the environment is created and 7.3 thread safety is
  // set too; a 7.3-only client gets no environment handle.
  if (PossibleOCICallStyles.Contains(TOCICallStyle::OCI73)) {
    if (OCIThreaded) SetThreadSafety(true);
    OCIInited = true;
  }
}

void FinishOCI() {
  std::lock_guard guard(Lock());
  // The error handle is freed before the environment that owns it. For a 7.3-only client nothing
  // happens here and OCIInited stays set until FreeOCI.
  if (OCIInited && PossibleOCICallStyles.Contains(TOCICallStyle::OCI80)) {
    if (hOCIError) OCIHandleFree(hOCIError, OCI_HTYPE_ERROR);
    if (hOCIEnv) OCIHandleFree(hOCIEnv, OCI_HTYPE_ENV);
    hOCIError = nullptr;
    hOCIEnv = nullptr;
    OCIInited = false;
  }
}

void FreeOCI() {
  std::lock_guard guard(Lock());
  // FinishOCI runs first because freeing the handles calls into the library that CloseLibrary then
  // drops. Host settings such as OracleHomeName, ObjectVersion and OCIThreaded are left as they
  // are.
  FinishOCI();
  OCIInited = false;
  EnvCreation = TEnvCreation::None;
  CloseLibrary();
  // The pointers would lead into the unloaded library: back to the stubs.
  ResetTable();
  OCIDLL.clear();
  OCIClientDLL.clear();
  OCIVersionSt.clear();
  OCIVersion = 0;
  OCICallStyle = TOCICallStyle::None;
  PossibleOCICallStyles.Clear();
  OracleHomePath.clear();
}

void CheckOCI() {
  // Fails while OCICallStyle is None, its value before detection and after FreeOCI.
  if (OCICallStyle != TOCICallStyle::OCI73 && OCICallStyle != TOCICallStyle::OCI80)
    RaiseError("OCI is not inizialized");
}

void CheckOCI73() {
  if (OCICallStyle != TOCICallStyle::OCI73) RaiseError("Need Oracle 7.3 Call Interface");
}

void CheckOCI80() {
  if (OCICallStyle != TOCICallStyle::OCI80) RaiseError("Need Oracle 8 Call Interface");
}

// CheckOCI81 and CheckOCI90 test only the version, not the call style.
void CheckOCI81() {
  if (OCIVersion < 8100) RaiseError("Need Oracle 8i Call Interface");
}

void CheckOCI90() {
  if (OCIVersion < 9000) RaiseError("Need Oracle 9 Call Interface");
}

namespace {
// Needs hOCIEnv and hOCIError from InitOCI; a null size pointer is passed and a failing status is
// raised through Check.
ub4 ReadEnvAttribute(ub4 attribute) {
  ub4 value = 0;
  Check(OCIAttrGet(hOCIEnv, OCI_HTYPE_ENV, &value, nullptr, attribute, hOCIError), hOCIError);
  return value;
}
}  // namespace

ub4 GetHeapAlloc() {
  return ReadEnvAttribute(OCI_ATTR_HEAPALLOC);
}
ub4 GetSharedHeapAlloc() {
  return ReadEnvAttribute(OCI_ATTR_SHARED_HEAPALLOC);
}

bool GetThreadSafety() {
  return ThreadSafety;
}

void SetThreadSafety(bool value) {
  // With no 7.3 style possible the call is ignored and ThreadSafety keeps its value.
  if (!PossibleOCICallStyles.Contains(TOCICallStyle::OCI73)) return;
  ThreadSafety = value;
  // Every 7.3-capable client exports opinit; a library that lacks it has nothing to
  // switch.
  if (Bound_opinit()) opinit(0);
}

// Requires the OCI80 call style. OCI_SUCCESS returns 0 and leaves errorMsg untouched. number
// starts as the status, so when OCIErrorGet writes none the status itself is returned, made
// positive: OCI_INVALID_HANDLE returns 2.
sword GetOraError(sword errorCode, std::string& errorMsg, OCIError* errorHandle) {
  CheckOCI80();
  if (errorHandle == nullptr) errorHandle = hOCIError;
  sb4 number = errorCode;
  switch (errorCode) {
    case OCI_SUCCESS:
      return 0;
    case OCI_NEED_DATA:
      errorMsg = "OCI_NEED_DATA";
      break;
    case OCI_INVALID_HANDLE:
      errorMsg = "OCI_INVALID_HANDLE";
      break;
    case OCI_SUCCESS_WITH_INFO:
    case OCI_NO_DATA:
    case OCI_ERROR: {
      constexpr ub4 kBufferSize = 512;
      // One byte beyond the size given to OCIErrorGet keeps a terminator even when the text fills
      // the buffer.
      OraText buffer[kBufferSize + 1] = {};
      sword result =
          OCIErrorGet(errorHandle, 1, nullptr, &number, buffer, kBufferSize, OCI_HTYPE_ERROR);
      buffer[kBufferSize] = 0;
      errorMsg.assign(reinterpret_cast<const char*>(buffer));
      switch (result) {
        case OCI_SUCCESS:
          if (errorMsg.empty()) errorMsg = "ORA-" + std::to_string(number);
          break;
        case OCI_ERROR:
          // For text such as ORA-00942: ... the five characters after ORA- are read as the number;
          // if StrToInt rejects them the earlier number stays.
          if (errorMsg.rfind("ORA-", 0) == 0) {
            try {
              number = StrToInt(errorMsg.substr(4, 5));
            } catch (const EConvertError&) {
            }
          }
          break;
        case OCI_SUCCESS_WITH_INFO:
          errorMsg = "OCI_SUCCESS_WITH_INFO";
          break;
        case OCI_NO_DATA:
          errorMsg = "OCI_NO_DATA";
          break;
        default:
          break;
      }
      break;
    }
    default:
      // Codes outside the switch, such as OCI_STILL_EXECUTING, keep the status as number, so -3123
      // returns 3123.
      errorMsg = "Unknown error: ORA-" + std::to_string(errorCode);
      break;
  }
  return number < 0 ? -number : number;
}

sword GetOraError(sword errorCode, OCIError* errorHandle) {
  std::string message;
  return GetOraError(errorCode, message, errorHandle);
}

// The message is fetched even for OCI_SUCCESS_WITH_INFO and then dropped. Trailing bytes up to
// space, such as a newline, are trimmed before throwing. Under the 7.3 style GetOraError's
// CheckOCI80 raises first, so no EOraError is thrown.
void OraError(sword errorCode, OCIError* errorHandle) {
  std::string message;
  sword number = GetOraError(errorCode, message, errorHandle);
  if (errorCode == OCI_SUCCESS_WITH_INFO) return;
  while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ') message.pop_back();
  throw EOraError(number, message);
}

// Only a status other than OCI_SUCCESS reaches OraError, whose path would otherwise throw
// EOraError with number 0 and an empty message.
void Check(sword status, OCIError* errorHandle) {
  if (status != OCI_SUCCESS) OraError(status, errorHandle);
}

}  // namespace oci
