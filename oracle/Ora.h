// The Oracle components: the session (logon, options, transactions, fatal errors,
// compilation error listings), parameters and their collection, the SQL object,
// and the data sets that run statements and queries (TOraDataSet,
// TCustomOraQuery, TOraQuery).
//
// Threads: a session and its data sets are used from one thread at a time; the
// OCI calls of one session are serialised by its connection mutex when
// ThreadSafety is on (the default). The list of sessions is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataaccess/DBAccess.h"
#include "oracle/OraCall.h"
#include "oracle/OraClasses.h"
#include "oracle/OraError.h"

class TOraSession;
class TOraDataSet;
class TOraObject;
class TOraArray;
class TOraNestTable;
class TOraLob;

// Options of a session.
struct TOraSessionOptions {
  int CharLength = 1;
  std::string Charset;
  bool UseUnicode = false;
  bool ConvertEOL = false;
  std::string DateFormat;
  std::string DateLanguage;
  bool EnableIntegers = true;
  bool EnableNumbers = false;
  bool NeverConnect = false;
  bool UseOCI7 = false;
  bool Net = false;
};

// True for the field types whose value lives in a value object.
bool IsParamObjectType(TFieldType dataType);
// A fresh value object for an object kind (null for kinds that have none).
TSharedObject* CreateParamObject(TFieldType dataType);

// A parameter of an Oracle statement.
class TOraParam : public TDAParam {
 public:
  explicit TOraParam(TParams* collection = nullptr) : TDAParam(collection) {}

  // A change of type replaces the value object of the object kinds.
  void SetDataType(TFieldType value) override;
  // 0 except for the string kinds.
  int Size() const override;

  void Assign(const TDAParam& source) override;

  // Value objects of the object kinds (defined with the object types). A getter first gives
  // a parameter of unknown type its kind and returns null for a parameter of another kind.
  TOraArray* GetAsArray();
  void SetAsArray(TOraArray* value);
  // Accepts every kind whose value is an object or a collection.
  TOraObject* GetAsObject();
  void SetAsObject(TOraObject* value);
  TOraNestTable* GetAsTable();
  // The LOB value object of a ftOraClob / ftOraBlob parameter (OraLob.cpp).
  TOraLob* GetAsOraClob();
  TOraLob* GetAsOraBlob();

  // PL/SQL index-by table parameter.
  bool Table() const { return table_; }
  void SetTable(bool value);
  int TableLength() const { return tableLength_; }
  void SetTableLength(int value);

  // Elements of a table parameter (from 1; an index above TableLength grows it).
  void SetItemAsString(int index, const std::string& value);
  void SetItemAsInteger(int index, std::int32_t value);
  void SetItemAsFloat(int index, double value);
  void SetItemAsDateTime(int index, TDateTime value);
  void SetItemAsVariant(int index, const TVariant& value);
  TVariant GetItemAsVariant(int index) const;
  std::string GetItemAsString(int index) const { return GetItemAsVariant(index).AsString(); }
  std::int32_t GetItemAsInteger(int index) const;
  double GetItemAsFloat(int index) const { return GetItemAsVariant(index).AsFloat(); }
  TDateTime GetItemAsDateTime(int index) const { return GetItemAsVariant(index).AsDateTime(); }
  void ItemClear(int index);
  bool GetItemIsNull(int index) const { return GetItemAsVariant(index).IsNull(); }

 private:
  void CheckTableType(const char* message) const;
  TVariant& Item(int index);

  bool table_ = false;
  int tableLength_ = 1;
};

class TOraParams : public TDAParams {
 public:
  explicit TOraParams(TDataSet* owner = nullptr) : TDAParams(owner) {}
  TOraParam& Items(int index) const { return static_cast<TOraParam&>(TParams::Items(index)); }
  TOraParam& operator[](int index) const { return Items(index); }
  TOraParam* FindParam(const std::string& name) const {
    return static_cast<TOraParam*>(TParams::FindParam(name));
  }
  TOraParam& ParamByName(const std::string& name) const {
    return static_cast<TOraParam&>(TParams::ParamByName(name));
  }

 protected:
  std::unique_ptr<TParam> CreateParam() override { return std::make_unique<TOraParam>(this); }
};

// The SQL object of the Oracle components.
class TOraSQL : public TCustomDASQL {
 public:
  // A standalone SQL object with a command of its own.
  TOraSQL();
  ~TOraSQL() override;

  TOraParams& Params() { return static_cast<TOraParams&>(*params_); }
  TOraSession* Session() const;
  void SetSession(TOraSession* value);
  TOCICommand& Command() const { return static_cast<TOCICommand&>(*iCommand_); }

