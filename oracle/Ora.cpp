/*
 * Implements the Oracle parameter, SQL object, session and data set components declared in Ora.h.
 * A TOraParam holds either one variant, an array of variants for PL/SQL tables and DML arrays, or
 * a shared value object for the object kinds. Before execution TOraSQL::WriteParams copies each
 * parameter into the command's description list, and after execution ReadParams copies values
 * back; both adjust CLOB line ends when the session's ConvertEOL option is on. Sessions register
 * in a process-wide list under a mutex, push their options onto each new connection and can list
 * compilation errors from User_Errors. TOraDataSet rethrows Oracle errors, swapping in that
 * listing for ORA-24344.
 */
#include "oracle/Ora.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "oracle/OraLob.h"
#include "oracle/OraObjects.h"
#include "oracle/OraText.h"
#include "platform/Strings.h"

// ---------------------------------------------------------------------------
// Parameter value objects
// ---------------------------------------------------------------------------

bool IsParamObjectType(TFieldType dataType) {
  // These are the kinds for which SetDataType frees and adopts value objects, and which
  // WriteParams and ReadParams pass as objects rather than variants.
  switch (dataType) {
    case ftBlob:
    case ftMemo:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftOraBlob:
    case ftOraClob:
    case ftxBFile:
    case ftxTimeStamp:
    case ftxIntervalYM:
    case ftxIntervalDS:
    case ftxTimeStampTZ:
    case ftxTimeStampLTZ:
    case ftxNumber:
    case ftxXML:
      return true;
    default:
      return false;
  }
}

// For an object kind not handled below, such as ftBlob or ftxTimeStamp, this returns null, and
// SetDataType passes that null to AdoptParamObject.
TSharedObject* CreateParamObject(TFieldType dataType) {
  switch (dataType) {
    case ftCursor:
      return new TOraCursor;
    // Object and collection values start without a type; the caller gives one.
    case ftADT:
      return new TOraObject;
    case ftArray:
      return new TOraArray;
    case ftDataSet:
      return new TOraNestTable;
    case ftOraBlob:
      return new TOraLob(dkOraBlob);
    case ftOraClob:
      return new TOraLob(dkOraClob);
    // ftReference (TOraRef) has no value object in this layer yet.
    default:
      // Blobs, files, time stamps, intervals, numbers and XML values have no
      // value object in this layer yet.
      return nullptr;
  }
}

// ---------------------------------------------------------------------------
// TOraParam
// ---------------------------------------------------------------------------

void TOraParam::SetDataType(TFieldType value) {
  // The order matters: the old object is freed while DataType() still reports the old kind, and
  // the new object is adopted only after the type changes. Setting the same type keeps the current
  // object.
  if (value == DataType()) return;
  if (IsParamObjectType(DataType())) FreeParamObject();
  TParam::SetDataType(value);
  if (IsParamObjectType(value)) AdoptParamObject(CreateParamObject(value));
}

// For ftBytes and ftVarBytes this returns 0, so WriteParams falls back to kMaxStringSize for them.
int TOraParam::Size() const {
  switch (DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftxFixedWideChar:
      return TParam::Size();
    default:
      return 0;
  }
}

// The table flag and length are copied only from another TOraParam; a plain TDAParam source leaves
// this parameter's own values in place.
void TOraParam::Assign(const TDAParam& source) {
  TDAParam::Assign(source);
  if (const auto* ora = dynamic_cast<const TOraParam*>(&source)) {
    table_ = ora->table_;
    tableLength_ = ora->tableLength_;
  }
}

// Only ftUnknown and the scalar string, number and date kinds pass; any other type raises with the
// caller's message.
void TOraParam::CheckTableType(const char* message) const {
  switch (DataType()) {
    case ftUnknown:
    case ftString:
    case ftInteger:
    case ftFloat:
    case ftDateTime:
    case ftFixedChar:
    case ftWideString:
    case ftxFixedWideChar:
      return;
    default:
      RaiseError(message);
  }
}

