// Database-neutral components of the access layer: the error class of the layer,
// the connection component (connect protocol, transactions, error dispatch, the
// data sets and SQL objects that use it), parameters that can own value objects,
// the SQL object and the data set that runs SQL through a driver record set.
//
// Threads: a connection and its data sets are used from one thread at a time; the
// driver serialises OCI calls when the session asks for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/CRAccess.h"
#include "dataaccess/DB.h"
#include "dataaccess/MemDS.h"
#include "platform/StringList.h"

class TCustomDAConnection;
class TCustomDADataSet;
class TCustomDASQL;

// Error of the access layer: an error number and the component it concerns (null
// for driver errors).
class EDAError : public EDatabaseError {
 public:
  EDAError(int errorCode, std::string message, void* component = nullptr)
      : EDatabaseError(std::move(message)), errorCode_(errorCode), component_(component) {}
  int ErrorCode() const { return errorCode_; }
  void* Component() const { return component_; }

 private:
  int errorCode_;
  void* component_;
};

// (Sender, E, var Fail)
using TDAConnectionErrorEvent =
    std::function<void(TCustomDAConnection& sender, EDAError& e, bool& fail)>;
using TConnectionNotifyEvent = std::function<void(TCustomDAConnection& sender)>;

// A string list that reports each change (the SQL text of a query).
class TSQLStrings {
 public:
  void Clear();
  int Add(std::string line);
  void SetText(std::string_view text);
  std::string Text() const { return list_.Text(); }
  int Count() const { return list_.Count(); }
  const std::string& operator[](int index) const { return list_[index]; }
  // Changes between BeginUpdate and EndUpdate are reported once, at the end.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  std::function<void()> OnChange;

 private:
  void Changed();
  TStringList list_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

// A parameter that may own a value object (the object kinds).
class TDAParam : public TParam {
 public:
  explicit TDAParam(TParams* collection = nullptr) : TParam(collection) {}
  ~TDAParam() override;

  // The value object of the object kinds; the parameter holds one reference.
  TSharedObject* ParamObject() const { return paramObject_; }
  // Gives up the old object, shares obj and marks the value as present.
  virtual void SetParamObject(TSharedObject* obj);

  // Copies name, type, value, size, direction and object of another parameter.
  virtual void Assign(const TDAParam& source);

 protected:
  // Drops the object without touching the value.
  void FreeParamObject();
  // Stores an object that the caller created (its construction reference is taken
  // over).
  void AdoptParamObject(TSharedObject* obj);

 private:
  TSharedObject* paramObject_ = nullptr;
};

class TDAParams : public TParams {
 public:
  explicit TDAParams(TDataSet* owner = nullptr) : TParams(owner) {}
  TDAParam& Items(int index) const { return static_cast<TDAParam&>(TParams::Items(index)); }
  TDAParam& operator[](int index) const { return Items(index); }
  TDAParam* FindParam(const std::string& name) const {
    return static_cast<TDAParam*>(TParams::FindParam(name));
  }
  TDAParam& ParamByName(const std::string& name) const {
    return static_cast<TDAParam&>(TParams::ParamByName(name));
  }

 protected:
  std::unique_ptr<TParam> CreateParam() override { return std::make_unique<TDAParam>(this); }
};

// The connection component.
class TCustomDAConnection {
 public:
  TCustomDAConnection();
  virtual ~TCustomDAConnection();
  TCustomDAConnection(const TCustomDAConnection&) = delete;
  TCustomDAConnection& operator=(const TCustomDAConnection&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  const std::string& Username() const { return username_; }
  const std::string& Password() const { return password_; }
  const std::string& Server() const { return server_; }
  // A new value disconnects first; the same value changes nothing.
  void SetUsername(const std::string& value);
  void SetPassword(const std::string& value);
  void SetServer(const std::string& value);

  bool Connected() const;
  virtual void SetConnected(bool value);
  void Connect() { SetConnected(true); }
  void Disconnect() { SetConnected(false); }

  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool value);
  bool ConnectPrompt() const { return connectPrompt_; }
  void SetConnectPrompt(bool value) { connectPrompt_ = value; }

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction();

  // The error number classes that mean the link to the server is gone.
  virtual bool IsFatalError(const EDAError& e) const;

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
  TDAConnectionErrorEvent OnError;

  // The driver connection (created on the first connect), or null.
  TCRConnection* GetICon() const { return iConnection_.get(); }

  // Data sets and SQL objects that use this connection.
  void RegisterClient(TCustomDADataSet* dataSet);
  void UnregisterClient(TCustomDADataSet* dataSet);
  void RegisterClient(TCustomDASQL* sql);
  void UnregisterClient(TCustomDASQL* sql);

  // The error event of the driver connection.
  virtual void DoError(EDAError& e, bool& fail);

 protected:
  virtual std::unique_ptr<TCRConnection> CreateICon() = 0;
  // Pushes the session's settings into the driver connection.
  virtual void InstallICon(TCRConnection& icon);
  virtual void DoConnect();
  virtual void DoDisconnect();
  // Runs the server's transaction id query; start asks for a new transaction.
  virtual std::string QueryTransactionId(bool start) = 0;
  // Called from the destructor of the most derived class.
  void DestroyConnection();

  bool destroying_ = false;

 private:
  void PerformConnect();
  void PerformDisconnect();
  void NotifyDisconnecting();
  void CheckConnected() const;

