// TOCIConnection: logon and logoff, transactions, the connection mutex, the
// error records of the connection's calls, server version and NLS settings.
#include <cctype>

#include "oracle/OraClasses.h"
#include "oracle/OraObjects.h"

using namespace oci;

namespace {

// The failover callback of every connection: lets OCI continue.
extern "C" sb4 FailoverCallback(void*, void*, void*, ub4, ub4) {
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOCIConnection
// ---------------------------------------------------------------------------

TOCIConnection::TOCIConnection() = default;

// Disconnect runs first and any std::exception it throws is dropped, so destruction always goes
// on. The internal command is destroyed before FreeHandles, while the handles it was used with
// still exist.
TOCIConnection::~TOCIConnection() {
  try {
    Disconnect();
  } catch (const std::exception&) {
  }
  internalCommand_.reset();
  FreeHandles();
}

bool TOCIConnection::SetProp(int prop, const TVariant& value) {
  // nls_ is indexed in its declared order: 0 date language, 1 date format, 2 numeric characters, 3
  // time stamp format, 4 time stamp with zone format. An empty value leaves Set false, so Connect
  // sends nothing for it and Disconnect clears it.
  auto nls = [&](int index) {
    nls_[index].Value = value.AsString();
    nls_[index].Set = !nls_[index].Value.empty();
  };
  // Handled ids return true and all others go to the base class. NLS values only reach the server
  // in Connect, so setting one while connected has no effect until the next logon.
  switch (prop) {
    case prThreadSafety:
      threadSafety_ = value.AsBoolean();
      return true;
    case prDateFormat:
      nls(1);
      return true;
    case prConnectMode:
      // Any integer other than cmSysOper or cmSysDBA logs on in the default mode (see
      // ConnectOCI80).
      connectMode_ = static_cast<TConnectMode>(value.AsInteger());
      return true;
    case prCharLength:
      charLength_ = value.AsInteger();
      return true;
    case prEnableIntegers:
      enableIntegers_ = value.AsBoolean();
      return true;
    case prInternalName:
      internalName_ = value.AsString();
      return true;
    case prCharset:
      charset_ = value.AsString();
      return true;
    case prDateLanguage:
      nls(0);
      return true;
    case prTimeStampFormat:
      nls(3);
      return true;
    case prTimeStampTZFormat:
      nls(4);
      return true;
    case prNumericCharacters:
      nls(2);
      return true;
    case prEnableNumbers:
      enableNumbers_ = value.AsBoolean();
      return true;
    case prUseUnicode:
      useUnicode_ = value.AsBoolean();
      return true;
    default:
      return TCRConnection::SetProp(prop, value);
  }
}

// Mirrors SetProp's ids and NLS slots; an NLS property that was never set reads as an empty
// string.
bool TOCIConnection::GetProp(int prop, TVariant& value) const {
  switch (prop) {
    case prThreadSafety:
      value = TVariant::FromBool(threadSafety_);
      return true;
    case prDateFormat:
      value = TVariant::FromString(nls_[1].Value);
      return true;
    case prConnectMode:
      value = TVariant::FromInt(connectMode_);
      return true;
    case prCharLength:
      value = TVariant::FromInt(charLength_);
      return true;
    case prEnableIntegers:
      value = TVariant::FromBool(enableIntegers_);
      return true;
    case prInternalName:
      value = TVariant::FromString(internalName_);
      return true;
    case prCharset:
      value = TVariant::FromString(charset_);
      return true;
    case prDateLanguage:
      value = TVariant::FromString(nls_[0].Value);
      return true;
    case prTimeStampFormat:
      value = TVariant::FromString(nls_[3].Value);
      return true;
    case prTimeStampTZFormat:
      value = TVariant::FromString(nls_[4].Value);
      return true;
    case prNumericCharacters:
      value = TVariant::FromString(nls_[2].Value);
      return true;
    case prEnableNumbers:
      value = TVariant::FromBool(enableNumbers_);
      return true;
    case prUseUnicode:
      value = TVariant::FromBool(useUnicode_);
      return true;
    default:
      return TCRConnection::GetProp(prop, value);
  }
}

// Both styles get the value, but Connect recomputes them: it lowers the command style to OCI73
// when the server is older than 8000.
void TOCIConnection::SetOCICallStyle(TOCICallStyle value) {
  callStyle_ = value;
  commandCallStyle_ = value;
}

// The mutex is recursive, so a thread that already holds it can nest TBusyLock scopes. Without
// thread safety nothing is locked and false keeps TBusyLock from calling Release.
bool TOCIConnection::BusyWait() {
  if (!threadSafety_) return false;
  mutex_.lock();
  return true;
}

void TOCIConnection::Release() {
  mutex_.unlock();
}

void TOCIConnection::CheckOCI() const {
  if (callStyle_ != TOCICallStyle::OCI73 && callStyle_ != TOCICallStyle::OCI80)
    RaiseError("OCI is not inizialized");
}

void TOCIConnection::CheckOCI73() const {
  if (callStyle_ != TOCICallStyle::OCI73) RaiseError("Need Oracle 7.3 Call Interface");
}

void TOCIConnection::CheckOCI80() const {
  if (callStyle_ != TOCICallStyle::OCI80) RaiseError("Need Oracle 8 Call Interface");
}

// OraError takes the status by reference and may replace it with the Oracle error number; here
// only the local copy changes.
void TOCIConnection::Check(sword status) {
  if (status != OCI_SUCCESS) OraError(callStyle_, status, true);
}

namespace {

// The error record of the last failed call made under a connection's mutex on this
// thread.
struct TCapturedError {
  // The record is matched by both connection and status, so one connection's record is never
  // reported for another, or for a different failure.
  const TOCIConnection* Connection = nullptr;
  sword Status = OCI_SUCCESS;
  sword Number = 0;
  std::string Message;
};
thread_local TCapturedError CapturedError;

}  // namespace

// Before logon, and after FreeHandles, errorHandle_ is null, so the record is read from the global
// error handle.
void TOCIConnection::CaptureError(sword status) {
  CapturedError.Connection = this;
  CapturedError.Status = status;
  CapturedError.Message.clear();
  CapturedError.Number =
      oci::GetOraError(status, CapturedError.Message, errorHandle_ ? errorHandle_ : hOCIError);
}

// Unlike OraError, this leaves the captured record in place, so a later OraError for the same
// status still gets its message.
sword TOCIConnection::ErrorNumber(sword status) {
  if (CapturedError.Connection == this && CapturedError.Status == status)
    return CapturedError.Number;
  return oci::GetOraError(status, errorHandle_ ? errorHandle_ : hOCIError);
}

// On the OCI80 road a matching captured record is consumed, so it is reported only once. Example:
// status OCI_ERROR with record number N sets lastError_ to N, replaces the caller's status with N
// and throws EOraError(N, message). On the other roads the checks raise whenever the connection's
// own style does not match; otherwise EOraError carries the raw status and an empty message.
void TOCIConnection::OraError(TOCICallStyle callStyle, sword& status, bool useEvent) {
  std::string message;
  if (callStyle == TOCICallStyle::OCI80) {
    sword number;
    if (CapturedError.Connection == this && CapturedError.Status == status) {
      number = CapturedError.Number;
      message = std::move(CapturedError.Message);
      CapturedError = {};
    } else {
      number = oci::GetOraError(status, message, errorHandle_ ? errorHandle_ : hOCIError);
    }
    lastError_ = number;
    // A warning passes, except a compilation error (24344) and a truncated
    // fetch (24345): values cut without a word would be lost data.
    if (status == OCI_SUCCESS_WITH_INFO && number != 24344 && number != 24345) return;
    status = number;
  } else if (callStyle == TOCICallStyle::OCI73) {
    // The 7.3 logon data area is never created on this road (see Connect).
    CheckOCI80();
  } else {
    CheckOCI();
  }
  lastError_ = status;
  // The exception is thrown and caught here so that OnError receives the live object. When the
  // handler clears fail, nothing is rethrown and Abort is called instead.
  try {
    throw EOraError(status, message);
  } catch (EOraError& e) {
    bool fail = true;
    if (useEvent && OnError) OnError(e, fail);
    if (fail) throw;
  }
  Abort();
}

// With shared handles the service context is only forgotten. After this, CaptureError and OraError
// fall back to the global error handle.
void TOCIConnection::FreeHandles() {
  session_.Free();
  server_.Free();
  if (ownsHandles_)
    svcCtx_.Free();
  else
    svcCtx_.Reset();
  error_.Free();
  errorHandle_ = nullptr;
  envHandle_ = nullptr;
}

// The argument is ignored: the logon uses the Server, Username and Password members. A call style
// that is unset or not possible falls back to the global one, and any style other than OCI80
// raises before connected_ is set.
void TOCIConnection::Connect(const std::string&) {
  if (connected_) return;
  versionSt_.clear();
  version_ = 0;
  if (!OCIInited) InitOCI();

  if (callStyle_ == TOCICallStyle::None || !PossibleOCICallStyles.Contains(callStyle_))
    callStyle_ = OCICallStyle;
  commandCallStyle_ = callStyle_;

  if (callStyle_ == TOCICallStyle::OCI80)
    ConnectOCI80();
  else
    // The 7.3 logon road (olog with logon and host data areas) is not provided.
    CheckOCI80();
  // This is set before the remaining setup so that the Disconnect in the catch below actually
  // closes the session.
  connected_ = true;

  try {
    // Asking for the version here queries the server and caches the text. Failover is registered
    // only when the 7.3 style is possible and the server is version 8000 or later.
    if (callStyle_ == TOCICallStyle::OCI80 &&
        PossibleOCICallStyles.Contains(TOCICallStyle::OCI73) && GetOracleVersion() >= 8000) {
      struct {
        OCICallbackFailover callback;
        void* context;
      } failover{&FailoverCallback, this};
      sword status =
          OCIAttrSet(server_.Get(), OCI_HTYPE_SERVER, &failover, 0, OCI_ATTR_FOCBK, errorHandle_);
      Check(status);
    }
    // Each set entry runs its own ALTER SESSION, in the order of nls_; the first failure closes
    // the session.
    for (TNlsEntry& entry : nls_)
      if (entry.Set) SetNlsParameter(entry.Name, entry.Value);
  } catch (...) {
    // A session that cannot be set up as asked is closed again.
    try {
      Disconnect();
    } catch (const std::exception&) {
    }
    throw;
  }
}

// The error handle is allocated first, and its own failure is reported through the global handle.
// Every later call then reports through the connection's handle.
void TOCIConnection::ConnectOCI80() {
  envHandle_ = hOCIEnv;
  errorHandle_ = hOCIError;
  try {
    oci::Check(error_.Alloc(envHandle_), hOCIError);
    errorHandle_ = error_.Get();
    Check(svcCtx_.Alloc(envHandle_));
    Check(server_.Alloc(envHandle_));
    Check(session_.Alloc(envHandle_));
    sword status;
    {
      TBusyLock lock(this);
      status = lock.Result(OCIServerAttach(server_.Get(), errorHandle_,
                                           reinterpret_cast<const OraText*>(Server.c_str()),
                                           static_cast<sb4>(Server.size()), OCI_DEFAULT));
    }
    Check(status);
    if (PossibleOCICallStyles.Contains(TOCICallStyle::OCI73))
      Check(OCIAttrSet(server_.Get(), OCI_HTYPE_SERVER, internalName_.data(), 0,
                       OCI_ATTR_INTERNAL_NAME, errorHandle_));
    // Once the server is attached, any later failure detaches it here. The outer catch then frees
    // every handle and drops the version cache.
    try {
      Check(OCIAttrSet(svcCtx_.Get(), OCI_HTYPE_SVCCTX, server_.Get(), 0, OCI_ATTR_SERVER,
                       errorHandle_));
      ub4 credentials = OCI_CRED_RDBMS;
      // An empty user name switches to external credentials, and no name or password is set.
      if (!Username.empty()) {
        Check(OCIAttrSet(session_.Get(), OCI_HTYPE_SESSION, Username.data(),
                         static_cast<ub4>(Username.size()), OCI_ATTR_USERNAME, errorHandle_));
        Check(OCIAttrSet(session_.Get(), OCI_HTYPE_SESSION, Password.data(),
                         static_cast<ub4>(Password.size()), OCI_ATTR_PASSWORD, errorHandle_));
      } else {
        credentials = OCI_CRED_EXT;
      }
      ub4 mode = connectMode_ == cmSysOper  ? OCI_SYSOPER
                 : connectMode_ == cmSysDBA ? OCI_SYSDBA
                                            : OCI_DEFAULT;
      // Character sets are not attributes of the service context: the environment
      // speaks UTF-8 (InitOCI), and each bind and define names the set of its own
      // buffer (UTF-16 for the wide kinds).
      {
        TBusyLock lock(this);
        status = lock.Result(
            OCISessionBegin(svcCtx_.Get(), errorHandle_, session_.Get(), credentials, mode));
      }
      Check(status);
      Check(OCIAttrSet(svcCtx_.Get(), OCI_HTYPE_SVCCTX, session_.Get(), 0, OCI_ATTR_SESSION,
                       errorHandle_));
      // The session is already attached to the service context, so the version query works here. A
      // pre-8000 server makes commands use the 7.3 style.
      if (PossibleOCICallStyles.Contains(TOCICallStyle::OCI73) && GetOracleVersion() < 8000)
        commandCallStyle_ = TOCICallStyle::OCI73;
    } catch (...) {
      OCIServerDetach(server_.Get(), errorHandle_, OCI_DEFAULT);
      throw;
    }
  } catch (...) {
    FreeHandles();
    versionSt_.clear();
    version_ = 0;
    throw;
  }
}

// TReset clears disconnecting_ on every exit, including exceptions. Errors from finishing the
// internal command are dropped.
void TOCIConnection::Disconnect() {
  // An error reported while closing may reach handlers that close the session
  // again: the inner call finds the close under way and returns.
  if (!connected_ || disconnecting_) return;
  disconnecting_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{disconnecting_};
  std::exception_ptr failure;
  if (internalCommand_ && internalCommand_->GetActive()) {
    try {
      internalCommand_->Finish();
    } catch (...) {
    }
  }
  if (callStyle_ == TOCICallStyle::OCI80) {
    // The object types described through this connection go while the session still lives;
    // value objects that hold them give their instances back.
    ObjectTypes.ClearTypes(svcCtx_.Get());
    // Session end and server detach are both attempted. The first failure is kept and rethrown
    // only after the state is reset, so the connection counts as disconnected even when closing
    // fails.
    if (ownsHandles_ && session_ && server_) {
      try {
        sword status;
        {
          TBusyLock lock(this);
          status =
              lock.Result(OCISessionEnd(svcCtx_.Get(), errorHandle_, session_.Get(), OCI_DEFAULT));
        }
        Check(status);
      } catch (...) {
        failure = std::current_exception();
      }
      try {
        sword status;
        {
          TBusyLock lock(this);
          status = lock.Result(OCIServerDetach(server_.Get(), errorHandle_, OCI_DEFAULT));
        }
        Check(status);
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    FreeHandles();
  }
  connected_ = false;
  versionSt_.clear();
  version_ = 0;
  for (TNlsEntry& entry : nls_)
    if (!entry.Set) entry.Value.clear();
  if (failure) std::rethrow_exception(failure);
}

// Raises before any call unless the connection uses the OCI80 style; Rollback does the same.
void TOCIConnection::Commit() {
  CheckOCI80();
  sword status;
  {
    TBusyLock lock(this);
    status = lock.Result(OCITransCommit(svcCtx_.Get(), errorHandle_, OCI_DEFAULT));
  }
  Check(status);
}

void TOCIConnection::Rollback() {
  CheckOCI80();
  sword status;
  {
    TBusyLock lock(this);
    status = lock.Result(OCITransRollback(svcCtx_.Get(), errorHandle_, OCI_DEFAULT));
  }
  Check(status);
}

void TOCIConnection::StartTransaction() {
  Commit();
}

std::string TOCIConnection::GetOracleVersionSt() {
  if (!versionSt_.empty()) return versionSt_;
  if (OCILite) {
    versionSt_ = OCIVersionSt + " Lite";
  } else if (callStyle_ == TOCICallStyle::OCI80 && svcCtx_) {
    OraText buffer[256] = {};
    sword status;
    {
      TBusyLock lock(this);
      status =
          lock.Result(OCIServerVersion(svcCtx_.Get(), errorHandle_, buffer, 255, OCI_HTYPE_SVCCTX));
    }
    Check(status);
    std::string banner(reinterpret_cast<const char*>(buffer));
    std::size_t dot = banner.find('.');
    if (dot != std::string::npos && dot >= 1) {
      std::size_t start = dot - 1;
      if (dot >= 2 && std::isdigit(static_cast<unsigned char>(banner[dot - 2]))) start = dot - 2;
      std::size_t end = banner.find(' ', start);
      // A version at the very end of a line ends there.
      std::size_t eol = banner.find_first_of("\r\n", start);
      if (eol != std::string::npos && (end == std::string::npos || eol < end)) end = eol;
      if (end != std::string::npos) versionSt_ = banner.substr(start, end - start);
    }
  }
  version_ = VersionStrToWord(versionSt_);
  return versionSt_;
}

// version_ is only recomputed when the text is empty, that is, before the first query or after
// Disconnect.
std::uint16_t TOCIConnection::GetOracleVersion() {
  if (versionSt_.empty()) GetOracleVersionSt();
  return version_;
}

// The command is created on first use with parameter scanning off, so statement text is never
// scanned for parameter markers. It is pointed at this connection again before each execution.
void TOCIConnection::ExecInternal(const std::string& sql) {
  if (!internalCommand_) {
    internalCommand_ = std::make_unique<TOCICommand>();
    internalCommand_->SetProp(prAutoScanParams, TVariant::FromBool(false));
  }
  internalCommand_->SetConnection(this);
  internalCommand_->SetSQL(sql);
  internalCommand_->Execute(1);
}

// Example: ("NLS_DATE_FORMAT", "YYYY-MM-DD") runs ALTER SESSION SET NLS_DATE_FORMAT='YYYY-MM-DD'.
void TOCIConnection::SetNlsParameter(const std::string& name, const std::string& value) {
  ExecInternal("ALTER SESSION SET " + name + "=" + "'" + value + "'");
}