// Switching the flag off collapses an array value to its first element, or to null when the array
// is empty. Switching it on leaves the value as it is.
void TOraParam::SetTable(bool value) {
  if (value) CheckTableType("This type cannot consist in table");
  if (!value && value_.IsArray()) {
    TVariant first = value_.Items().empty() ? TVariant() : value_.Items().front();
    value_ = first;
  }
  table_ = value;
}

// Example: SetTableLength(3) on a scalar 5 gives [5, null, null]. SetTableLength(0) is clamped to
// 1 and collapses an array to its first element. The type check runs only for lengths above 1,
// before the clamp.
void TOraParam::SetTableLength(int value) {
  if (value > 1) CheckTableType("Type is not allowed in DML array");
  if (value < 1) value = 1;
  if (value > 1) {
    std::vector<TVariant> items;
    if (value_.IsArray())
      items = value_.Items();
    else
      items.push_back(value_);
    items.resize(static_cast<std::size_t>(value));
    value_ = TVariant::FromArray(std::move(items));
  } else if (value_.IsArray()) {
    TVariant first = value_.Items().empty() ? TVariant() : value_.Items().front();
    value_ = first;
  }
  tableLength_ = value;
}

// Indexes are 1-based. The value grows when the index passes the length, or when the length is
// above 1 but the value is still scalar. Example: length 1 with scalar 7, then Item(3) gives [7,
// null, null] with length 3 and returns the third slot. The returned reference is only valid until
// the next resize.
TVariant& TOraParam::Item(int index) {
  if (index < 1) throw ERangeError("Index of array is not range");
  if (index > tableLength_ || (tableLength_ > 1 && !value_.IsArray())) {
    int length = std::max(index, tableLength_);
    std::vector<TVariant> items;
    if (value_.IsArray())
      items = value_.Items();
    else
      items.push_back(value_);
    items.resize(static_cast<std::size_t>(std::max(length, 1)));
    value_ = TVariant::FromArray(std::move(items));
    tableLength_ = length;
  }
  if (!value_.IsArray()) return value_;
  return value_.Items()[static_cast<std::size_t>(index - 1)];
}

// The fixed and wide string kinds are kept; any other type becomes ftString first.
void TOraParam::SetItemAsString(int index, const std::string& value) {
  if (DataType() != ftFixedChar && DataType() != ftWideString && DataType() != ftxFixedWideChar)
    SetDataType(ftString);
  Item(index) = TVariant::FromString(value);
}

// Each typed setter forces the whole parameter to its type, so a parameter of an object kind loses
// its value object through SetDataType.
void TOraParam::SetItemAsInteger(int index, std::int32_t value) {
  SetDataType(ftInteger);
  Item(index) = TVariant::FromInt(value);
}

void TOraParam::SetItemAsFloat(int index, double value) {
  SetDataType(ftFloat);
  Item(index) = TVariant::FromFloat(value);
}

void TOraParam::SetItemAsDateTime(int index, TDateTime value) {
  SetDataType(ftDateTime);
  Item(index) = TVariant::FromDateTime(value);
}

void TOraParam::SetItemAsVariant(int index, const TVariant& value) {
  Item(index) = value;
}

// Reading never grows the value. An index past the stored items gives null, and a scalar value
// answers only index 1.
TVariant TOraParam::GetItemAsVariant(int index) const {
  if (index < 1) throw ERangeError("Index of array is not range");
  if (!value_.IsArray()) return index == 1 ? value_ : TVariant();
  if (static_cast<std::size_t>(index) > value_.Items().size()) return TVariant();
  return value_.Items()[static_cast<std::size_t>(index - 1)];
}

// A null element reads as 0 rather than failing the conversion.
std::int32_t TOraParam::GetItemAsInteger(int index) const {
  TVariant v = GetItemAsVariant(index);
  return v.IsNull() ? 0 : v.AsInteger();
}

