/*
 * Implements the component layer above the driver objects: SQL text lists that signal changes,
 * parameters that can hold a reference-counted object, connections, standalone SQL objects, and
 * data sets. A connection owns its driver connection (TCRConnection), keeps lists of registered
 * data sets and SQL objects, and calls their Disconnected before it closes. A data set owns a
 * record set and an SQL object. It attaches that SQL object to the record set's command, so the
 * object's parameters and connection pointer serve the data set. A non-empty transactionId_ marks
 * a user transaction; while one is open, driver autocommit is off.
 */
#include "dataaccess/DBAccess.h"

#include <algorithm>
#include <exception>

#include "platform/Strings.h"

// ---------------------------------------------------------------------------
// TSQLStrings
// ---------------------------------------------------------------------------

void TSQLStrings::Clear() {
  list_.Clear();
  Changed();
}

int TSQLStrings::Add(std::string line) {
  int index = list_.Add(std::move(line));
  Changed();
  return index;
}

void TSQLStrings::SetText(std::string_view text) {
  list_.SetText(text);
  Changed();
}

// The count never drops below zero, so an unmatched EndUpdate does nothing. OnChange fires once
// when the count returns to zero, and only if at least one change was recorded inside the block.
void TSQLStrings::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && changedInUpdate_) {
    changedInUpdate_ = false;
    if (OnChange) OnChange();
  }
}

// Inside an update block the change is only noted, and EndUpdate reports it later; outside a block
// OnChange runs at once.
void TSQLStrings::Changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (OnChange) OnChange();
}

// ---------------------------------------------------------------------------
// TDAParam
// ---------------------------------------------------------------------------

TDAParam::~TDAParam() {
  FreeParamObject();
}

void TDAParam::FreeParamObject() {
  // The pointer is cleared before Release, so a Release that re-enters this parameter finds no
  // object and cannot release it twice.
  if (paramObject_) {
    TSharedObject* obj = paramObject_;
    paramObject_ = nullptr;
    obj->Release();
  }
}

void TDAParam::AdoptParamObject(TSharedObject* obj) {
  // Takes over a reference the caller already holds: there is no AddRef, and value_ is left as it
  // is.
  FreeParamObject();
  paramObject_ = obj;
}

void TDAParam::SetParamObject(TSharedObject* obj) {
  // AddRef comes before FreeParamObject, so setting the same object again cannot drop its last
  // reference in between. Setting value_ to the text "Object" makes IsNull report false.
  if (obj) obj->AddRef();
  FreeParamObject();
  paramObject_ = obj;
  value_ = TVariant::FromString("Object");
}

// Type, value and raw size are copied, and TParam::Size bypasses any override of Size. The
// direction is copied only when this item has none, so a direction it already has is kept. An
// object is shared by reference count; if the source has none, this item keeps its own.
void TDAParam::Assign(const TDAParam& source) {
  if (&source == this) return;
  SetDataType(source.DataType());
  value_ = source.value_;
  SetSize(source.TParam::Size());
  if (ParamType() == ptUnknown) SetParamType(source.ParamType());
  if (source.ParamObject()) SetParamObject(source.ParamObject());
}

// ---------------------------------------------------------------------------
// TCustomDAConnection
// ---------------------------------------------------------------------------

TCustomDAConnection::TCustomDAConnection() = default;

// Loops over copies because each SetConnection(nullptr) can erase the client from the list being
// walked.
TCustomDAConnection::~TCustomDAConnection() {
  // The most derived class disconnects; whatever still refers to this component
  // forgets it here.
  for (TCustomDADataSet* ds : std::vector<TCustomDADataSet*>(dataSets_)) ds->SetConnection(nullptr);
  for (TCustomDASQL* sql : std::vector<TCustomDASQL*>(sqls_)) sql->SetConnection(nullptr);
}

void TCustomDAConnection::DestroyConnection() {
  // With destroying_ set, DoDisconnect swallows fatal EDAErrors; any other std::exception that
  // reaches this point is dropped as well.
  destroying_ = true;
  try {
    SetConnected(false);
  } catch (const std::exception&) {
    // A connection that cannot be closed cleanly is dropped with its component.
  }
}

void TCustomDAConnection::SetUsername(const std::string& value) {
  // A new credential or server drops the current session so the next connect uses it; assigning
  // the same value keeps the session open.
  if (value == username_) return;
  Disconnect();
  username_ = value;
}

void TCustomDAConnection::SetPassword(const std::string& value) {
  if (value == password_) return;
  Disconnect();
  password_ = value;
}

