// The load: the load's own server objects and its journal entry, then the records portion
// by portion through the load procedure. A portion the server refuses is split in halves
// down to single records, so every good record of it loads and every refused one goes to
// the reject file. A lost session is reconnected and the load goes on from the journal.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "dbf/Dbf.h"
#include "dbf/DbfCopyWriter.h"
#include "loader/DbfFileInfo.h"
#include "loader/FieldRead.h"
#include "loader/FieldValues.h"
#include "loader/LoadJournal.h"
#include "loader/Main.h"
#include "loader/MessageText.h"
#include "loader/Structure.h"
#include "oracle/Ora.h"
#include "oracle/OraObjects.h"
#include "oracle/OraStoredProc.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"

namespace {

// Pauses before each attempt to log on again after the session was lost.
constexpr std::chrono::milliseconds kReconnectDelays[] = {std::chrono::milliseconds(250),
                                                          std::chrono::milliseconds(500),
                                                          std::chrono::milliseconds(1000)};

// Sessions lost at one place in the file, reconnected each time, after which the load gives
// up: the portion there has then been sent this many times.
constexpr int kReconnectsWithoutProgress = 3;

std::string IntText(std::int64_t n) {
  return std::to_string(n);
}

// "     5-8": the file numbers of the first and last record of a portion.
std::string RecordRange(std::uint32_t first, std::uint32_t last) {
  std::string line = "     " + IntText(first);
  if (last != first) line += "-" + IntText(last);
  return line;
}

// Errors after which the session is gone: the load logs on again.
bool SessionLost(int code) {
  switch (code) {
    case 28:
    case 1012:
    case 1092:
    case 3113:
    case 3114:
    case 3135:
    case 12152:
    case 12170:
    case 12203:
    case 12537:
    case 12541:
    case 12547:
    case 12560:
    case 12571:
      return true;
    default:
      return false;
  }
}

// Errors that say nothing about the records sent (space, memory, locks, the procedure
// itself): splitting the portion would only reject good records, so the load stops.
bool ServerFault(int code) {
  switch (code) {
    case 54:
    case 942:
    case 1013:
    case 1031:
    case 1536:
    case 1552:
    case 1562:
    case 1650:
    case 1652:
    case 1653:
    case 1654:
    case 1655:
    case 1688:
    case 4030:
    case 4031:
    case 4061:
    case 4063:
    case 4065:
    case 4068:
    case 6508:
    case 6550:
    case 24344:
    case 30036:
      return true;
    default:
      return false;
  }
}

int ErrorCode(const std::exception& e) {
  const auto* da = dynamic_cast<const EDAError*>(&e);
  return da != nullptr ? da->ErrorCode() : 0;
}

std::string Message(const std::exception& e) {
  const auto* ex = dynamic_cast<const Exception*>(&e);
  // Server texts may end with a line break; these go inside other lines.
  return Trim(ex != nullptr ? ex->Message() : std::string(e.what()));
}

// One field value of a record, converted and ready for its column's collection.
struct TCell {
  enum class Kind { Null, Text, Number, Date, LobText, LobBytes } Kind = Kind::Null;
  // Text and LobText: UTF-8 text; Number: the exact decimal; LobBytes: the bytes.
  std::string Text;
  TDateTime Date = 0.0;
};

// A record of the portion being sent: kept until its fate is settled, so a refused portion
// can be sent again in parts and a refused record written out as the file holds it.
struct TPortionRecord {
  std::uint32_t Number = 0;  // in the file, deleted records counted
  std::string Raw;           // the record's bytes
  std::vector<TCell> Cells;  // one per loadable field, in field order
  int Nulls = 0;             // values that did not convert and travel as NULL
  int NotLoaded =
      0;  // values the file holds that are stored as NULL (memo unreadable, text too long)
};

enum class TSendResult { Done, Lost, Stopped };

// The per-field conversion: field.Index of the current record, read by its type, as its
// column's element. read tells the caller what the log needs: a value that did not convert
// (Kind Failed, with its text) or one the file holds that is not stored (NotLoaded, with
// the reason); either travels as a NULL cell. memo is a buffer kept across calls.
TCell ConvertField(const TLoadField& field, const TCodePage& codePage, std::string& memo,
                   TFieldRead& read) {
  read = ReadFieldValue(field, codePage, memo);
  TCell cell;
  if (read.Kind != TValueKind::Value) return cell;
  if (field.TypeWord == "NUMBER") {
    // The exact decimal as the file writes it (an infinity or NaN of a double field is
    // already a failed conversion).
    cell.Kind = TCell::Kind::Number;
    cell.Text = std::move(read.Number.Decimal);
  } else if (field.TypeWord == "DATE") {
    cell.Kind = TCell::Kind::Date;
    cell.Date = read.Date;
  } else {
    cell.Kind = field.TypeWord == kLongTextTypeWord ? TCell::Kind::LobText
                : field.TypeWord == kBinaryTypeWord ? TCell::Kind::LobBytes
                                                    : TCell::Kind::Text;
    cell.Text = std::move(read.Text);
  }
  return cell;
}

}  // namespace