// This goes through Item, so clearing an index past the length grows the table.
void TOraParam::ItemClear(int index) {
  Item(index) = TVariant();
}

// ---------------------------------------------------------------------------
// TOraSQL
// ---------------------------------------------------------------------------

TOraSQL::TOraSQL() {
  // The standalone object gets a command of its own. The ForDataSet constructor below creates
  // none.
  InitParams();
  SetOwnCommand(CreateICommand());
}

TOraSQL::TOraSQL(ForDataSet) {
  InitParams();
}

TOraSQL::~TOraSQL() = default;

TOraSession* TOraSQL::Session() const {
  return dynamic_cast<TOraSession*>(connection_);
}

void TOraSQL::SetSession(TOraSession* value) {
  SetConnection(value);
}

// The parameters are rebuilt from the command's descriptions. SetDataType must come before
// SetTable and SetTableLength, because CheckTableType checks the type that is already set.
void TOraSQL::CreateParams() {
  TOraParams& params = Params();
  params.BeginUpdate();
  params.Clear();
  const TParamDescs& descs = iCommand_->Params();
  for (int i = 0; i < descs.Count(); ++i) {
    const auto& desc = static_cast<const TOraParamDesc&>(descs[i]);
    auto& param = static_cast<TOraParam&>(params.Add());
    param.SetName(desc.GetName());
    param.SetDataType(GetFieldType(desc.GetDataType()));
    param.SetParamType(static_cast<TParamType>(desc.GetParamType()));
    param.SetSize(desc.GetSize());
    param.SetTable(desc.GetTable());
    param.SetTableLength(desc.GetLength());
  }
  params.EndUpdate();
}

// Descriptions are added to match the parameter count, and extra ones are cut at the end. With
// writeValue false only the name, type, direction, size and table shape are written.
void TOraSQL::WriteParams(bool writeValue) {
  TOraParams& params = Params();
  TParamDescs& descs = iCommand_->Params();
  TOraSession* session = Session();
  const bool convertEOL = session != nullptr && session->Options().ConvertEOL;
  for (int i = 0; i < params.Count(); ++i) {
    TOraParam& param = params[i];
    if (i >= descs.Count()) descs.Add(std::make_unique<TOraParamDesc>());
    auto& desc = static_cast<TOraParamDesc&>(descs[i]);
    desc.SetName(param.Name());
    const std::uint16_t dataType = GetDataType(param.DataType());
    if (desc.GetDataType() != dataType) desc.SetDataType(dataType);
    desc.SetParamType(static_cast<TParamDirection>(param.ParamType()));
    switch (param.DataType()) {
      case ftString:
      case ftBytes:
      case ftVarBytes:
      case ftFixedChar:
        // A size below 1 falls back to kMaxStringSize. Example: an ftWideString of size 10 gets a
        // description size of 20 bytes.
        desc.SetSize(param.Size() >= 1 ? param.Size() : kMaxStringSize);
        break;
      case ftWideString:
      case ftxFixedWideChar:
        // Size counts characters; the description holds two bytes for each.
        desc.SetSize((param.Size() >= 1 ? param.Size() : kMaxStringSize) * 2);
        break;
      default:
        break;
    }
    desc.SetTable(param.Table());
    desc.SetLength(param.TableLength());
    if (!writeValue) continue;
    if (IsParamObjectType(param.DataType())) {
      // Character LOBs travel with the server's line ends.
      if (convertEOL && param.DataType() == ftOraClob && param.ParamType() != ptOutput)
        if (TOraLob* lob = param.GetAsOraClob(); lob && !lob->IsNull())
          lob->SetValue(oratext::RemoveCR(lob->Value()));
      desc.SetObject(param.ParamObject());
      continue;
    }
    TVariant value = param.AsVariant();
    // ftDate values lose their time of day, so 45000.75 is sent as 45000.0. Array values are sent
    // untouched.
    if (param.DataType() == ftDate && !value.IsNull() && !value.IsArray())
      value = TVariant::FromDateTime(std::trunc(value.AsDateTime()));
    desc.SetConvertEOL(convertEOL);
    desc.SetValue(value);
  }
  // This drops descriptions left over from an earlier, longer parameter list.
  descs.Truncate(params.Count());
}