void TCustomDAConnection::SetServer(const std::string& value) {
  if (value == server_) return;
  Disconnect();
  server_ = value;
}

bool TCustomDAConnection::Connected() const {
  // A driver connection object can exist while not connected, for example after Disconnect, so
  // both checks are needed.
  return iConnection_ != nullptr && iConnection_->GetConnected();
}

void TCustomDAConnection::SetConnected(bool value) {
  if (value) {
    // No login dialog exists in this layer: the session connects with the
    // credentials it holds.
    if (!Connected()) PerformConnect();
  } else if (Connected()) {
    PerformDisconnect();
  }
}

void TCustomDAConnection::PerformConnect() {
  if (Connected()) return;
  // If BeforeConnect throws, DoConnect and AfterConnect do not run.
  if (BeforeConnect) BeforeConnect(*this);
  DoConnect();
  if (AfterConnect) AfterConnect(*this);
}

void TCustomDAConnection::InstallICon(TCRConnection& icon) {
  // Driver autocommit is on only when AutoCommit is set and no user transaction is recorded.
  // Driver errors are routed to DoError so fatal ones can close the session.
  icon.SetProp(prAutoCommit, TVariant::FromBool(autoCommit_ && transactionId_.empty()));
  icon.SetProp(prConvertEOL, TVariant::FromBool(false));
  icon.OnError = [this](EDAError& e, bool& fail) { DoError(e, fail); };
}

void TCustomDAConnection::DoConnect() {
  // The driver connection is created once and reused on every reconnect; credentials are copied
  // each time, so changes made between sessions take effect.
  if (!iConnection_) iConnection_ = CreateICon();
  InstallICon(*iConnection_);
  iConnection_->Username = username_;
  iConnection_->Password = password_;
  iConnection_->Server = server_;
  iConnection_->Connect("");
}

void TCustomDAConnection::NotifyDisconnecting() {
  // Each client closes and unprepares. A non-fatal error propagates and stops the disconnect;
  // after a fatal one the client gets one more try with errors ignored. Copies of the lists are
  // walked because clients can unregister meanwhile.
  for (TCustomDADataSet* ds : std::vector<TCustomDADataSet*>(dataSets_)) {
    try {
      ds->Disconnected();
    } catch (const EDAError& e) {
      if (!IsFatalError(e)) throw;
      try {
        ds->Disconnected();
      } catch (const EDAError&) {
      }
    }
  }
  for (TCustomDASQL* sql : std::vector<TCustomDASQL*>(sqls_)) {
    try {
      sql->Disconnected();
    } catch (const EDAError& e) {
      if (!IsFatalError(e)) throw;
      try {
        sql->Disconnected();
      } catch (const EDAError&) {
      }
    }
  }
}

void TCustomDAConnection::PerformDisconnect() {
  // disconnecting_ blocks re-entry, for example through DoError, and TReset clears it on every
  // exit, including exceptions. Clients are notified both before and after BeforeDisconnect, so
  // anything the handler opened is closed too.
  if (disconnecting_) return;
  disconnecting_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{disconnecting_};
  NotifyDisconnecting();
  if (BeforeDisconnect) BeforeDisconnect(*this);
  NotifyDisconnecting();
  try {
    DoDisconnect();
  } catch (...) {
    // A session that ended with an error (a lost server, a failed commit) is
    // closed all the same: the handlers hear of it before the error goes on.
    if (!Connected() && AfterDisconnect) AfterDisconnect(*this);
    throw;
  }
  if (AfterDisconnect) AfterDisconnect(*this);
}

void TCustomDAConnection::DoDisconnect() {
  std::exception_ptr failure;
  // An open user transaction is committed, not rolled back, before the driver closes.
  if (!transactionId_.empty()) {
    try {
      Commit();
    } catch (...) {
      failure = std::current_exception();
    }
    transactionId_.clear();
  }
  // The driver connection is closed even when the commit failed: its handles are
  // released and the session ends disconnected.
  try {
    if (iConnection_) iConnection_->Disconnect();
  } catch (...) {
    // Only the first failure is kept, so a commit error wins over a later close error.
    if (!failure) failure = std::current_exception();
  }
  // The failure is rethrown unless this runs during destruction and the error is fatal; exceptions
  // that are not EDAError always pass on.
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const EDAError& e) {
      if (!(destroying_ && IsFatalError(e))) throw;
    }
  }
}

void TCustomDAConnection::CheckConnected() const {
  if (!Connected()) throw EDatabaseError("Operation is not allowed when the connection is closed");
}

