// The Oracle driver: the OCI connection (logon, handles, transactions, NLS, the
// connection mutex), the OCI command (statement life cycle, parameter scan,
// binding, execution), the cursor that owns a statement handle, the parameter
// description with its bind buffers, and the record set that describes, defines
// and fetches select lists in blocks.
//
// Threads: with thread safety on, every OCI call of a connection and its commands
// holds the connection mutex; a non-blocking command executes on a background
// thread and reports through EndExecute.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/CRAccess.h"
#include "oracle/OraCall.h"
#include "oracle/OraError.h"
#include "oracle/OraLob.h"

class TOCICommand;
class TOCIConnection;

// Oracle property ids of the driver connection.
inline constexpr int prThreadSafety = 51;
inline constexpr int prDateFormat = 60;
inline constexpr int prConnectMode = 62;
inline constexpr int prCharLength = 63;
inline constexpr int prEnableIntegers = 65;
inline constexpr int prInternalName = 66;
inline constexpr int prCharset = 69;
inline constexpr int prDateLanguage = 70;
inline constexpr int prTimeStampFormat = 71;
inline constexpr int prTimeStampTZFormat = 72;
inline constexpr int prNumericCharacters = 75;
inline constexpr int prEnableNumbers = 76;
inline constexpr int prUseUnicode = 77;
// Property ids of the command.
inline constexpr int prAutoScanParams = 11;
inline constexpr int prSQLType = 12;
inline constexpr int prRowsProcessed = 13;
inline constexpr int prNonBlocking = 50;
inline constexpr int prErrorOffset = 57;
inline constexpr int prCacheLobs = 64;
inline constexpr int prFetchRowId = 68;

// SQL types of a command.
inline constexpr std::uint16_t SQL_UNKNOWN = 0;
inline constexpr std::uint16_t SQL_INSERT = 3;
inline constexpr std::uint16_t SQL_SELECT = 4;
inline constexpr std::uint16_t SQL_UPDATE = 5;
inline constexpr std::uint16_t SQL_DELETE = 9;
inline constexpr std::uint16_t SQL_EXPLAIN = 27;
inline constexpr std::uint16_t SQL_PLSQL = 34;

enum TConnectMode : std::uint8_t { cmNormal, cmSysOper, cmSysDBA };

// The largest string the server takes in one bind.
inline constexpr int kMaxStringSize = 4000;

// Owns one OCI handle of a given type; frees it when it goes.
template <class T, oci::ub4 HandleType>
class TOCIHandle {
 public:
  TOCIHandle() = default;
  ~TOCIHandle() { Free(); }
  TOCIHandle(const TOCIHandle&) = delete;
  TOCIHandle& operator=(const TOCIHandle&) = delete;

  T* Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Allocates from the environment when not yet allocated; returns the status.
  oci::sword Alloc(OCIEnv* env) {
    if (handle_) return oci::OCI_SUCCESS;
    void* h = nullptr;
    oci::sword status = oci::OCIHandleAlloc(env, &h, HandleType, 0, nullptr);
    if (status == oci::OCI_SUCCESS) handle_ = static_cast<T*>(h);
    return status;
  }
  // Frees the handle; returns the status of the free (0 when there was none).
  oci::sword Free() {
    if (!handle_) return oci::OCI_SUCCESS;
    T* h = handle_;
    handle_ = nullptr;
    return oci::OCIHandleFree(h, HandleType);
  }
  // Forgets the handle without freeing it (one that belongs elsewhere).
  void Reset(T* handle = nullptr) { handle_ = handle; }

 private:
  T* handle_ = nullptr;
};

// Converts a text for the server: carriage returns outside string literals are
// dropped before a line feed and become line feeds elsewhere. When map is given,
// map[i] is the position in text of converted character i (with one entry for the
// end).
std::string RemoveCRSymbols(const std::string& text, std::vector<int>* map = nullptr);

// The server's 7-byte DATE and the platform's date-time value.
bool OraDateToDateTime(const unsigned char* date, double& result);
void DateTimeToOraDate(double value, unsigned char* date);