void TOraSQL::ReadParams() {
  TOraParams& params = Params();
  TParamDescs& descs = iCommand_->Params();
  TOraSession* session = Session();
  const bool convertEOL = session != nullptr && session->Options().ConvertEOL;
  // The loop stops at the shorter of the two lists. Object kinds keep their value object; only
  // non-input CLOBs get their CRs added back.
  for (int i = 0; i < params.Count() && i < descs.Count(); ++i) {
    TOraParam& param = params[i];
    if (IsParamObjectType(param.DataType())) {
      if (convertEOL && param.DataType() == ftOraClob && param.ParamType() != ptInput)
        if (TOraLob* lob = param.GetAsOraClob(); lob && !lob->IsNull())
          lob->SetValue(oratext::AddCR(lob->Value()));
      continue;
    }
    auto& desc = static_cast<TOraParamDesc&>(descs[i]);
    desc.SetConvertEOL(convertEOL);
    param.SetAsVariant(desc.GetValue());
  }
}

void TOraSQL::SetArrayLength(int value) {
  // Every parameter goes through SetTableLength, so a length above 1 raises if any parameter has a
  // type not allowed in a DML array.
  for (int i = 0; i < Params().Count(); ++i) Params()[i].SetTableLength(value);
}

// ---------------------------------------------------------------------------
// TOraSession
// ---------------------------------------------------------------------------