// One run of the load handler.
class TLoadRun {
 public:
  TLoadRun(TMF& mf, std::int32_t requested, std::int32_t portion)
      : mf_(mf), view_(mf.view_), requested_(requested), portion_(portion) {}
  ~TLoadRun() { DropObjects(objects_); }
  TLoadRun(const TLoadRun&) = delete;
  TLoadRun& operator=(const TLoadRun&) = delete;

  void Execute();

 private:
  bool OpenJournal();
  bool CreateObjects();
  void DropObjects(std::optional<TLoadObjects>& objects);
  void PrepareProcedure();
  void Position(std::int64_t afterRecord);
  TPortionRecord ReadRecord();
  TSendResult Send(std::vector<TPortionRecord>& records, std::size_t begin, std::size_t end);
  void Call(const std::vector<TPortionRecord>& records, std::size_t begin, std::size_t end);
  bool Reject(const TPortionRecord& record, const std::string& error);
  bool Reconnect();
  std::optional<TJournalEntry> ReadJournal(const std::string& query);
  // After a reconnect: takes the journal's position and counts; false when the journal
  // cannot be read or the session was lost at the same place too often.
  bool GoOnFromJournal();
  // The journal's counts and position replace what this run counted.
  void TakeCounts(const TJournalEntry& entry) {
    TLoadSummary& summary = mf_.lastLoad_;
    summary.Loaded = entry.Loaded;
    summary.Failed = static_cast<std::int32_t>(entry.Rejected);
    summary.Conversions = static_cast<std::int32_t>(entry.Nulled);
    summary.NotLoaded = static_cast<std::int32_t>(entry.NotLoaded);
    settled_ = entry.LastRecord;
  }
  void Finish(const std::string& startText);
  std::string RejectPath() const;
  void Exec(const std::string& sql) { mf_.ExecStatement(sql); }
  void ExecCommit(const std::string& sql) {
    mf_.ExecStatement(sql);
    mf_.OraSession1->Commit();
  }

  TMF& mf_;
  IMainView& view_;
  std::int32_t requested_;
  std::int32_t portion_;
  std::vector<TLoadField> fields_;
  TDbfFileInfo file_;
  std::optional<TLoadObjects> objects_;
  std::string loadId_;
  bool resumed_ = false;
  std::unique_ptr<TDbfCopyWriter> rejects_;
  std::string lastError_;
  std::string memo_;  // the memo being read, kept across fields for its buffer

  // Where the session was last lost, and how often since without progress.
  std::int64_t lostAt_ = -1;
  int lostAgain_ = 0;

  // Reading position.
  bool haveRecord_ = false;
  std::int32_t index_ = 0;  // live records before the current one
  // The file number of the last record whose fate is settled, as far as this run knows.
  std::int64_t settled_ = 0;
};

void TStoredProcDeleter::operator()(TOraStoredProc* proc) const {
  delete proc;
}

TOraStoredProc* TMF::NewStoredProc() {
  return new TOraStoredProc();
}

void TMF::ConnectStoredProc() {
  OraSP1->SetConnection(OraSession1.get());
}

void TMF::Button7Click() {
  lastResult_ = TStepResult::Failed;
  lastLoad_ = TLoadSummary{};
  if (FieldNames.Count() > kMaxFields) {
    RefuseFieldLimit();
    return;
  }
  // Both numbers are checked before anything is sent or any button changes.
  std::int32_t requested = 0;
  std::int32_t portion = 0;
  try {
    requested = StrToInt(view_.Text(TEdit::Edit3));
  } catch (const EConvertError&) {
    view_.MessageBox("Число записей для чтения должно быть целым: \"" + view_.Text(TEdit::Edit3) +
                     "\"");
    return;
  }
  try {
    portion = StrToInt(view_.Text(TEdit::Edit4));
  } catch (const EConvertError&) {
    view_.MessageBox("Размер порции должен быть целым числом: \"" + view_.Text(TEdit::Edit4) +
                     "\"");
    return;
  }
  if (RefuseNames(true)) return;
  // A load reads the table that the last structure read opened, and closes it when it ends:
  // every load needs a structure read of its own.
  if (!fileOpen_) {
    view_.MessageBox(kStructureNeededText);
    return;
  }
  TLoadRun run(*this, requested, portion);
  run.Execute();
}