void TCustomDAConnection::SetAutoCommit(bool value) {
  // The value is kept for later connects; the driver gets the effective setting, which stays off
  // during a user transaction.
  autoCommit_ = value;
  if (iConnection_)
    iConnection_->SetProp(prAutoCommit, TVariant::FromBool(value && transactionId_.empty()));
}

void TCustomDAConnection::StartTransaction() {
  CheckConnected();
  if (!transactionId_.empty()) throw EDatabaseError("User transaction is already in progress.");
  // If reading the transaction id fails, autocommit is restored, transactionId_ stays empty and
  // the error passes on.
  iConnection_->StartTransaction();
  iConnection_->SetProp(prAutoCommit, TVariant::FromBool(false));
  try {
    transactionId_ = QueryTransactionId(true);
  } catch (...) {
    if (iConnection_) iConnection_->SetProp(prAutoCommit, TVariant::FromBool(autoCommit_));
    throw;
  }
}

bool TCustomDAConnection::InTransaction() {
  if (transactionId_.empty()) return false;
  // A different id from the server means the transaction ended outside this component, so the
  // recorded state is reset and autocommit restored.
  if (QueryTransactionId(false) != transactionId_) {
    transactionId_.clear();
    if (iConnection_) iConnection_->SetProp(prAutoCommit, TVariant::FromBool(autoCommit_));
    return false;
  }
  return true;
}

void TCustomDAConnection::Commit() {
  CheckConnected();
  // The id is cleared only after the driver commit succeeds; a failed commit leaves the
  // transaction recorded.
  iConnection_->Commit();
  transactionId_.clear();
  iConnection_->SetProp(prAutoCommit, TVariant::FromBool(autoCommit_));
}

void TCustomDAConnection::Rollback() {
  CheckConnected();
  iConnection_->Rollback();
  transactionId_.clear();
  iConnection_->SetProp(prAutoCommit, TVariant::FromBool(autoCommit_));
}

bool TCustomDAConnection::IsFatalError(const EDAError&) const {
  // This version treats no error as fatal, so every fatal-error path in this file stays idle here.
  return false;
}

void TCustomDAConnection::DoError(EDAError& e, bool& fail) {
  // inFatalError_ stops Disconnect's own errors from starting another disconnect; those errors are
  // dropped. OnError still runs and can change fail.
  if (!inFatalError_ && !disconnecting_ && IsFatalError(e)) {
    inFatalError_ = true;
    try {
      Disconnect();
    } catch (...) {
    }
    inFatalError_ = false;
  }
  if (OnError) OnError(*this, e, fail);
}

void TCustomDAConnection::RegisterClient(TCustomDADataSet* dataSet) {
  // CheckConnection registers on every call, so registration ignores a data set that is already
  // listed.
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
    dataSets_.push_back(dataSet);
}

