/*
 * Handles the main window's buttons over one session, one query and one stored procedure. The
 * constructor links the query to the session with auto-commit off and leaves only file choice,
 * help and about enabled. The usual order is to choose a file (which sets TableName), read its
 * structure (which opens the DBF and fills the field lists), connect, and then create or drop the
 * table. Most handlers set lastResult_ to Failed first and to Done only at their end, so an early
 * return reports failure. fileOpen_ records whether the DBF is open, so that a refusal or the
 * destructor closes it.
 */
#include "loader/Main.h"

#include <cstdio>
#include <memory>

#include "dbf/Dbf.h"
#include "loader/Aboutfrm.h"
#include "loader/DbfFileInfo.h"
#include "loader/FieldValues.h"
#include "loader/Helpfrm.h"
#include "loader/MessageText.h"
#include "loader/Settings.h"
#include "loader/Structure.h"
#include "loader/StructureScan.h"
#include "oracle/Ora.h"
#include "oracle/OraCall.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/Strings.h"

namespace {

const std::string kFieldLimitMessage(kFieldLimitText);
constexpr std::string_view kNotConnected = " - NOT CONNECTED";

// The caption without the marks that failed connects appended.
std::string WithoutNotConnected(std::string caption) {
  // The search restarts after each erase, so any number of marks from repeated failed connects are
  // removed.
  for (std::size_t at; (at = caption.find(kNotConnected)) != std::string::npos;) {
    caption.erase(at, kNotConnected.size());
  }
  return caption;
}

TStringList ListStructure() {
  TStringList listing;
  dbf_list_structure(listing);
  return listing;
}

}  // namespace

TMF::TMF(IMainView& view, TMFOptions options)
    : OraSession1(std::make_unique<TOraSession>()),
      SmartQuery1(std::make_unique<TOraQuery>()),
      OraSP1(NewStoredProc()),
      view_(view),
      options_(std::move(options)) {
  // An empty IniPath option falls back to the default path. Every later read and write of the
  // connect string uses iniPath_.
  iniPath_ = options_.IniPath.empty() ? DefaultIniPath() : options_.IniPath;
  OraSession1->SetConnectPrompt(false);
  SmartQuery1->SetConnection(OraSession1.get());
  SmartQuery1->SetAutoCommit(false);
  ConnectStoredProc();

  view_.SetCaption(kCaption);
  for (TButton b :
       {TButton::Button1, TButton::Button2, TButton::Button3, TButton::Button4, TButton::Button7}) {
    view_.SetEnabled(b, false);
  }
  for (TButton b : {TButton::SpeedButton1, TButton::Button5, TButton::Button8}) {
    view_.SetEnabled(b, true);
  }
}

TMF::~TMF() {
  // The procedure and the query go before the session they use.
  OraSP1.reset();
  SmartQuery1.reset();
  OraSession1.reset();
  // The DBF is closed only when a structure read left it open.
  if (fileOpen_) dbf_close();
}

bool TMF::Run(void (TMF::*handler)()) {
  return Run([this, handler] { (this->*handler)(); });
}

// A handler that throws gets Failed, whatever it set before. EAbort is caught first, so an abort
// shows nothing.
bool TMF::Run(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const EAbort&) {
    lastResult_ = TStepResult::Failed;
  } catch (const Exception& e) {
    lastResult_ = TStepResult::Failed;
    view_.ShowException(MessageText(e.Message()));
  } catch (const std::exception& e) {
    lastResult_ = TStepResult::Failed;
    view_.ShowException(MessageText(e.what()));
  }
  return false;
}

bool TMF::Connected() const {
  return OraSession1->Connected();
}

// ---------------------------------------------------------------- start-up, file, INI

void TMF::FormCreate() {
  lastResult_ = TStepResult::Done;
  // The date format and decimal separator here match the NLS settings that Connect sets on the
  // server session.
  TFormatSettings& fs = FormatSettings();
  fs.DateSeparator = '.';
  fs.ShortDateFormat = "dd.mm.yyyy";
  view_.SetStatusText("Нет подключения к базе данных!");
  view_.SetText(TEdit::Edit1, ReadConnectString(iniPath_));
  // Connect becomes usable at start only when the INI file already holds a connect string.
  if (!view_.Text(TEdit::Edit1).empty()) view_.SetEnabled(TButton::Button2, true);
  fs.DecimalSeparator = '.';
}

void TMF::SpeedButton1Click() {
  lastResult_ = TStepResult::Done;
  std::optional<std::string> path = view_.OpenFile();
  if (!path) return;
  view_.SetText(TEdit::Edit2, *path);
  // A new file needs a new structure read, so create and load are disabled until then.
  TableName = TableNameFromPath(*path);
  view_.SetEnabled(TButton::Button1, true);
  view_.SetEnabled(TButton::Button3, false);
  view_.SetEnabled(TButton::Button7, false);
}