void TLoadRun::Execute() {
  fields_ = mf_.LoadFields();
  const std::string path = view_.Text(TEdit::Edit2);
  std::optional<TDbfFileInfo> info = ReadDbfFileInfo(path);
  if (!info) {
    const int error = errno;
    view_.MessageBox(std::string(kOpenFailedText) + IntText(error) + ": " + std::strerror(error));
    return;
  }
  file_ = *info;
  mf_.lastLoad_.Requested = requested_;
  mf_.lastLoad_.Deleted = static_cast<std::int32_t>(file_.Deleted);
  mf_.lastLoad_.Short = file_.Short();
  if (!OpenJournal() || !CreateObjects()) return;

  view_.SetEnabled(TButton::Button1, false);
  view_.SetEnabled(TButton::Button2, false);
  view_.SetEnabled(TButton::Button3, false);
  mf_.SmartQuery1->SQL().Clear();
  view_.AppendMemo("В БД загружается " + IntText(requested_) + " записей!");
  const std::string startText = DateTimeToStr(Now());
  view_.SetStatusText("Начало загрузки данных " + startText + "...");
  PrepareProcedure();
  if (const std::string line = MemoFileProblemLine(fields_); !line.empty()) {
    view_.AppendMemo(line);
  }

  Position(settled_);
  std::vector<TPortionRecord> portion;
  bool stopped = false;
  while (haveRecord_ && index_ < requested_) {
    portion.clear();
    while (haveRecord_ && index_ < requested_ &&
           (portion_ <= 0 || portion.size() < static_cast<std::size_t>(portion_))) {
      portion.push_back(ReadRecord());
      ++index_;
      // The next record is read only when one more is wanted.
      const bool wantMore = index_ < requested_;
      haveRecord_ = wantMore && dbf_next() == 0;
      if (wantMore && !haveRecord_) mf_.lastLoad_.EndOfData = true;
    }
    mf_.lastLoad_.Processed += static_cast<std::int32_t>(portion.size());
    const TSendResult result = Send(portion, 0, portion.size());
    if (result == TSendResult::Lost) {
      if (Reconnect()) {
        // What the journal says is committed decides where the load goes on.
        if (GoOnFromJournal()) continue;
      }
      stopped = true;
      break;
    }
    if (result == TSendResult::Stopped) {
      stopped = true;
      break;
    }
    view_.AppendMemo(DateTimeToStr(Now()) + ", загружено " + IntText(index_) + " записей!");
    view_.SetGauge(requested_ > 0
                       ? static_cast<int>(static_cast<std::int64_t>(index_) * 100 / requested_)
                       : 100);
    view_.ProcessPaint();
  }
  mf_.lastLoad_.Stopped = stopped;
  if (!stopped) {
    try {
      ExecCommit(JournalDoneStatement(loadId_));
    } catch (const EDatabaseError& e) {
      view_.AppendMemo("Ошибка " + MessageText(e.Message()));
      mf_.lastLoad_.Stopped = true;
    }
  }
  Finish(startText);
}

