// Driver-level bases of the access layer: the connection, the command with its
// parameter descriptions, and the record set. The Oracle driver (OraClasses)
// derives TOCIConnection, TOCICommand and TOCIRecordSet from them; the components
// (DBAccess, Ora) talk to them through these classes and the SetProp/GetProp
// property ids.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/DB.h"
#include "dataaccess/MemData.h"

class EDAError;

// Property ids shared by every driver.
inline constexpr int prAutoCommit = 5;
inline constexpr int prConvertEOL = 28;

// State of a command's cursor.
enum TCursorState : std::uint8_t {
  csInactive,
  csOpen,
  csParsed,
  csPrepared,
  csBound,
  csExecuting,
  csExecuted,
  csFetching,
  csFetchingAll,
  csCanceled,
};

// Direction of a parameter description.
enum TParamDirection : std::uint8_t { pdUnknown, pdInput, pdOutput, pdInputOutput, pdResult };

// One parameter of a command as the driver binds it.
class TParamDesc {
 public:
  TParamDesc() = default;
  virtual ~TParamDesc() = default;
  TParamDesc(const TParamDesc&) = delete;
  TParamDesc& operator=(const TParamDesc&) = delete;

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::uint16_t GetDataType() const { return dataType_; }
  TParamDirection GetParamType() const { return paramType_; }
  void SetParamType(TParamDirection value) { paramType_ = value; }
  std::int32_t GetSize() const { return size_; }

  virtual void SetDataType(std::uint16_t value) { dataType_ = value; }
  virtual void SetSize(std::int32_t value) { size_ = value; }
  virtual TVariant GetValue() const = 0;
  virtual void SetValue(const TVariant& value) = 0;
  virtual TSharedObject* GetObject() const = 0;
  virtual void SetObject(TSharedObject* value) = 0;
  virtual bool GetNull() const = 0;
  virtual void SetNull(bool value) = 0;

 protected:
  std::string name_;
  std::uint16_t dataType_ = dkUnknown;
  TParamDirection paramType_ = pdUnknown;
  std::int32_t size_ = 0;
};

// The parameter descriptions of a command, in order. Owns its items.
class TParamDescs {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TParamDesc& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  TParamDesc& operator[](int index) const { return Items(index); }
  TParamDesc& Add(std::unique_ptr<TParamDesc> item) {
    items_.push_back(std::move(item));
    return *items_.back();
  }
  void Clear() { items_.clear(); }
  // Drops items from the end until count remain.
  void Truncate(int count) {
    if (count < Count()) items_.resize(static_cast<std::size_t>(count));
  }
  // First description whose name matches ignoring case, or null.
  TParamDesc* FindParam(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<TParamDesc>> items_;
};

// Driver connection.
class TCRConnection {
 public:
  // The error event: sees every error of the connection; clearing fail turns the
  // error into a silent abort.
  using TErrorProc = std::function<void(EDAError& e, bool& fail)>;

  TCRConnection() = default;
  virtual ~TCRConnection() = default;
  TCRConnection(const TCRConnection&) = delete;
  TCRConnection& operator=(const TCRConnection&) = delete;

  virtual void Connect(const std::string& connectString) = 0;
  virtual void Disconnect() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual void StartTransaction() = 0;
  bool GetConnected() const { return connected_; }

  // Property interface; false for an id the driver does not know.
  virtual bool SetProp(int prop, const TVariant& value);
  virtual bool GetProp(int prop, TVariant& value) const;

  std::string Username;
  std::string Password;
  std::string Server;
  TErrorProc OnError;

 protected:
  bool connected_ = false;
  bool autoCommit_ = true;
  bool convertEOL_ = false;
};

// Driver command: one statement and its parameter descriptions.
class TCRCommand {
 public:
  TCRCommand() = default;
  virtual ~TCRCommand() = default;
  TCRCommand(const TCRCommand&) = delete;
  TCRCommand& operator=(const TCRCommand&) = delete;

  TCRConnection* GetConnection() const { return connection_; }
  virtual void SetConnection(TCRConnection* value) { connection_ = value; }
  const std::string& GetSQL() const { return sql_; }
  virtual void SetSQL(const std::string& value) { sql_ = value; }
  TParamDescs& Params() { return params_; }
  const TParamDescs& Params() const { return params_; }
  bool Executing() const { return executing_; }

  virtual void Prepare() = 0;
  virtual void Unprepare() = 0;
  virtual bool GetPrepared() const = 0;
  virtual void Execute(int iters = 1) = 0;
  virtual TCursorState GetCursorState() const = 0;

  virtual bool SetProp(int prop, const TVariant& value);
  virtual bool GetProp(int prop, TVariant& value) const;

  // Called after each execution with its success.
  std::function<void(bool success)> AfterExecute;

 protected:
  TCRConnection* connection_ = nullptr;
  std::string sql_;
  TParamDescs params_;
  bool autoCommit_ = true;
  bool executing_ = false;
};

// What a statement does once executed.
enum class TCommandType : std::uint8_t { Unknown = 0, Exec = 1, ReturnsRows = 2 };

// Driver record set: a command and the records it fetched.
class TCRRecordSet : public TMemData {
 public:
  TCRRecordSet() = default;
  ~TCRRecordSet() override = default;

  virtual TCRCommand& GetCommand() = 0;
  // Executes the command as a statement that returns no rows.
  virtual void ExecCommand() = 0;
  // Executes (when needed), describes and prepares fetching.
  virtual void Open() = 0;
  // Frees records and fetch buffers and finishes the statement.
  virtual void Close() = 0;
  bool Active() const { return active_; }
  TCommandType CommandType() const { return commandType_; }

  // Value of a top-level field in a record.
  virtual TVariant GetFieldValue(const TFieldDesc& field, const std::byte* record) const = 0;
  // Field type that a description is exposed with.
  virtual TFieldType FieldTypeOf(const TFieldDesc& field) const = 0;

  int FetchRows() const { return fetchRows_; }
  void SetFetchRows(int value) { fetchRows_ = value; }

 protected:
  bool active_ = false;
  TCommandType commandType_ = TCommandType::Unknown;
  int fetchRows_ = 25;
};