namespace {

// Function-local statics give one mutex and one session list per process, built on first use.
std::mutex& SessionsLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TOraSession*>& Sessions() {
  static std::vector<TOraSession*> sessions;
  return sessions;
}

// Words of a statement, upper-cased, without blanks and comments; a quoted name
// loses its quotes, "." is a word of its own.
std::vector<std::string> StatementWords(const std::string& s, std::size_t limit) {
  // Tokenizing stops after limit words. Example: "create or replace package body s.pk" gives
  // CREATE OR REPLACE PACKAGE BODY S . PK. An unclosed quote or comment runs to the end of the
  // text.
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && words.size() < limit) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Every byte up to the space, control characters included, separates words; this also skips
    // the newline that ends a "--" comment.
    if (c <= ' ') {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      std::size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      if (end == std::string::npos) end = n;
      words.push_back(UpperCase(s.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else if (std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80) {
      std::size_t j = i;
      while (j < n) {
        unsigned char d = static_cast<unsigned char>(s[j]);
        if (!(std::isalnum(d) || d == '_' || d == '$' || d == '#' || d >= 0x80)) break;
        ++j;
      }
      words.push_back(UpperCase(s.substr(i, j - i)));
      i = j;
    } else {
      // Any other character becomes a one-character word, such as "." or "(".
      words.emplace_back(1, static_cast<char>(c));
      ++i;
    }
  }
  return words;
}

}  // namespace

// A new session takes its home name and Net flag from the first registered session. Registration
// happens under the list lock.
TOraSession::TOraSession() {
  std::lock_guard lock(SessionsLock());
  auto& sessions = Sessions();
  if (!sessions.empty()) {
    homeName_ = sessions.front()->homeName_;
    options_.Net = sessions.front()->options_.Net;
  }
  sessions.push_back(this);
}

// The session disconnects and drops its internal SQL before leaving the list; if it was first, the
// next session becomes DefaultSession.
TOraSession::~TOraSession() {
  DestroyConnection();
  internalSQL_.reset();
  std::lock_guard lock(SessionsLock());
  auto& sessions = Sessions();
  sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
}

TOraSession* TOraSession::DefaultSession() {
  std::lock_guard lock(SessionsLock());
  return Sessions().empty() ? nullptr : Sessions().front();
}

// The value is stored for later connections and also pushed to a live one.
void TOraSession::SetThreadSafety(bool value) {
  threadSafety_ = value;
  if (GetICon()) GetICon()->SetProp(prThreadSafety, TVariant::FromBool(value));
}

void TOraSession::SetConnectMode(TConnectMode value) {
  connectMode_ = value;
  if (GetICon()) GetICon()->SetProp(prConnectMode, TVariant::FromInt(value));
}

// Example: user u, password p and server db give "u/p@db"; an empty password or server drops its
// separator.
std::string TOraSession::ConnectString() const {
  std::string text = Username();
  if (!Password().empty()) text += "/" + Password();
  if (!Server().empty()) text += "@" + Server();
  return text;
}

// Examples: "u/p@host/svc" gives user u, password p, server host/svc; "u@db" gives user u, server
// db; "u" gives user u only. The same string returns early without disconnecting.
void TOraSession::SetConnectString(const std::string& value) {
  if (value == ConnectString()) return;
  Disconnect();
  const std::size_t at = value.find('@');
  std::size_t slash = value.find('/');
  // A slash after the at sign belongs to the server (an Easy Connect service).
  if (at != std::string::npos && slash != std::string::npos && slash > at)
    slash = std::string::npos;
  std::string user = slash != std::string::npos ? value.substr(0, slash) : std::string();
  std::string password;
  std::string server;
  if (at == std::string::npos) {
    if (slash != std::string::npos)
      password = value.substr(slash + 1);
    else
      user = value;
  } else {
    if (slash != std::string::npos)
      password = value.substr(slash + 1, at - slash - 1);
    else
      user = value.substr(0, at);
    server = value.substr(at + 1);
  }
  SetUsername(user);
  SetPassword(password);
  SetServer(server);
}

void TOraSession::SetHome(oci::TOracleHome value) {
  home_ = value;
}

// Outside Net mode this also frees the loaded OCI library whenever the global home name differs,
// and points the global at this session's home, which affects every session in the process.
void TOraSession::SetHomeName(const std::string& value) {
  if (value != homeName_) {
    Disconnect();
    homeName_ = value;
  }
  if (!options_.Net && oci::OracleHomeName != homeName_) {
    oci::FreeOCI();
    oci::OracleHomeName = homeName_;
  }
}

// A service context is returned only for the OCI80 call style; otherwise the result is null.
OCISvcCtx* TOraSession::GetOCISvcCtx() const {
  TOCIConnection* icon = OCIConnection();
  if (icon == nullptr || icon->GetOCICallStyle() != oci::TOCICallStyle::OCI80) return nullptr;
  return icon->GetSvcCtx();
}

// The style is taken from the connection first, then the session's own setting, then the global
// default.
oci::TOCICallStyle TOraSession::GetOCICallStyle() const {
  TOCIConnection* icon = OCIConnection();
  if (icon && icon->GetOCICallStyle() != oci::TOCICallStyle::None) return icon->GetOCICallStyle();
  return callStyle_ != oci::TOCICallStyle::None ? callStyle_ : oci::OCICallStyle;
}

void TOraSession::SetOCICallStyle(oci::TOCICallStyle value) {
  if (value == callStyle_) return;
  Disconnect();
  callStyle_ = value;
}

// The result is 0, or empty for the text form, unless a connection exists and is connected.
std::uint16_t TOraSession::GetOracleVersion() const {
  TOCIConnection* icon = OCIConnection();
  return icon && icon->GetConnected() ? icon->GetOracleVersion() : 0;
}

std::string TOraSession::GetOracleVersionSt() const {
  TOCIConnection* icon = OCIConnection();
  return icon && icon->GetConnected() ? icon->GetOracleVersionSt() : std::string();
}

int TOraSession::GetLastError() const {
  TOCIConnection* icon = OCIConnection();
  return icon ? icon->GetLastError() : 0;
}

// Only these error codes are reported as fatal; any other code is not.
bool TOraSession::IsFatalError(const EDAError& e) const {
  switch (e.ErrorCode()) {
    case 28:
    case 1012:
    case 3113:
    case 3114:
    case 12203:
    case 12571:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TCRConnection> TOraSession::CreateICon() {
  return std::make_unique<TOCIConnection>();
}

// The base install runs first; then the session's stored settings are pushed, so values changed
// while disconnected reach the new connection.
void TOraSession::InstallICon(TCRConnection& icon) {
  TCustomDAConnection::InstallICon(icon);
  icon.SetProp(prConvertEOL, TVariant::FromBool(options_.ConvertEOL));
  icon.SetProp(prConnectMode, TVariant::FromInt(connectMode_));
  icon.SetProp(prThreadSafety, TVariant::FromBool(threadSafety_));
  icon.SetProp(prInternalName, TVariant::FromString(""));
  static_cast<TOCIConnection&>(icon).SetOCICallStyle(callStyle_);
  icon.SetProp(prCharLength, TVariant::FromInt(options_.CharLength));
  icon.SetProp(prCharset, TVariant::FromString(options_.Charset));
  icon.SetProp(prUseUnicode, TVariant::FromBool(options_.UseUnicode));
  icon.SetProp(prDateFormat, TVariant::FromString(options_.DateFormat));
  icon.SetProp(prDateLanguage, TVariant::FromString(options_.DateLanguage));
  icon.SetProp(prEnableIntegers, TVariant::FromBool(options_.EnableIntegers));
  icon.SetProp(prEnableNumbers, TVariant::FromBool(options_.EnableNumbers));
}

// Calling SetHomeName with the current name does not disconnect, but it resyncs the global OCI
// home before the base connect.
void TOraSession::DoConnect() {
  if (!options_.Net) SetHomeName(homeName_);
  TCustomDAConnection::DoConnect();
  if (OnConnectChange) OnConnectChange(*this, true);
}

// On failure the handler hears false only if the connection actually ended, and the exception is
// rethrown.
void TOraSession::DoDisconnect() {
  try {
    TCustomDAConnection::DoDisconnect();
  } catch (...) {
    if (!Connected() && OnConnectChange) OnConnectChange(*this, false);
    throw;
  }
  if (OnConnectChange) OnConnectChange(*this, false);
}

// The internal SQL object is created on first use with a command of its own and bound to this
// session.
TOraSQL& TOraSession::InternalSQL() {
  if (!internalSQL_) {
    internalSQL_ = std::make_unique<TOraSQL>();
    internalSQL_->SetConnection(this);
  }
  return *internalSQL_;
}

// With start true the block passes true to local_transaction_id. The output parameter is a string
// of size 100.
std::string TOraSession::QueryTransactionId(bool start) {
  TOraSQL& sql = InternalSQL();
  sql.SQL().SetText(start
                        ? "begin  :result := sys.dbms_transaction.local_transaction_id(true); end;"
                        : "begin  :result := sys.dbms_transaction.local_transaction_id; end;");
  TOraParam& result = sql.Params().ParamByName("result");
  result.SetDataType(ftString);
  result.SetParamType(ptOutput);
  result.SetSize(100);
  sql.Execute();
  return result.AsString();
}

// Example: "CREATE OR REPLACE PACKAGE BODY s.pk IS" gives kind "PACKAGE BODY" and name "PK", the
// schema dropped. Eight words just cover that longest form. Non-CREATE statements and other kinds
// return an empty string.
std::string TOraSession::GetCompilationError(const std::string& sql) {
  std::vector<std::string> words = StatementWords(sql, 8);
  std::size_t i = 0;
  auto word = [&](std::size_t k) { return k < words.size() ? words[k] : std::string(); };
  if (word(i) != "CREATE") return {};
  ++i;
  if (word(i) == "OR" && word(i + 1) == "REPLACE") i += 2;
  std::string kind = word(i++);
  if (kind != "FUNCTION" && kind != "PACKAGE" && kind != "PROCEDURE" && kind != "TRIGGER" &&
      kind != "TYPE")
    return {};
  if (kind == "PACKAGE" && word(i) == "BODY") {
    kind += " BODY";
    ++i;
  }
  std::string name = word(i++);
  if (word(i) == ".") name = word(i + 1);
  if (name.empty()) return {};

  // The listing is read from User_Errors on the session itself.
  TOraQuery query;
  query.SetSession(this);
  query.SQL().SetText(
      "select Line, Position, Text from User_Errors where Name = :Name and Type = :Type "
      "order by Sequence");
  query.ParamByName("Name").SetAsString(name);
  query.ParamByName("Type").SetAsString(kind);
  query.Open();
  std::string result;
  for (; !query.Eof(); query.Next()) {
    std::string head = query.Fields(0).AsString() + "/" + query.Fields(1).AsString();
    if (head.size() < 8) head.append(8 - head.size(), ' ');
    result += head;
    const std::string text = query.Fields(2).AsString();
    bool first = true;
    std::size_t start = 0;
    // The check start <= size lets an empty final piece be tested. Blank lines are skipped, and
    // the loop breaks after the piece with no newline.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line =
          text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::size_t lead = line.find_first_not_of(' ');
      line = lead == std::string::npos ? std::string() : line.substr(lead);
      if (!line.empty()) {
        if (!first) result.append(10, ' ');
        result += line + '\r';
        first = false;
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  query.Close();
  return result.empty() ? "No errors" : result;
}

// ---------------------------------------------------------------------------
// TOraDataSet
// ---------------------------------------------------------------------------

TOraDataSet::TOraDataSet() {
  CreateComponents();
}

// Exceptions derived from std::exception raised by Close are swallowed here; any others still
// propagate.
TOraDataSet::~TOraDataSet() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

TOraSession* TOraDataSet::Session() const {
  return dynamic_cast<TOraSession*>(Connection());
}

std::unique_ptr<TCRRecordSet> TOraDataSet::CreateRecordSet() {
  return std::make_unique<TOCIRecordSet>();
}

std::unique_ptr<TCustomDASQL> TOraDataSet::CreateSQLObject() {
  // The data set's SQL object is built without a command of its own.
  return std::unique_ptr<TCustomDASQL>(new TOraSQL(TOraSQL::ForDataSet{}));
}

bool TOraDataSet::IsQuery() const {
  return Command().RowsReturn();
}

// With KeepPrepared the statement is prepared before its first run. ORA-24344 is rethrown with the
// compilation listing, or with the original message when the listing is empty. Every other
// EOraError is rethrown as a fresh EOraError with the same code and message.
void TOraDataSet::InternalExecute() {
  if (Options().KeepPrepared && !Prepared()) Prepare();
  try {
    TCustomDADataSet::InternalExecute();
  } catch (const EOraError& e) {
    if (e.ErrorCode() == 24344 && Session() != nullptr) {
      const int code = e.ErrorCode();
      std::string listing = Session()->GetCompilationError(SQLObject().FinalSQL());
      throw EOraError(code, listing.empty() ? e.Message() : listing);
    }
    throw EOraError(e.ErrorCode(), e.Message());
  }
}

// The data set's options are copied onto the record set before the base open, so they are in place
// while it runs.
void TOraDataSet::InternalOpen() {
  auto& records = static_cast<TOCIRecordSet&>(Data());
  records.LongStrings = Options().LongStrings;
  records.FlatBuffers = Options().FlatBuffers;
  records.FieldsAsString = Options().FieldsAsString;
  records.RawAsString = Options().RawAsString;
  records.TrimFixedChar = Options().TrimFixedChar;
  try {
    TCustomDADataSet::InternalOpen();
  } catch (const EOraError& e) {
    throw EOraError(e.ErrorCode(), e.Message());
  }
}