// Field type of an internal data type code; ftUnknown for codes without one.
TFieldType GetFieldType(std::uint16_t dataType);
// Internal data type code that a field type maps to.
std::uint16_t GetDataType(TFieldType fieldType);

// The driver connection.
class TOCIConnection : public TCRConnection {
 public:
  TOCIConnection();
  ~TOCIConnection() override;

  void Connect(const std::string& connectString) override;
  void Disconnect() override;
  void Commit() override;
  void Rollback() override;
  // A new local transaction: commits pending work.
  void StartTransaction() override;

  bool SetProp(int prop, const TVariant& value) override;
  bool GetProp(int prop, TVariant& value) const override;

  OCISvcCtx* GetSvcCtx() const { return svcCtx_.Get(); }
  OCIServer* GetServerHandle() const { return server_.Get(); }
  OCISession* GetSessionHandle() const { return session_.Get(); }
  OCIEnv* GetEnvHandle() const { return envHandle_; }
  OCIError* GetErrorHandle() const { return errorHandle_; }

  oci::TOCICallStyle GetOCICallStyle() const { return callStyle_; }
  void SetOCICallStyle(oci::TOCICallStyle value);
  oci::TOCICallStyle GetCommandOCICallStyle() const { return commandCallStyle_; }

  // Server version text (cached until disconnect) and its folded number.
  std::string GetOracleVersionSt();
  std::uint16_t GetOracleVersion();
  // Runs ALTER SESSION SET name='value' through the internal command.
  void SetNlsParameter(const std::string& name, const std::string& value);

  // The connection mutex: every OCI call of the connection and its commands.
  // BusyWait takes it when the connection is thread-safe and tells whether it did;
  // Release gives back a mutex that BusyWait took.
  bool BusyWait();
  void Release();
  bool ThreadSafety() const { return threadSafety_; }

  // Reads the error record of a failed call into a per-thread slot (TBusyLock).
  void CaptureError(oci::sword status);
  // The error number of status: the captured record when there is one for it,
  // else read from the error handle now.
  oci::sword ErrorNumber(oci::sword status);

  int GetLastError() const { return lastError_; }
  void SetLastError(int value) { lastError_ = value; }
  // For a non-zero status: OraError in the connection's call style.
  void Check(oci::sword status);
  // Raises EOraError for the status through the error event (see the source).
  void OraError(oci::TOCICallStyle callStyle, oci::sword& status, bool useEvent);
  void CheckOCI() const;
  void CheckOCI73() const;
  void CheckOCI80() const;

  // Settings the commands read.
  bool UseUnicode() const { return useUnicode_; }
  bool EnableIntegers() const { return enableIntegers_; }
  bool EnableNumbers() const { return enableNumbers_; }
  int CharLength() const { return charLength_; }
  int MaxStringSize() const { return kMaxStringSize; }
  bool ConvertEOL() const { return convertEOL_; }
  bool AutoCommitFlag() const { return autoCommit_; }
  // Character-set id of 8-bit strings for binds and defines; 0 leaves the
  // environment's.
  oci::ub2 CharsetId() const { return charsetId_; }

  // Runs a statement that returns nothing through the internal command.
  void ExecInternal(const std::string& sql);

 private:
  friend class TOCICommand;
  struct TNlsEntry {
    const char* Name;
    std::string Value;
    bool Set = false;
  };

  void ConnectOCI80();
  void FreeHandles();