// The journal table is made on first use; the unfinished entry of this file and table, if
// any, is continued or refused.
bool TLoadRun::OpenJournal() {
  try {
    mf_.SmartQuery1->SQL().Clear();
    mf_.SmartQuery1->SQL().Add(ExistenceQuery(kJournalTable));
    mf_.SmartQuery1->Open();
    if (mf_.SmartQuery1->FieldByName("ISTABLE").AsInteger() == 0) {
      try {
        Exec(JournalTableStatement());
      } catch (const EDAError& e) {
        // Another load made it meanwhile.
        if (e.ErrorCode() != 955) throw;
      }
    }
    std::optional<TJournalEntry> entry = ReadJournal(JournalFindQuery(mf_.TableName, file_));
    TResumeMode mode = mf_.options_.Resume;
    if (entry && entry->Done) {
      // The last load of this file into this table finished (a run killed while it tidied
      // up may have left its objects).
      std::optional<TLoadObjects> old = TLoadObjects{entry->Objects};
      DropObjects(old);
      if (mode == TResumeMode::Resume) {
        TakeCounts(*entry);
        view_.AppendMemo("Загрузка файла " + file_.Name + " в таблицу " + mf_.TableName +
                         " уже завершена: загружено " + IntText(entry->Loaded) + ", отвергнуто " +
                         IntText(entry->Rejected) + "; продолжать нечего");
        if (entry->Rejected == 0 && entry->Nulled == 0 && entry->NotLoaded == 0) {
          mf_.lastResult_ = TStepResult::Done;
        }
        return false;
      }
      // A plain load of a file loaded before is a new load.
      view_.AppendMemo("Этот файл уже загружен в эту таблицу полностью (загружено " +
                       IntText(entry->Loaded) + "); он загружается ещё раз");
      entry.reset();
    }
    if (entry && mode == TResumeMode::Ask) {
      mode = view_.Confirm("Загрузка файла " + file_.Name + " в таблицу " + mf_.TableName +
                           " не завершена: записи по " + IntText(entry->LastRecord) +
                           " уже загружены. Продолжить её?")
                 ? TResumeMode::Resume
                 : TResumeMode::Refuse;
    }
    if (entry && mode == TResumeMode::Refuse) {
      std::string text = "Загрузка файла " + file_.Name + " в таблицу " + mf_.TableName +
                         " не завершена: записи по " + IntText(entry->LastRecord) +
                         " уже загружены. Повторная загрузка с начала их удвоит; ";
      text += mf_.options_.ResumeCommand.empty()
                  ? "продолжите прерванную загрузку."
                  : "продолжите её командой: " + mf_.options_.ResumeCommand;
      view_.MessageBox(text);
      return false;
    }
    objects_ = TLoadObjects::Fresh();
    if (entry) {
      resumed_ = true;
      loadId_ = entry->LoadId;
      TakeCounts(*entry);
      // The objects of the interrupted run are not used by anyone any more.
      std::optional<TLoadObjects> old = TLoadObjects{entry->Objects};
      DropObjects(old);
      ExecCommit(JournalObjectsStatement(loadId_, objects_->Suffix));
      view_.AppendMemo("Продолжение прерванной загрузки: записи по " + IntText(settled_) +
                       " уже загружены");
    } else {
      if (mf_.options_.Resume == TResumeMode::Resume) {
        view_.AppendMemo("Незавершённой загрузки этого файла в эту таблицу нет: загрузка с начала");
      }
      loadId_ = objects_->Suffix;
      ExecCommit(JournalInsertStatement(loadId_, mf_.TableName, file_, objects_->Suffix));
    }
  } catch (const EDatabaseError& e) {
    objects_.reset();
    view_.MessageBox(MessageText(e.Message()));
    return false;
  }
  return true;
}

// The load's collection types and procedure, made afresh and checked valid; when they are
// not all there and valid, nothing is loaded.
bool TLoadRun::CreateObjects() {
  try {
    for (const std::string& statement : CollectionTypeStatements(*objects_, fields_)) {
      Exec(statement);
    }
    Exec(ProcedureStatement(mf_.TableName, fields_, *objects_));
    const std::vector<std::string> names = objects_->DictionaryNames(fields_);
    mf_.SmartQuery1->SQL().Clear();
    mf_.SmartQuery1->SQL().Add(ValidObjectsQuery(names));
    mf_.SmartQuery1->Open();
    if (mf_.SmartQuery1->FieldByName("N").AsInteger() != static_cast<int>(names.size())) {
      RaiseOraError(24344, "ORA-24344: success with compilation error");
    }
    return true;
  } catch (const EDatabaseError& e) {
    view_.MessageBox("Не удалось создать объекты загрузки на сервере, ничего не загружено:\n" +
                     MessageText(e.Message()));
  }
  DropObjects(objects_);
  if (!resumed_) {
    // A fresh entry that never loaded anything is no unfinished load.
    try {
      ExecCommit(JournalDeleteStatement(loadId_));
    } catch (const EDatabaseError&) {
    }
  }
  return false;
}

void TLoadRun::DropObjects(std::optional<TLoadObjects>& objects) {
  if (!objects) return;
  for (const std::string& statement : DropObjectStatements(*objects, fields_)) {
    try {
      Exec(statement);
    } catch (const std::exception&) {
      // Not there (never made, or the session is gone): nothing to drop.
    }
  }
  objects.reset();
}