void TMF::Edit1Exit() {
  lastResult_ = TStepResult::Done;
  WriteConnectString(iniPath_, view_.Text(TEdit::Edit1));
  view_.SetEnabled(TButton::Button2, true);
}

void TMF::Button5Click() {
  THelpF form;
  view_.ShowModal(form);
}

void TMF::Button8Click() {
  TAboutF form;
  view_.ShowModal(form);
}

// ---------------------------------------------------------------- structure

void TMF::Button1Click() {
  lastResult_ = TStepResult::Failed;
  // Any nonzero result leaves the file closed and the step Failed.
  const int opened = dbf_open(view_.Text(TEdit::Edit2));
  if (opened != 0) {
    // A failed open leaves nothing held, whether the file could not be read (-2) or
    // memory ran out (-1); neither may lead to a load from a half-read table.
    fileOpen_ = false;
    view_.MessageBox(OpenFailedMessage());
    return;
  }
  fileOpen_ = true;

  // Radio index 0 selects CP866 and any other index CP1251, which is the same choice
  // CompleteStructure receives as an index.
  const TCodePage codePage = view_.RadioIndex() == 0 ? TCodePage::Cp866 : TCodePage::Cp1251;
  const TStructureResult result = MapStructure(ListStructure(), dbf_record_count(), *this);
  for (const std::string& line : StructureMemoLines(*this, result, codePage)) {
    view_.AppendMemo(line);
  }
  // Names stored as CP866 or CP1251 bytes become UTF-8 column names the server takes; the
  // values decide the size of number and memo columns.
  for (const std::string& line : CompleteStructure(*this, RawFieldNames, view_.RadioIndex())) {
    view_.AppendMemo(line);
  }
  // Deleted records and a file cut short are told here, so the load's figures are expected.
  if (std::optional<TDbfFileInfo> info = ReadDbfFileInfo(view_.Text(TEdit::Edit2))) {
    if (info->Deleted > 0) view_.AppendMemo(DeletedRecordsLine(*info));
    if (info->Short()) view_.AppendMemo(ShortFileLine(*info));
  }
  view_.SetText(TEdit::Edit3, result.Edit3);
  view_.SetText(TEdit::Edit4, result.Edit4);

  // When there are too many fields, the file is closed and the structure button stays enabled for
  // another file.
  if (FieldNames.Count() <= kMaxFields) {
    view_.SetEnabled(TButton::Button1, false);
    lastResult_ = TStepResult::Done;
  } else {
    view_.MessageBox(kFieldLimitMessage);
    dbf_close();
    fileOpen_ = false;
  }
}

std::vector<TLoadField> TMF::LoadFields() const {
  std::vector<TLoadField> fields;
  // The loop is bounded by both lists, so a structure line without a name, or a name without a
  // line, is left out.
  for (int i = 0; i < StructureLines.Count() && i < FieldNames.Count(); ++i) {
    TLoadField f;
    f.Index = i;
    f.Name = FieldNames[i];
    f.TypeWord = FieldTypes[i];
    f.Length = FieldLengths[i];
    f.Decimals = FieldDecimals[i];
    // The letter is the character at index 26 of the structure line, or a blank when the line is
    // shorter than 27 characters.
    f.Letter = StructureLines[i].size() >= 27 ? StructureLines[i][26] : ' ';
    fields.push_back(std::move(f));
  }
  return fields;
}

void TMF::RefuseFieldLimit() {
  view_.MessageBox(kFieldLimitMessage);
  dbf_close();
  fileOpen_ = false;
}

bool TMF::RefuseNames(bool withFields) {
  // With fields, the whole field list is checked together with the name; otherwise only the table
  // name is checked. An empty message means accepted.
  const std::string message =
      withFields ? CheckStructure(TableName, LoadFields()) : CheckTableName(TableName);
  if (message.empty()) return false;
  view_.MessageBox(message);
  return true;
}

// ---------------------------------------------------------------- connect

void TMF::PrepareOci() {
  // A library is chosen only once: not when OCI is already loaded, and not when a name is already
  // set.
  if (oci::LoadedOCI() || !oci::OCIDLL.empty()) return;
  oci::OCIDLL = ChooseOciLibrary();
}

void TMF::ReportOciLibrary() {
  // The library line appears at most once per window, and only after a library has loaded.
  if (libraryReported_ || !oci::LoadedOCI()) return;
  libraryReported_ = true;
  view_.ReportLibrary("Библиотека OCI: " + oci::OCIDLL + ", версия " + oci::OCIVersionSt);
}