  std::recursive_mutex mutex_;
  bool threadSafety_ = true;
  oci::TOCICallStyle callStyle_ = oci::TOCICallStyle::None;
  oci::TOCICallStyle commandCallStyle_ = oci::TOCICallStyle::None;
  bool ownsHandles_ = true;
  TConnectMode connectMode_ = cmNormal;
  int charLength_ = 1;
  bool enableIntegers_ = true;
  bool enableNumbers_ = false;
  bool useUnicode_ = false;
  std::string internalName_;
  std::string charset_;
  oci::ub2 charsetId_ = 0;
  std::string versionSt_;
  std::uint16_t version_ = 0;
  std::unique_ptr<TOCICommand> internalCommand_;
  TNlsEntry nls_[5] = {{"NLS_DATE_LANGUAGE", {}, false},
                       {"NLS_DATE_FORMAT", {}, false},
                       {"NLS_NUMERIC_CHARACTERS", {}, false},
                       {"NLS_TIMESTAMP_FORMAT", {}, false},
                       {"NLS_TIMESTAMP_TZ_FORMAT", {}, false}};
  TOCIHandle<OCISvcCtx, oci::OCI_HTYPE_SVCCTX> svcCtx_;
  TOCIHandle<OCIServer, oci::OCI_HTYPE_SERVER> server_;
  TOCIHandle<OCISession, oci::OCI_HTYPE_SESSION> session_;
  // Each connection reports through an error handle of its own: calls of other
  // connections run unserialised and would overwrite a shared one.
  TOCIHandle<OCIError, oci::OCI_HTYPE_ERROR> error_;
  OCIError* errorHandle_ = nullptr;
  OCIEnv* envHandle_ = nullptr;
  int lastError_ = 0;
  bool disconnecting_ = false;
};

// Holds the connection mutex for a scope (when the connection is thread-safe).
// The status of a call made under it goes through Result: a failure's error record
// is read before the mutex is given back, so that no other call of the connection
// overwrites it, and the connection's next OraError on this thread reports it.
class TBusyLock {
 public:
  explicit TBusyLock(TOCIConnection* connection)
      : connection_(connection), locked_(connection != nullptr && connection->BusyWait()) {}
  ~TBusyLock() {
    if (locked_) connection_->Release();
  }
  TBusyLock(const TBusyLock&) = delete;
  TBusyLock& operator=(const TBusyLock&) = delete;

  oci::sword Result(oci::sword status) {
    if (status != oci::OCI_SUCCESS && connection_ != nullptr) connection_->CaptureError(status);
    return status;
  }

 private:
  TOCIConnection* connection_;
  bool locked_;
};

// A reference-counted holder of an OCI statement handle and its state.
class TOraCursor : public TSharedObject {
 public:
  TOraCursor() = default;
  ~TOraCursor() override;

  ::OCIStmt* Stmt() const { return stmt_; }
  ::OCIStmt** StmtPtr() { return &stmt_; }
  TCursorState State() const { return state_; }
  void SetState(TCursorState value) { state_ = value; }
  bool Scrollable() const { return scrollable_; }
  void SetScrollable(bool value) { scrollable_ = value; }
  oci::TOCICallStyle CallStyle() const { return callStyle_; }

  // The handles the statement is allocated with.
  void Init(oci::TOCICallStyle style, OCIEnv* env, OCIError* error);
  // Allocates the statement handle (when none is held).
  void AllocCursor();
  // Frees the statement handle; only the last holder frees it.
  void FreeCursor();

 private:
  ::OCIStmt* stmt_ = nullptr;
  oci::TOCICallStyle callStyle_ = oci::TOCICallStyle::None;
  OCIEnv* env_ = nullptr;
  OCIError* error_ = nullptr;
  TCursorState state_ = csInactive;
  bool scrollable_ = false;
};

// A parameter description and the memory OCI reads from and writes to.
class TOraParamDesc : public TParamDesc {
 public:
  TOraParamDesc();
  ~TOraParamDesc() override;

  void SetDataType(std::uint16_t value) override;
  void SetSize(std::int32_t value) override;
  TVariant GetValue() const override;
  void SetValue(const TVariant& value) override;
  TSharedObject* GetObject() const override { return object_; }
  void SetObject(TSharedObject* value) override;
  bool GetNull() const override;
  void SetNull(bool value) override;

  // Elements (1-based); an index outside 1..Length raises "Index of array is not
  // range".
  TVariant GetItemAsVariant(int index) const;
  void SetItemAsVariant(int index, const TVariant& value);
  void SetItemAsString(int index, const std::string& value);
  void SetItemAsInteger(int index, std::int32_t value);
  void SetItemAsFloat(int index, double value);
  void SetItemAsDateTime(int index, double value);
  void SetItemAsBoolean(int index, bool value);
  void SetItemAsBytes(int index, const std::string& value);
  bool GetItemNull(int index) const;
  void SetItemNull(int index, bool value);