void TLoadRun::PrepareProcedure() {
  // A name change drops any earlier description, so Prepare describes this load's procedure.
  mf_.OraSP1->SetStoredProcName("");
  mf_.OraSP1->SetStoredProcName(objects_->ProcedureName());
  mf_.OraSP1->Prepare();
}

// Puts the reader on the first live record behind afterRecord; index_ counts the live
// records before it.
void TLoadRun::Position(std::int64_t afterRecord) {
  index_ = 0;
  haveRecord_ = requested_ > 0 && dbf_goto(0) == 0;
  while (haveRecord_ && dbf_record_number() <= afterRecord) {
    ++index_;
    haveRecord_ = dbf_next() == 0;
  }
  mf_.lastLoad_.EndOfData = requested_ > index_ && !haveRecord_;
  settled_ = afterRecord;
}

TPortionRecord TLoadRun::ReadRecord() {
  TPortionRecord record;
  record.Number = dbf_record_number();
  record.Raw = std::string(dbf_record_bytes());
  const TCodePage& codePage = mf_.CodePage.Page;
  for (const TLoadField& field : fields_) {
    if (!field.Loadable()) continue;
    TFieldRead read;
    record.Cells.push_back(ConvertField(field, codePage, memo_, read));
    // Either way the value travels as NULL; the line names its record.
    if (read.Kind == TValueKind::Failed) {
      view_.AppendMemo(ConversionFailureLine(read.Text, field.Name) + ", запись " +
                       IntText(record.Number));
      ++record.Nulls;
    } else if (read.NotLoaded) {
      if (!read.Reason.empty()) {
        view_.AppendMemo(NotLoadedLine(record.Number, field.Name, read.Reason));
      }
      ++record.NotLoaded;
    }
  }
  return record;
}

// Sends records [begin, end). A refusal splits the range in halves down to single records;
// a single refused record is rejected. Lost sessions and server faults end the sending.
TSendResult TLoadRun::Send(std::vector<TPortionRecord>& records, std::size_t begin,
                           std::size_t end) {
  if (begin == end) return TSendResult::Done;
  try {
    Call(records, begin, end);
    settled_ = records[end - 1].Number;
    TLoadSummary& summary = mf_.lastLoad_;
    ++summary.Portions;
    summary.Loaded += static_cast<std::int64_t>(end - begin);
    for (std::size_t k = begin; k < end; ++k) {
      summary.Conversions += records[k].Nulls;
      summary.NotLoaded += records[k].NotLoaded;
    }
    return TSendResult::Done;
  } catch (const EDatabaseError& e) {
    const int code = ErrorCode(e);
    lastError_ = Message(e);
    if (SessionLost(code)) {
      view_.AppendMemo("Ошибка " + MessageText(e.Message()));
      return TSendResult::Lost;
    }
    if (begin == 0 && end == records.size()) {
      view_.AppendMemo("Ошибка " + MessageText(e.Message()));
      view_.AppendMemo(RecordRange(records.front().Number, records.back().Number));
    } else if (ServerFault(code)) {
      view_.AppendMemo("Ошибка " + MessageText(e.Message()));
    }
    if (ServerFault(code)) return TSendResult::Stopped;
    if (end - begin == 1) {
      return Reject(records[begin], Message(e)) ? TSendResult::Done : TSendResult::Stopped;
    }
  }
  const std::size_t middle = begin + (end - begin) / 2;
  const TSendResult first = Send(records, begin, middle);
  if (first != TSendResult::Done) return first;
  return Send(records, middle, end);
}