void TMF::Button2Click() {
  lastResult_ = TStepResult::Failed;
  const std::string s = view_.Text(TEdit::Edit1);
  if (s.empty()) {
    view_.MessageBox("Введите параметры подключения");
    return;
  }
  // The session is disconnected before its credentials change. Positions are 1-based: for
  // "scott/tiger@db", slash is 6 and at is 12, giving the user "scott", the password
  // Substring(7,5) = "tiger" and the server Substring(13,2) = "db".
  OraSession1->SetConnected(false);
  const int length = static_cast<int>(s.size());
  const int slash = Pos('/', s);
  const int at = Pos('@', s);
  OraSession1->SetUsername(Substring(s, 1, slash - 1));
  OraSession1->SetPassword(Substring(s, slash + 1, at - slash - 1));
  OraSession1->SetServer(Substring(s, at + 1, length - at));
  try {
    PrepareOci();
    OraSession1->SetConnected(true);
    ReportOciLibrary();
    view_.SetStatusText("Приложение подключено к БД!");
    ExecStatement("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'");
    // Create and load also need a chosen file, so a connect without one leaves them disabled.
    if (!TableName.empty()) {
      view_.SetEnabled(TButton::Button3, true);
      view_.SetEnabled(TButton::Button7, true);
    }
    // The decimal character is '.' and the group separator a blank, matching the decimal point the
    // client format uses.
    ExecStatement("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '. '");
    // The mark of earlier failed connects goes once a connect succeeds.
    view_.SetCaption(WithoutNotConnected(view_.Caption()));
  } catch (const std::exception& e) {
    ReportOciLibrary();
    // The reason goes to the log, so the operator learns why there is no connection.
    const auto* ex = dynamic_cast<const Exception*>(&e);
    view_.AppendMemo(MessageText(ex != nullptr ? ex->Message() : std::string(e.what())));
    view_.SetCaption(view_.Caption() + std::string(kNotConnected));
    view_.MessageBox("Нет соединения с базой данных!");
    return;
  }
  // The connect string is saved only after the connect and both session settings have succeeded.
  if (options_.SaveConnectString) WriteConnectString(iniPath_, s);
  lastResult_ = TStepResult::Done;
}

// ---------------------------------------------------------------- table

void TMF::ExecStatement(const std::string& text) {
  auto& sql = SmartQuery1->SQL();
  sql.Clear();
  sql.Add(text);
  SmartQuery1->ExecSQL();
}

std::int32_t TMF::TableCount() {
  auto& sql = SmartQuery1->SQL();
  sql.Clear();
  sql.Add(ExistenceQuery(TableName));
  SmartQuery1->Open();
  // The existence query returns its count in the ISTABLE column.
  return SmartQuery1->FieldByName("ISTABLE").AsInteger();
}

void TMF::Button3Click() {
  lastResult_ = TStepResult::Failed;
  // The limit is checked again because this handler can run without a successful structure read.
  if (FieldNames.Count() > kMaxFields) {
    RefuseFieldLimit();
    return;
  }
  if (RefuseNames(true)) return;
  // With an existing table, create is replaced by drop as the next offered step.
  if (TableCount() > 0) {
    view_.MessageBox("Такая таблица уже есть в БД!");
    view_.SetEnabled(TButton::Button3, false);
    view_.SetEnabled(TButton::Button4, true);
    return;
  }
  const std::string statement = CreateTableStatement(TableName, LoadFields());
  auto& sql = SmartQuery1->SQL();
  sql.Clear();
  sql.Add(statement);
  // The statement is written before it runs, so it stays on disk even when the server rejects it.
  // A file that cannot be opened is skipped without a message.
  if (std::FILE* f = std::fopen(options_.CreateStatementFile.c_str(), "w+")) {
    std::fputs(statement.c_str(), f);
    std::fclose(f);
  }
  try {
    SmartQuery1->ExecSQL();
    view_.MessageBox("Таблица создана");
    lastResult_ = TStepResult::Done;
  } catch (const EDatabaseError& e) {
    view_.MessageBox(MessageText(e.Message()));
  }
  view_.SetEnabled(TButton::Button3, false);
}

void TMF::Button4Click() {
  lastResult_ = TStepResult::Failed;
  if (RefuseNames(false)) return;
  if (TableCount() == 0) {
    view_.MessageBox("Такой таблицы нет в БД!");
    return;
  }
  // Dropping takes every row with it: the operator confirms, knowing how many.
  auto& sql = SmartQuery1->SQL();
  sql.Clear();
  sql.Add(RowCountQuery(TableName));
  SmartQuery1->Open();
  const std::string rows = SmartQuery1->FieldByName("ROWSCOUNT").AsString();
  // The query is closed before the confirmation, so no cursor stays open while the operator
  // decides.
  SmartQuery1->Close();
  if (!view_.Confirm("Удалить таблицу " + TableName + "? Записей в ней: " + rows + ".")) {
    return;
  }
  // After the drop, create is offered again so the table can be rebuilt.
  ExecStatement(DropTableStatement(TableName));
  view_.MessageBox("Таблица удалена!");
  view_.SetEnabled(TButton::Button4, false);
  view_.SetEnabled(TButton::Button3, true);
  lastResult_ = TStepResult::Done;
}