  std::int32_t GetLength() const { return length_; }
  void SetLength(std::int32_t value);
  bool GetTable() const { return table_; }
  void SetTable(bool value) { table_ = value; }
  bool IsQuoted() const { return quoted_; }
  void SetQuoted(bool value) { quoted_ = value; }
  bool ConvertEOL() const { return convertEOL_; }
  void SetConvertEOL(bool value) { convertEOL_ = value; }
  std::int32_t ValueLength() const { return valueLength_; }

  // Memory used by the bind.
  std::byte* ValueBuffer() const { return value_.get(); }
  bool HasValue() const { return value_ != nullptr || hasObjectValue_; }
  oci::sb2* IndicatorPtr() const { return indicator_; }
  oci::ub4* ActualLengthPtr() { return &actualLength_; }
  OCIBind* BindHandle() const { return bindHandle_; }
  void SetBindHandle(OCIBind* value) { bindHandle_ = value; }
  // Points the indicator at a value object's own indicator (time stamps,
  // intervals, numbers); null restores the description's own.
  void SetIndicatorPtr(oci::sb2* value);

 private:
  void AllocBuffer();
  void FreeBuffer();
  void CheckIndex(int index) const;
  std::byte* Element(int index) const;

  TSharedObject* object_ = nullptr;
  bool convertEOL_ = false;
  std::unique_ptr<std::byte[]> value_;
  bool hasObjectValue_ = false;
  oci::ub4 actualLength_ = 0;
  oci::sb2 ownIndicator_ = -1;
  std::unique_ptr<oci::sb2[]> indicators_;
  oci::sb2* indicator_ = &ownIndicator_;
  bool table_ = false;
  bool quoted_ = false;
  std::int32_t length_ = 1;
  std::int32_t valueLength_ = 0;
  OCIBind* bindHandle_ = nullptr;
};

// The OCI command: one statement and its parameter descriptions.
class TOCICommand : public TCRCommand {
 public:
  TOCICommand();
  ~TOCICommand() override;

  void SetConnection(TCRConnection* value) override;
  TOCIConnection* Connection() const { return connection8_; }
  // Stores the text; with AutoScanParams the parameters are scanned again when it
  // changed.
  void SetSQL(const std::string& value) override;

  void Prepare() override;
  void Unprepare() override { Finish(); }
  bool GetPrepared() const override;
  void Execute(int iters = 1) override;
  TCursorState GetCursorState() const override;
  void SetCursorState(TCursorState value);
  bool GetActive() const { return GetCursorState() != csInactive; }

  bool SetProp(int prop, const TVariant& value) override;
  bool GetProp(int prop, TVariant& value) const override;

  // Finds the parameter markers of the text (names in order of first occurrence).
  void ScanParams();
  // Binds every description; under the connection lock.
  void BindParams();
  void BindParam(TOraParamDesc& param);
  // Binds the named-type and REF kinds (objects and collections).
  void BindObjectParam(TOraParamDesc& param, oci::ub2 externalType);
  // Binds a CLOB or BLOB parameter (OraLob.cpp); EndLobParams reads the output
  // values after an execution that succeeded and frees the locators.
  void BindLobParam(TOraParamDesc& param, oci::ub2 externalType);
  void EndLobParams(bool succeeded);

  void Finish();
  // Completion of an execution (null when it succeeded).
  void EndExecute(std::exception_ptr e);
  void BreakExec();

  // Statement returns rows: a SELECT, or a cursor taken from elsewhere that has
  // been executed.
  bool RowsReturn() const;
  void CheckRowsReturn() const;
  void CheckSession() const;
  void CheckActive() const;
  void CheckInactive() const;
  void Check(oci::sword status);