void TLoadRun::Call(const std::vector<TPortionRecord>& records, std::size_t begin,
                    std::size_t end) {
  TOraStoredProc& proc = *mf_.OraSP1;
  OCISvcCtx* svc = mf_.OraSession1->GetOCISvcCtx();
  std::size_t column = 0;
  int nulls = 0;
  int notLoaded = 0;
  for (std::size_t k = begin; k < end; ++k) {
    nulls += records[k].Nulls;
    notLoaded += records[k].NotLoaded;
  }
  for (const TLoadField& field : fields_) {
    if (!field.Loadable()) continue;
    TOraParam& param = proc.ParamByName(field.ParamName());
    param.SetDataType(ftArray);
    TOraArray* array = param.GetAsArray();
    array->SetOCISvcCtx(svc);
    // Every call starts with fresh, empty collections.
    array->AllocObject(svc, objects_->TypeName(field.CollectionType()));
    for (std::size_t k = begin; k < end; ++k) {
      const auto position = static_cast<std::int32_t>(k - begin);
      const TCell& cell = records[k].Cells[column];
      switch (cell.Kind) {
        case TCell::Kind::Text:
          array->SetItemAsString(position, cell.Text);
          break;
        case TCell::Kind::Number:
          array->SetItemAsDecimal(position, cell.Text);
          break;
        case TCell::Kind::Date:
          array->SetItemAsDateTime(position, cell.Date);
          break;
        // Each LOB element is a temporary LOB of the collection, made again on every call, so
        // a portion sent again in parts carries its values again.
        case TCell::Kind::LobText:
          array->SetItemAsLobText(position, cell.Text);
          break;
        case TCell::Kind::LobBytes:
          array->SetItemAsLobBytes(position, cell.Text);
          break;
        case TCell::Kind::Null:
          array->SetItemIsNull(position, true);
          break;
      }
    }
    ++column;
  }
  proc.ParamByName("p_load").SetAsString(loadId_);
  proc.ParamByName("p_last").SetAsFloat(records[end - 1].Number);
  proc.ParamByName("p_nulls").SetAsFloat(nulls);
  proc.ParamByName("p_unloaded").SetAsFloat(notLoaded);
  proc.ExecProc();
}

// Logs a refused record, writes it to the reject file as the file holds it, and moves the
// journal past it. False when the record could not be kept: the load must stop.
bool TLoadRun::Reject(const TPortionRecord& record, const std::string& error) {
  view_.AppendMemo("Запись " + IntText(record.Number) + " отвергнута сервером: " + error);
  try {
    if (!rejects_) {
      rejects_ = std::make_unique<TDbfCopyWriter>(view_.Text(TEdit::Edit2), RejectPath(), resumed_);
      mf_.lastLoad_.RejectFile = rejects_->Path();
    }
    rejects_->Append(record.Raw);
  } catch (const std::exception& e) {
    view_.AppendMemo("Не удалось записать отвергнутую запись: " + std::string(e.what()));
    return false;
  }
  try {
    ExecCommit(JournalRejectStatement(loadId_, record.Number));
  } catch (const EDatabaseError& e) {
    lastError_ = Message(e);
    view_.AppendMemo("Ошибка " + MessageText(e.Message()));
    return false;
  }
  settled_ = record.Number;
  ++mf_.lastLoad_.Failed;
  return true;
}

bool TLoadRun::Reconnect() {
  int attempt = 0;
  for (const std::chrono::milliseconds delay : kReconnectDelays) {
    ++attempt;
    std::this_thread::sleep_for(delay);
    try {
      try {
        mf_.OraSession1->SetConnected(false);
      } catch (const std::exception&) {
        // A session that is gone may fail to close; it is opened anew all the same.
      }
      mf_.OraSession1->SetConnected(true);
      Exec("ALTER SESSION SET NLS_DATE_FORMAT='DD.MM.YYYY'");
      Exec("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '. '");
      PrepareProcedure();
      view_.AppendMemo("Соединение с сервером восстановлено (попытка " + IntText(attempt) + ")");
      return true;
    } catch (const std::exception& e) {
      lastError_ = Message(e);
      view_.AppendMemo("Попытка " + IntText(attempt) +
                       " восстановить соединение не удалась: " + lastError_);
    }
  }
  return false;
}

bool TLoadRun::GoOnFromJournal() {
  std::optional<TJournalEntry> entry;
  try {
    entry = ReadJournal(JournalReadQuery(loadId_));
  } catch (const std::exception& e) {
    lastError_ = Message(e);
    return false;
  }
  if (!entry) return false;
  const std::int64_t last = entry->LastRecord;
  // A portion that loses the session every time it is sent would never end: after a few
  // reconnects without progress the load stops.
  lostAgain_ = last == lostAt_ ? lostAgain_ + 1 : 1;
  if (lostAgain_ >= kReconnectsWithoutProgress) return false;
  lostAt_ = last;
  TakeCounts(*entry);
  Position(last);
  return true;
}