void TCustomDAConnection::UnregisterClient(TCustomDADataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

void TCustomDAConnection::RegisterClient(TCustomDASQL* sql) {
  if (std::find(sqls_.begin(), sqls_.end(), sql) == sqls_.end()) sqls_.push_back(sql);
}

void TCustomDAConnection::UnregisterClient(TCustomDASQL* sql) {
  sqls_.erase(std::remove(sqls_.begin(), sqls_.end(), sql), sqls_.end());
}

// ---------------------------------------------------------------------------
// TCustomDASQL
// ---------------------------------------------------------------------------

TCustomDASQL::TCustomDASQL() {
  // Every change to the SQL text goes through SQLChanged.
  sql_.OnChange = [this] { SQLChanged(); };
}

TCustomDASQL::~TCustomDASQL() {
  // Cleared first, so nothing reaches SQLChanged once destruction has begun. Only a standalone
  // object unregisters, because an attached one never registers itself.
  sql_.OnChange = nullptr;
  if (connection_ && dataSet_ == nullptr) connection_->UnregisterClient(this);
}

void TCustomDASQL::SetConnection(TCustomDAConnection* value) {
  if (value == connection_) return;
  // A standalone object unprepares and moves its registration. An attached one only takes the
  // pointer, because its data set handles preparation and registration.
  if (dataSet_ == nullptr) {
    UnPrepare();
    if (connection_) connection_->UnregisterClient(this);
    if (value) value->RegisterClient(this);
  }
  connection_ = value;
  BindICommandConnection();
}

void TCustomDASQL::AttachDataSet(TCustomDADataSet* dataSet, TCRCommand* command) {
  dataSet_ = dataSet;
  iCommand_ = command;
  // The command belongs to the data set's record set and is not owned here; the hook reads output
  // parameters after each run.
  iCommand_->AfterExecute = [this](bool success) { DoAfterExecute(success); };
}

void TCustomDASQL::SetOwnCommand(std::unique_ptr<TCRCommand> command) {
  ownCommand_ = std::move(command);
  iCommand_ = ownCommand_.get();
  iCommand_->AfterExecute = [this](bool success) { DoAfterExecute(success); };
}

void TCustomDASQL::BindICommandConnection() {
  if (iCommand_ == nullptr) return;
  TCRConnection* icon = connection_ ? connection_->GetICon() : nullptr;
  if (iCommand_->GetConnection() != icon) iCommand_->SetConnection(icon);
}

std::string TCustomDASQL::FinalSQL() const {
  std::string text = sql_.Text();
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

void TCustomDASQL::CheckConnection() {
  // An attached object leaves the connection check to its data set; a standalone one connects on
  // demand.
  if (dataSet_) {
    dataSet_->CheckConnection();
    return;
  }
  if (connection_ == nullptr) throw EDatabaseError("Connection is not defined.");
  if (!connection_->Connected()) connection_->Connect();
  BindICommandConnection();
}

void TCustomDASQL::Prepare() {
  CheckConnection();
  // Parameter values are written to the command before it is prepared or run.
  WriteParams(true);
  iCommand_->Prepare();
}

void TCustomDASQL::UnPrepare() {
  if (iCommand_ && iCommand_->GetPrepared()) iCommand_->Unprepare();
}

bool TCustomDASQL::Prepared() const {
  return iCommand_ && iCommand_->GetPrepared();
}

void TCustomDASQL::Execute(int iters) {
  CheckConnection();
  WriteParams(true);
  iCommand_->Execute(iters);
}

int TCustomDASQL::RowsAffected() const {
  TVariant v;
  // Gives 0 when there is no command or the command does not supply the property.
  if (iCommand_ && iCommand_->GetProp(13, v)) return v.AsInteger();
  return 0;
}

void TCustomDASQL::CreateParams() {
  // Rebuilds the items from the command's parameter scan, in its order, with names only and no
  // values.
  params_->Clear();
  for (int i = 0; i < iCommand_->Params().Count(); ++i)
    params_->Add().SetName(iCommand_->Params()[i].GetName());
}

void TCustomDASQL::SQLChanged() {
  // inSQLChanged_ stops re-entry, and Reset clears it on every exit.
  if (inSQLChanged_) return;
  inSQLChanged_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inSQLChanged_};

  if (dataSet_)
    dataSet_->SQLChangedByObject();
  else
    UnPrepare();

  const std::string text = FinalSQL();
  // Without paramCheck_, the parameter list is not touched.
  if (!paramCheck_) {
    iCommand_->SetSQL(text);
    return;
  }
  // Keep the values aside, rebuild from the command's scan, put them back by name.
  std::unique_ptr<TDAParams> kept = CreateParamsObject();
  for (int i = 0; i < params_->Count(); ++i) {
    TDAParam& copy = static_cast<TDAParam&>(kept->Add());
    copy.SetName(params_->Items(i).Name());
    copy.Assign(params_->Items(i));
  }
  iCommand_->SetSQL(text);
  CreateParams();
  // Values are restored by name. Example: old A and B, new text with B and C: B keeps its value, C
  // stays empty and A is dropped.
  for (int i = 0; i < params_->Count(); ++i) {
    TDAParam& param = params_->Items(i);
    if (TDAParam* old = kept->FindParam(param.Name())) param.Assign(*old);
  }
}

void TCustomDASQL::Disconnected() {
  // A standalone object only drops its prepared statement.
  UnPrepare();
}

void TCustomDASQL::DoAfterExecute(bool success) {
  // Output values are read only after a successful run.
  if (success) ReadParams();
}

// ---------------------------------------------------------------------------
// TCustomDADataSet
// ---------------------------------------------------------------------------

TCustomDADataSet::TCustomDADataSet() = default;

TCustomDADataSet::~TCustomDADataSet() {
  // Close and unprepare errors are swallowed; unregistering afterwards keeps the connection from
  // calling a destroyed data set.
  try {
    Close();
    if (data_ && data_->GetCommand().GetPrepared()) data_->GetCommand().Unprepare();
  } catch (const std::exception&) {
  }
  if (connection_) connection_->UnregisterClient(this);
}

void TCustomDADataSet::CreateComponents() {
  // Has to run before the other methods, since they use data_ and command_. Setting the owner
  // makes ParamByName errors carry the data set's name.
  data_ = CreateRecordSet();
  command_ = CreateSQLObject();
  command_->AttachDataSet(this, &data_->GetCommand());
  command_->Params().SetOwner(this);
}

void TCustomDADataSet::SetConnection(TCustomDAConnection* value) {
  if (value == connection_) return;
  // Closes and unprepares against the old connection before moving the registration. The SQL
  // object's pointer is set directly, so it does not register itself.
  Close();
  if (data_ && data_->GetCommand().GetPrepared()) data_->GetCommand().Unprepare();
  preparedForRun_ = false;
  if (connection_) connection_->UnregisterClient(this);
  connection_ = value;
  if (connection_) connection_->RegisterClient(this);
  command_->connection_ = value;
  command_->BindICommandConnection();
}

void TCustomDADataSet::SetAutoCommit(bool value) {
  autoCommit_ = value;
  data_->GetCommand().SetProp(prAutoCommit, TVariant::FromBool(value));
}

void TCustomDADataSet::SetFetchRows(int value) {
  // For example, 0 or 10001 raise and the old value stays.
  if (value < 1 || value > 10000) throw EDatabaseError("FetchRows must be 1..10000.");
  fetchRows_ = value;
}

void TCustomDADataSet::CheckConnection() {
  if (connection_ == nullptr) throw EDatabaseError("Connection is not defined.");
  if (!connection_->Connected()) connection_->Connect();
  connection_->RegisterClient(this);
  command_->BindICommandConnection();
}

bool TCustomDADataSet::Prepared() const {
  return data_->GetCommand().GetPrepared();
}

bool TCustomDADataSet::PrepareForCheck() {
  // Prepares only when nothing is prepared, and marks the preparation as temporary so Close or
  // Execute undoes it. Returns true only when it prepared here.
  if (data_->GetCommand().GetPrepared()) return false;
  data_->GetCommand().Prepare();
  preparedForRun_ = true;
  return true;
}

void TCustomDADataSet::Prepare() {
  CheckConnection();
  command_->WriteParams(true);
  if (!Prepared()) data_->GetCommand().Prepare();
  // An explicit Prepare is permanent: clearing the flag stops Close and Execute from undoing it.
  preparedForRun_ = false;
}

void TCustomDADataSet::UnPrepare() {
  Close();
  if (Prepared()) data_->GetCommand().Unprepare();
  preparedForRun_ = false;
}

void TCustomDADataSet::Execute() {
  // executing_ blocks re-entry, and Reset clears it on exit. For a query it is cleared before
  // Open, so it does not guard the open.
  if (executing_) return;
  CheckConnection();
  if (Active()) Close();
  executing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{executing_};

  command_->WriteParams(true);
  try {
    PrepareForCheck();
    if (IsQuery()) {
      executing_ = false;
      Open();
      return;
    }
    InternalExecute();
  } catch (...) {
    // A failed run undoes a temporary preparation unless the set is open, where InternalClose
    // undoes it later; cleanup errors are ignored.
    if (preparedForRun_ && !Active()) {
      preparedForRun_ = false;
      try {
        if (Prepared()) data_->GetCommand().Unprepare();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  // After a non-query run, a temporary preparation is dropped at once.
  if (preparedForRun_) {
    preparedForRun_ = false;
    if (Prepared()) data_->GetCommand().Unprepare();
  }
}

void TCustomDADataSet::InternalExecute() {
  data_->ExecCommand();
}

int TCustomDADataSet::RowsAffected() const {
  return command_->RowsAffected();
}

void TCustomDADataSet::InternalOpen() {
  CheckConnection();
  command_->WriteParams(true);
  // With KeepPrepared the preparation made here is permanent; a temporary one from Execute stays
  // temporary.
  if (options_.KeepPrepared && !Prepared()) {
    data_->GetCommand().Prepare();
    preparedForRun_ = false;
  }
  data_->SetFetchRows(fetchRows_);
  data_->Open();
  CreateFieldDefs();
}

void TCustomDADataSet::InternalClose() {
  data_->Close();
  // A temporary preparation ends with the cursor.
  if (preparedForRun_) {
    preparedForRun_ = false;
    if (Prepared()) data_->GetCommand().Unprepare();
  }
}

void TCustomDADataSet::Disconnected() {
  Close();
  // All preparation is dropped, temporary or not, because the statement belongs to the session
  // being closed.
  if (Prepared()) data_->GetCommand().Unprepare();
  preparedForRun_ = false;
}

void TCustomDADataSet::SQLChangedByObject() {
  // The prepared statement no longer matches the new text.
  Close();
  if (data_ && Prepared()) data_->GetCommand().Unprepare();
  preparedForRun_ = false;
}