  void CreateParams() override;
  void WriteParams(bool writeValue = true) override;
  void ReadParams() override;
  // Array execution of a plain statement: every parameter becomes a table of n.
  void SetArrayLength(int value);

 protected:
  friend class TOraDataSet;
  // Used by a data set: works on the record set's command.
  struct ForDataSet {};
  explicit TOraSQL(ForDataSet);
  std::unique_ptr<TDAParams> CreateParamsObject() override {
    return std::make_unique<TOraParams>();
  }
  std::unique_ptr<TCRCommand> CreateICommand() override { return std::make_unique<TOCICommand>(); }
};

// The session component.
class TOraSession : public TCustomDAConnection {
 public:
  TOraSession();
  ~TOraSession() override;

  TOraSessionOptions& Options() { return options_; }
  bool ThreadSafety() const { return threadSafety_; }
  void SetThreadSafety(bool value);
  TConnectMode ConnectMode() const { return connectMode_; }
  void SetConnectMode(TConnectMode value);

  // user/password@server
  std::string ConnectString() const;
  void SetConnectString(const std::string& value);

  // The Oracle home: on this platform a home name is the folder of an Oracle home
  // (or Instant Client); empty uses ORACLE_HOME.
  oci::TOracleHome Home() const { return home_; }
  void SetHome(oci::TOracleHome value);
  const std::string& HomeName() const { return homeName_; }
  void SetHomeName(const std::string& value);

  OCISvcCtx* GetOCISvcCtx() const;
  oci::TOCICallStyle GetOCICallStyle() const;
  void SetOCICallStyle(oci::TOCICallStyle value);
  std::uint16_t GetOracleVersion() const;
  std::string GetOracleVersionSt() const;
  int GetLastError() const;
  TOCIConnection* OCIConnection() const { return static_cast<TOCIConnection*>(GetICon()); }

  bool IsFatalError(const EDAError& e) const override;

  // The compilation errors of the object a CREATE statement made, or "No errors".
  std::string GetCompilationError(const std::string& sql);

  // Called after connect (true) and after disconnect (false).
  std::function<void(TOraSession& sender, bool connected)> OnConnectChange;

  // The first session created, or null.
  static TOraSession* DefaultSession();

 protected:
  std::unique_ptr<TCRConnection> CreateICon() override;
  void InstallICon(TCRConnection& icon) override;
  void DoConnect() override;
  void DoDisconnect() override;
  std::string QueryTransactionId(bool start) override;

 private:
  TOraSQL& InternalSQL();

  TOraSessionOptions options_;
  bool threadSafety_ = true;
  TConnectMode connectMode_ = cmNormal;
  oci::TOracleHome home_ = oci::ohDefault;
  std::string homeName_;
  oci::TOCICallStyle callStyle_ = oci::TOCICallStyle::None;
  std::unique_ptr<TOraSQL> internalSQL_;
};

// Data set over an Oracle statement.
class TOraDataSet : public TCustomDADataSet {
 public:
  TOraDataSet();
  ~TOraDataSet() override;

  TOraSession* Session() const;
  void SetSession(TOraSession* value) { SetConnection(value); }
  TOraParams& Params() { return static_cast<TOraParams&>(TCustomDADataSet::Params()); }
  TOraParam& ParamByName(const std::string& name) { return Params().ParamByName(name); }
  TOraParam* FindParam(const std::string& name) { return Params().FindParam(name); }
  TOraSQL& SQLObject() const { return static_cast<TOraSQL&>(TCustomDADataSet::SQLObject()); }
  TOCICommand& Command() const { return static_cast<TOCIRecordSet&>(Data()).Command(); }
  // The statement kind (valid once prepared or executed).
  std::uint16_t SQLType() const { return Command().SQLType(); }

  // The call block of a stored procedure (defined with the stored procedure
  // component).
  void CreateProcCall(const std::string& name, int overload);
  void InternalCreateProcCall(const std::string& name, int overload, bool describe);

 protected:
  std::unique_ptr<TCRRecordSet> CreateRecordSet() override;
  std::unique_ptr<TCustomDASQL> CreateSQLObject() override;
  bool IsQuery() const override;
  void InternalExecute() override;
  void InternalOpen() override;
};

class TCustomOraQuery : public TOraDataSet {
 public:
  // Runs the SQL text.
  void ExecSQL() { Execute(); }
};

// The query component.
class TOraQuery : public TCustomOraQuery {};