  std::uint16_t SQLType() const { return sqlType_; }
  std::int32_t RowsProcessed() const { return rowsProcessed_; }
  std::int32_t FetchedRows() const { return fetchedRows_; }
  void SetFetchedRows(std::int32_t value) { fetchedRows_ = value; }
  std::uint16_t ErrorOffset() const { return errorOffset_; }
  oci::TOCICallStyle OCICallStyle() const { return callStyle_; }
  bool NonBlocking() const { return nonBlocking_; }
  OCIError* ErrorHandle() const { return errorHandle_; }
  TOraCursor& Cursor() const { return *cursor_; }
  // Installs another cursor (one returned by a parameter); null restores the own.
  void SetCursor(TOraCursor* value);
  OCIStmt* StmtHandle() const { return cursor_->Stmt(); }
  const std::string& RowId() const { return rowId_; }
  void SetFinishAfterExecute(bool value) { finishAfterExecute_ = value; }
  int IterCount() const { return iterCount_; }

  // Stored procedures: the describe of a procedure into the parameter list and the
  // call block built from it (defined with the stored procedure component).
  void InitProcParams(const std::string& name, int overload);
  void InitProcParams8(const std::string& name, int overload);
  std::string CreateProcCall(const std::string& name, int overload, bool describe);

 private:
  void DoExecute();
  void JoinExecThread();
  void Exec();
  oci::sword InternalExecute(oci::ub4 mode);
  void InternalPrepare();

  TOraCursor* ownCursor_ = nullptr;
  TOraCursor* cursor_ = nullptr;
  oci::TOCICallStyle callStyle_;
  bool autoScanParams_ = true;
  bool nonBlocking_ = false;
  std::uint16_t sqlType_ = 0;
  std::int32_t rowsProcessed_ = 0;
  std::int32_t fetchedRows_ = 0;
  std::uint16_t errorOffset_ = 0;
  int iterCount_ = 1;
  bool cacheLobs_ = true;
  bool fetchRowId_ = false;
  std::string rowId_;
  bool finishAfterExecute_ = false;
  OCIError* errorHandle_ = nullptr;
  std::recursive_mutex commandMutex_;
  std::thread execThread_;
  std::atomic<std::thread::id> execThreadId_{};
  std::vector<int> offsetMap_;  // converted text position -> original position
  TOCIConnection* connection8_ = nullptr;
};

// Record set over an OCI command: describe, block defines, fetch, field values.
class TOCIRecordSet : public TCRRecordSet {
 public:
  TOCIRecordSet();
  ~TOCIRecordSet() override;

  TCRCommand& GetCommand() override { return *command_; }
  TOCICommand& Command() const { return *command_; }
  void ExecCommand() override;
  void Open() override;
  void Close() override;
  TVariant GetFieldValue(const TFieldDesc& field, const std::byte* record) const override;
  TFieldType FieldTypeOf(const TFieldDesc& field) const override;

  // Describe settings (from the data set).
  bool LongStrings = true;
  bool FlatBuffers = false;
  bool FieldsAsString = false;
  bool RawAsString = false;
  bool TrimFixedChar = true;

  // Fills the field descriptions from the executed statement.
  void InternalInitFields();
  // Describes the select-list column at pos; false past the last one.
  bool GetFieldDesc8(int pos, TFieldDesc& field);

 protected:
  bool Fetch() override;
  void ReleaseBlock(TBlockHeader* block) override;

 private:
  void DoExecFetch();
  void AllocFetchBuffer();
  void DefineArrayData(TFieldDesc& field, std::byte* firstRecord, std::size_t recordSkip,
                       int row0Slot);
  int FetchArray(TBlockHeader* block);
  void FreeComplexValues();
  std::size_t FetchSlotOffset(const TFieldDesc& field) const;
  std::size_t FetchSlotSize(const TFieldDesc& field) const;

  std::unique_ptr<TOCICommand> command_;
  bool preparedHere_ = false;
  bool hasComplexFields_ = false;
  std::unique_ptr<std::byte[]> fetchBuffer_;
  std::size_t fetchRowSize_ = 0;
  int fetchBufferRows_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> complexValues_;
  // How many of complexValues_ each block holds, oldest block first.
  std::deque<std::pair<TBlockHeader*, std::size_t>> complexCounts_;
  TLobLocators fetchLocators_;  // the LOB locators of the fetch buffer
  std::uint32_t rowCountBefore_ = 0;
};