std::optional<TJournalEntry> TLoadRun::ReadJournal(const std::string& query) {
  TOraQuery& q = *mf_.SmartQuery1;
  q.SQL().Clear();
  q.SQL().Add(query);
  q.Open();
  if (q.Eof()) return std::nullopt;
  TJournalEntry entry;
  entry.LoadId = q.FieldByName("LOAD_ID").AsString();
  entry.Objects = q.FieldByName("OBJECTS").AsString();
  entry.LastRecord = static_cast<std::int64_t>(q.FieldByName("LAST_RECORD").AsFloat());
  entry.Loaded = static_cast<std::int64_t>(q.FieldByName("LOADED").AsFloat());
  entry.Rejected = static_cast<std::int64_t>(q.FieldByName("REJECTED").AsFloat());
  entry.Nulled = static_cast<std::int64_t>(q.FieldByName("NULLED").AsFloat());
  entry.NotLoaded = static_cast<std::int64_t>(q.FieldByName("NOT_LOADED").AsFloat());
  entry.Done = q.FieldByName("STATUS").AsString() == "DONE";
  return entry;
}

// The summary: counts as the journal holds them (what the table holds), what was not
// reached, and how to go on when the load stopped.
void TLoadRun::Finish(const std::string& startText) {
  TLoadSummary& summary = mf_.lastLoad_;
  DropObjects(objects_);
  std::optional<TJournalEntry> entry;
  try {
    entry = ReadJournal(JournalReadQuery(loadId_));
  } catch (const std::exception&) {
    // The server is out of reach: the counts this run knows stand.
  }
  if (entry) TakeCounts(*entry);
  const std::int64_t wanted = std::min<std::int64_t>(std::max(requested_, 0), file_.LiveExpected());
  summary.NotReached = std::max<std::int64_t>(0, wanted - summary.Loaded - summary.Failed);
  if (summary.Short && summary.EndOfData) view_.AppendMemo(ShortFileLine(file_));
  if (summary.Stopped) {
    Position(settled_);
    std::string line = "Загрузка остановлена";
    if (!lastError_.empty()) line += " (" + lastError_ + ")";
    line += ": не загружено " + IntText(summary.NotReached) + " записей";
    if (haveRecord_) line += ", начиная с записи " + IntText(dbf_record_number());
    view_.AppendMemo(line + "!");
    view_.AppendMemo(mf_.options_.ResumeCommand.empty()
                         ? std::string("Чтобы продолжить, начните загрузку этого файла снова и "
                                       "согласитесь продолжить прерванную.")
                         : "Чтобы продолжить: " + mf_.options_.ResumeCommand);
  }
  if (summary.NotLoaded > 0) {
    view_.AppendMemo("Не загружено " + IntText(summary.NotLoaded) +
                     " значений: в таблице вместо них NULL!");
  }
  view_.AppendMemo(
      "Итого: загружено " + IntText(summary.Loaded) + ", отвергнуто " + IntText(summary.Failed) +
      ", значений заменено на NULL " + IntText(summary.Conversions) + ", значений не загружено " +
      IntText(summary.NotLoaded) + ", записей не загружено " + IntText(summary.NotReached) +
      ", удалённых записей в файле " + IntText(summary.Deleted));
  if (summary.Failed > 0) {
    view_.AppendMemo("Отвергнутые записи записаны в файл " +
                     (summary.RejectFile.empty() ? RejectPath() : summary.RejectFile));
  }
  const std::string endText = DateTimeToStr(Now());
  const std::string line =
      IntText(summary.Loaded) + " записей загружены, начало " + startText + ", конец " + endText;
  view_.AppendMemo(line);
  view_.SetGauge(100);
  view_.SetStatusText(line);
  view_.SetEnabled(TButton::Button2, true);
  view_.SetEnabled(TButton::Button7, false);
  dbf_close();
  mf_.fileOpen_ = false;
  view_.ProcessPaint();
  if (!summary.Stopped && summary.Failed == 0 && summary.Conversions == 0 &&
      summary.NotLoaded == 0 && summary.NotReached == 0) {
    mf_.lastResult_ = TStepResult::Done;
  }
}

std::string TLoadRun::RejectPath() const {
  if (!mf_.options_.RejectPath.empty()) return mf_.options_.RejectPath;
  const std::string name = mf_.TableName + ".bad.dbf";
  if (!mf_.options_.RejectBesideIni) return name;
  const std::size_t slash = mf_.iniPath_.find_last_of('/');
  return slash == std::string::npos ? name : mf_.iniPath_.substr(0, slash + 1) + name;
}