  std::string name_;
  std::string username_, password_, server_;
  bool autoCommit_ = true;
  bool connectPrompt_ = true;
  bool inFatalError_ = false;
  // A disconnect is under way: errors it raises do not start another one.
  bool disconnecting_ = false;
  std::string transactionId_;
  std::unique_ptr<TCRConnection> iConnection_;
  std::vector<TCustomDADataSet*> dataSets_;
  std::vector<TCustomDASQL*> sqls_;
};

// The SQL object: an SQL text with parameters run through a driver command. A data
// set owns one that works on the record set's command; standing alone it owns a
// command of its own.
class TCustomDASQL {
 public:
  TCustomDASQL();
  virtual ~TCustomDASQL();
  TCustomDASQL(const TCustomDASQL&) = delete;
  TCustomDASQL& operator=(const TCustomDASQL&) = delete;

  TSQLStrings& SQL() { return sql_; }
  TDAParams& Params() { return *params_; }
  TCustomDAConnection* Connection() const { return connection_; }
  virtual void SetConnection(TCustomDAConnection* value);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }

  // The final text: the SQL list's text without trailing white space.
  std::string FinalSQL() const;
  void Prepare();
  void UnPrepare();
  bool Prepared() const;
  // Runs the statement (iters times for array DML) and reads the parameters back.
  void Execute(int iters = 1);
  int RowsAffected() const;

  // Parameters from the command's descriptions.
  virtual void CreateParams();
  // Writes the parameters into the command's descriptions (with values or
  // metadata only).
  virtual void WriteParams(bool writeValue = true) = 0;
  // Reads values back from the descriptions.
  virtual void ReadParams() = 0;

  // The driver command in use.
  TCRCommand* ICommand() const { return iCommand_; }
  // Connects the session when it is not connected.
  void CheckConnection();
  // Reacts to a new SQL text.
  virtual void SQLChanged();
  // Closes the data set (when there is one) and unprepares: the connection goes.
  virtual void Disconnected();

 protected:
  friend class TCustomDADataSet;
  // Used by the data set: work on the record set's command and its Params.
  void AttachDataSet(TCustomDADataSet* dataSet, TCRCommand* command);
  void SetOwnCommand(std::unique_ptr<TCRCommand> command);
  virtual std::unique_ptr<TDAParams> CreateParamsObject() { return std::make_unique<TDAParams>(); }
  // Makes the driver command and connects it to the session's driver connection.
  virtual std::unique_ptr<TCRCommand> CreateICommand() = 0;
  void BindICommandConnection();
  // Completion of every execution.
  virtual void DoAfterExecute(bool success);
  void InitParams() { params_ = CreateParamsObject(); }

  TSQLStrings sql_;
  std::unique_ptr<TDAParams> params_;
  TCustomDAConnection* connection_ = nullptr;
  TCustomDADataSet* dataSet_ = nullptr;
  std::unique_ptr<TCRCommand> ownCommand_;
  TCRCommand* iCommand_ = nullptr;
  bool paramCheck_ = true;
  bool inSQLChanged_ = false;
};

// Data set options of the layer.
struct TDADataSetOptions {
  bool KeepPrepared = false;
  bool LongStrings = true;
  bool FlatBuffers = false;
  bool FieldsAsString = false;
  bool RawAsString = false;
  bool TrimFixedChar = true;
  bool LocalConstraints = true;
};

// A data set that runs SQL through a driver record set.
class TCustomDADataSet : public TMemDataSet {
 public:
  TCustomDADataSet();
  ~TCustomDADataSet() override;

  TSQLStrings& SQL() { return command_->SQL(); }
  TDAParams& Params() { return command_->Params(); }
  TCustomDAConnection* Connection() const { return connection_; }
  void SetConnection(TCustomDAConnection* value);
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool value);
  int FetchRows() const { return fetchRows_; }
  void SetFetchRows(int value);
  TDADataSetOptions& Options() { return options_; }
  bool NonBlocking() const { return nonBlocking_; }

  // Runs the statement; a statement that returns rows is opened instead.
  virtual void Execute();
  virtual void Prepare();
  virtual void UnPrepare();
  bool Prepared() const;
  bool Executing() const { return executing_; }
  int RowsAffected() const;

  TCustomDASQL& SQLObject() const { return *command_; }
  TCRRecordSet& Data() const { return *data_; }

  // The connection is going away: close and unprepare.
  virtual void Disconnected();
  // Connects the session when it is not connected; raises without one.
  void CheckConnection();

 protected:
  // Called by the most derived constructor: creates the record set and SQL object.
  void CreateComponents();
  virtual std::unique_ptr<TCRRecordSet> CreateRecordSet() = 0;
  virtual std::unique_ptr<TCustomDASQL> CreateSQLObject() = 0;
  // Runs a statement that returns no rows.
  virtual void InternalExecute();
  // Prepares the command when it is not prepared; true when it did.
  bool PrepareForCheck();
  // True when the prepared statement returns rows.
  virtual bool IsQuery() const = 0;
  // Reacts to the new SQL text (from the SQL object).
  virtual void SQLChangedByObject();

  TCRRecordSet* RecordSet() const override { return data_.get(); }
  void InternalOpen() override;
  void InternalClose() override;

  std::unique_ptr<TCRRecordSet> data_;
  std::unique_ptr<TCustomDASQL> command_;

 private:
  friend class TCustomDASQL;
  TCustomDAConnection* connection_ = nullptr;
  bool autoCommit_ = true;
  int fetchRows_ = 25;
  bool nonBlocking_ = false;
  bool executing_ = false;
  bool preparedForRun_ = false;  // prepared by Execute/Open, not by the caller
  TDADataSetOptions options_;
};
