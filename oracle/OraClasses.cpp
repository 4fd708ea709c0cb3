/*
 * Binds Oracle statements through OCI and reads their result sets into record blocks. A
 * TOCICommand owns a fallback TOraCursor and can share another cursor by reference count. Prepare
 * allocates the statement handle and prepares CR-normalized text. Execute runs DoExecute inline,
 * or on a background thread in non-blocking mode, and DoExecute binds each parameter before
 * calling Exec and InternalExecute. TOCIRecordSet drives its own command: Open prepares and
 * executes, InternalInitFields describes the columns, and Fetch calls FetchArray, which defines
 * the top-level columns at the block's records and copies variable-width and LOB values out of a
 * shared side buffer into per-block allocations that ReleaseBlock frees oldest first. Free helpers
 * convert 7-byte Oracle dates and map between data kinds and dataset field types.
 */
#include "oracle/OraClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dataaccess/DBAccess.h"
#include "oracle/OraNumber.h"
#include "oracle/OraObjects.h"
#include "oracle/OraRowid.h"
#include "oracle/OraText.h"
#include "platform/DateTime.h"
#include "platform/Strings.h"

using namespace oci;
using namespace oratext;

namespace {

// Column sizes count bytes of the database character set; the client's text is
// UTF-8, where one such byte may take up to four.
constexpr std::size_t kClientCharBytes = 4;

// Drops every trailing byte at or below the space, so trailing tabs, CRs and LFs go too. Only the
// end is touched, so positions in the kept text still match the input.
std::string TrimRight(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

// String kinds bind and define with the connection character set and wide kinds with UTF-16. Each
// fixed-width kind goes with its varying partner.
bool IsStringKind(std::uint16_t dataType) {
  return dataType == dkString || dataType == dkFixedChar;
}
bool IsWideKind(std::uint16_t dataType) {
  return dataType == dkWideString || dataType == dkFixedWideChar;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text, dates, type tables
// ---------------------------------------------------------------------------

std::string RemoveCRSymbols(const std::string& text, std::vector<int>* map) {
  // Turns CR LF into LF and a lone CR into LF outside string literals, and copies everything else,
  // comments included. Comment and literal state is tracked so that a quote inside a comment does
  // not open a literal and CRs inside a literal stay as written. When map is given, map[k] is the
  // input index of output byte k, plus one final entry n. For example, "a\r\nb" becomes "a\nb"
  // with map {0,2,3,4}.
  std::string out;
  out.reserve(text.size());
  if (map) map->clear();
  bool inLiteral = false, inBlock = false, inLine = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    if (!inLiteral && !inBlock && !inLine) {
      // The dashes still fall through and are copied; only the line state changes.
      if (c == '-' && next == '-') {
        inLine = true;
      } else if (c == '/' && next == '*') {
        inBlock = true;
        out += "/*";
        if (map) {
          map->push_back(static_cast<int>(i));
          map->push_back(static_cast<int>(i + 1));
        }
        ++i;
        continue;
      } else if (c == '\'') {
        inLiteral = true;
        out += c;
        if (map) map->push_back(static_cast<int>(i));
        continue;
      }
    } else if (inLiteral) {
      if (c == '\'') inLiteral = false;
    } else if (inBlock) {
      if (c == '*' && next == '/') {
        inBlock = false;
        out += "*/";
        if (map) {
          map->push_back(static_cast<int>(i));
          map->push_back(static_cast<int>(i + 1));
        }
        ++i;
        continue;
      }
    } else if (inLine) {
      if (c == '\n') inLine = false;
    }
    // CR handling also applies inside comments. The CR of a CR LF pair is dropped without a map
    // entry, so the LF carries its own index.
    if (c == '\r' && !inLiteral) {
      if (next == '\n') continue;  // CR LF becomes LF
      if (inLine) inLine = false;  // a lone CR ends the line like a line feed
      out += '\n';
    } else {
      out += c;
    }
    if (map) map->push_back(static_cast<int>(i));
  }
  if (map) map->push_back(static_cast<int>(n));
  return out;
}

// Reads the 7-byte external DATE: century plus 100, year-in-century plus 100, month and day, then
// hour, minute and second each stored plus one. Year 1999 arrives as 119 and 199. Returns false,
// leaving result untouched, for a first byte below 100, a year below 1, an impossible calendar
// date or a time field out of range.
bool OraDateToDateTime(const unsigned char* d, double& result) {
  if (d[0] < 100) return false;
  int year = (d[0] - 100) * 100 + (d[1] - 100);
  int month = d[2], day = d[3], hour = d[4] - 1, minute = d[5] - 1, second = d[6] - 1;
  TDateTime date;
  if (year < 1 || !TryEncodeDate(year, month, day, date)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  TDateTime time = EncodeTime(hour, minute, second, 0);
  // For day numbers below zero the time is subtracted, so the fraction still counts time past
  // midnight. Day -1 at 06:00 becomes -1.25.
  result = date < 0 ? date - time : date + time;
  return true;
}

// Writes the inverse 7-byte form into d, which must hold 7 bytes. Milliseconds are dropped, and
// the year is split into century and remainder, each offset by 100.
void DateTimeToOraDate(double value, unsigned char* d) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  d[0] = static_cast<unsigned char>(year / 100 + 100);
  d[1] = static_cast<unsigned char>(year % 100 + 100);
  d[2] = static_cast<unsigned char>(month);
  d[3] = static_cast<unsigned char>(day);
  d[4] = static_cast<unsigned char>(hour + 1);
  d[5] = static_cast<unsigned char>(minute + 1);
  d[6] = static_cast<unsigned char>(second + 1);
}

// Several kinds share one field type (dkExtString and dkString both give ftString), and any kind
// not listed gives ftUnknown.
TFieldType GetFieldType(std::uint16_t dataType) {
  switch (dataType) {
    case dkUnknown:
      return ftUnknown;
    case dkString:
      return ftString;
    case dkSmallint:
      return ftSmallint;
    case dkInteger:
      return ftInteger;
    case dkFloat:
      return ftFloat;
    case dkDateTime:
      return ftDateTime;
    case dkBoolean:
      return ftBoolean;
    case dkBlob:
      return ftBlob;
    case dkMemo:
      return ftMemo;
    case dkObject:
      return ftADT;
    case dkReference:
      return ftReference;
    case dkArray:
      return ftArray;
    case dkTable:
      return ftDataSet;
    case dkExtString:
      return ftString;
    case dkBytes:
      return ftBytes;
    case dkVarBytes:
      return ftVarBytes;
    case dkExtVarBytes:
      return ftVarBytes;
    case dkWideString:
      return ftWideString;
    case dkExtWideString:
      return ftWideString;
    case dkCursor:
      return ftCursor;
    case dkOraBlob:
      return ftOraBlob;
    case dkOraClob:
      return ftOraClob;
    case dkBFile:
      return ftxBFile;
    case dkLabel:
      return ftxLabel;
    case dkFixedChar:
      return ftFixedChar;
    case dkTimeStamp:
      return ftxTimeStamp;
    case dkTimeStampTZ:
      return ftxTimeStampTZ;
    case dkTimeStampLTZ:
      return ftxTimeStampLTZ;
    case dkIntervalYM:
      return ftxIntervalYM;
    case dkIntervalDS:
      return ftxIntervalDS;
    case dkNumber:
      return ftxNumber;
    case dkXML:
      return ftxXML;
    case dkFixedWideChar:
      return ftxFixedWideChar;
    default:
      return ftUnknown;
  }
}

// Every integer type becomes dkInteger and every date or time type becomes dkDateTime, so
// GetDataType(GetFieldType(k)) need not return k. Unlisted types give dkUnknown.
std::uint16_t GetDataType(TFieldType fieldType) {
  switch (fieldType) {
    case ftString:
      return dkString;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
      return dkInteger;
    case ftFloat:
    case ftCurrency:
      return dkFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return dkDateTime;
    case ftBoolean:
      return dkBoolean;
    case ftBlob:
      return dkBlob;
    case ftMemo:
      return dkMemo;
    case ftADT:
      return dkObject;
    case ftReference:
      return dkReference;
    case ftArray:
      return dkArray;
    case ftDataSet:
      return dkTable;
    case ftBytes:
      return dkBytes;
    case ftVarBytes:
      return dkVarBytes;
    case ftWideString:
      return dkWideString;
    case ftCursor:
      return dkCursor;
    case ftOraBlob:
      return dkOraBlob;
    case ftOraClob:
      return dkOraClob;
    case ftxBFile:
      return dkBFile;
    case ftxLabel:
      return dkLabel;
    case ftFixedChar:
      return dkFixedChar;
    case ftxTimeStamp:
      return dkTimeStamp;
    case ftxTimeStampTZ:
      return dkTimeStampTZ;
    case ftxTimeStampLTZ:
      return dkTimeStampLTZ;
    case ftxIntervalYM:
      return dkIntervalYM;
    case ftxIntervalDS:
      return dkIntervalDS;
    case ftxNumber:
      return dkNumber;
    case ftxXML:
      return dkXML;
    case ftxFixedWideChar:
      return dkFixedWideChar;
    default:
      return dkUnknown;
  }
}

// ---------------------------------------------------------------------------
// TOraCursor
// ---------------------------------------------------------------------------

TOraCursor::~TOraCursor() {
  // Destruction releases any statement handle still held, without checking the result of the free.
  if (stmt_) OCIHandleFree(stmt_, OCI_HTYPE_STMT);
}

// Stores the call style and handles. It must run before AllocCursor, which allocates from env_.
void TOraCursor::Init(TOCICallStyle style, OCIEnv* env, OCIError* error) {
  callStyle_ = style;
  env_ = env;
  error_ = error;
}

void TOraCursor::AllocCursor() {
  // A cursor that already holds a statement keeps it, so repeated calls allocate only once.
  if (stmt_) return;
  void* handle = nullptr;
  oci::Check(OCIHandleAlloc(env_, &handle, OCI_HTYPE_STMT, 0, nullptr), hOCIError);
  stmt_ = static_cast<::OCIStmt*>(handle);
}

void TOraCursor::FreeCursor() {
  // Only the sole holder frees the handle; a cursor still referenced elsewhere keeps its statement
  // and state.
  if (RefCount() != 1) return;
  if (stmt_) {
    ::OCIStmt* stmt = stmt_;
    // The member is cleared and the state set before the free, so a failing OCIHandleFree still
    // leaves the cursor inactive with no dangling handle.
    stmt_ = nullptr;
    state_ = csInactive;
    oci::Check(OCIHandleFree(stmt, OCI_HTYPE_STMT), hOCIError);
  }
  state_ = csInactive;
}

// ---------------------------------------------------------------------------
// TOCICommand
// ---------------------------------------------------------------------------

TOCICommand::TOCICommand() : callStyle_(oci::OCICallStyle) {
  // The command always has its own cursor, and cursor_ points to it unless SetCursor installs a
  // shared one.
  ownCursor_ = new TOraCursor;
  cursor_ = ownCursor_;
}

TOCICommand::~TOCICommand() {
  // The background execution is joined first so it cannot use the command while it is torn down.
  // Errors from Finish are swallowed because a destructor must not throw.
  if (execThread_.joinable()) execThread_.join();
  try {
    if (GetActive()) Finish();
  } catch (const std::exception&) {
  }
  // SetCursor(nullptr) releases any shared cursor and falls back to the own one, which is released
  // last.
  SetCursor(nullptr);
  ownCursor_->Release();
}

void TOCICommand::SetConnection(TCRConnection* value) {
  // An active statement is finished on the old connection before switching. connection8_ becomes
  // null when the new connection is not an OCI connection.
  if (value == connection_) return;
  if (GetActive()) Finish();
  TCRCommand::SetConnection(value);
  connection8_ = dynamic_cast<TOCIConnection*>(value);
}

void TOCICommand::SetCursor(TOraCursor* value) {
  // Null selects the own cursor. Only foreign cursors are reference-counted here: the new one
  // gains a reference before the old foreign one loses its own, so this method never releases the
  // own cursor.
  if (value == nullptr) value = ownCursor_;
  if (value == cursor_) return;
  if (value != ownCursor_) value->AddRef();
  if (cursor_ != ownCursor_) cursor_->Release();
  cursor_ = value;
}

void TOCICommand::SetSQL(const std::string& value) {
  // Identical text is ignored. New text rebuilds the parameter list only when automatic scanning
  // is on, and it does not unprepare the statement.
  if (value == sql_) return;
  sql_ = value;
  if (autoScanParams_) ScanParams();
}

TCursorState TOCICommand::GetCursorState() const {
  return cursor_->State();
}

void TOCICommand::SetCursorState(TCursorState value) {
  cursor_->SetState(value);
}

// A command counts as prepared as long as its cursor has left csInactive, so the state of a shared
// cursor counts too.
bool TOCICommand::GetPrepared() const {
  return cursor_->State() != csInactive;
}

bool TOCICommand::SetProp(int prop, const TVariant& value) {
  switch (prop) {
    case prAutoScanParams: {
      bool on = value.AsBoolean();
      // Parameters are rescanned only on the switch from off to on, not every time the property is
      // set.
      bool switchedOn = on && !autoScanParams_;
      autoScanParams_ = on;
      if (switchedOn) ScanParams();
      return true;
    }
    case prNonBlocking:
      nonBlocking_ = value.AsBoolean();
      return true;
    case prCacheLobs:
      cacheLobs_ = value.AsBoolean();
      return true;
    case prFetchRowId:
      fetchRowId_ = value.AsBoolean();
      return true;
    default:
      return TCRCommand::SetProp(prop, value);
  }
}

bool TOCICommand::GetProp(int prop, TVariant& value) const {
  switch (prop) {
    case prAutoScanParams:
      value = TVariant::FromBool(autoScanParams_);
      return true;
    case prSQLType:
      value = TVariant::FromInt(sqlType_);
      return true;
    case prRowsProcessed:
      // After a fetch, the row count of the last fetched block is reported instead of the count
      // from the execute.
      value = TVariant::FromInt(fetchedRows_ > 0 ? fetchedRows_ : rowsProcessed_);
      return true;
    case prNonBlocking:
      value = TVariant::FromBool(nonBlocking_);
      return true;
    case prErrorOffset: {
      // The server offset counts bytes of the CR-normalized text. offsetMap_ turns it back into a
      // position in the original SQL; zero and out-of-range offsets pass unchanged.
      int offset = errorOffset_;
      if (offset > 0 && static_cast<std::size_t>(offset) < offsetMap_.size())
        offset = offsetMap_[static_cast<std::size_t>(offset)];
      value = TVariant::FromInt(offset);
      return true;
    }
    case prCacheLobs:
      value = TVariant::FromBool(cacheLobs_);
      return true;
    case prFetchRowId:
      value = TVariant::FromBool(fetchRowId_);
      return true;
    default:
      return TCRCommand::GetProp(prop, value);
  }
}

void TOCICommand::CheckSession() const {
  if (connection8_ == nullptr) RaiseError("Session is not defined");
  if (!connection8_->GetConnected()) RaiseError("Session is not connected");
}

void TOCICommand::CheckActive() const {
  if (GetCursorState() == csInactive) RaiseError("Cursor must be opened");
}

void TOCICommand::CheckInactive() const {
  if (GetCursorState() != csInactive) RaiseError("Cursor has been opened");
}

// A SELECT always returns rows. Any other statement counts only when it runs on a shared cursor
// that has reached csExecuted.
bool TOCICommand::RowsReturn() const {
  if (sqlType_ == SQL_SELECT) return true;
  return cursor_ != ownCursor_ && cursor_->State() >= csExecuted;
}

void TOCICommand::CheckRowsReturn() const {
  if (!RowsReturn()) RaiseError("SQL statement doesn't return rows");
}

// During non-blocking execution or fetching, errors are reported with useEvent false. Without an
// OCI connection, the status is checked directly against the statement's error handle.
void TOCICommand::Check(sword status) {
  if (status == OCI_SUCCESS) return;
  const TCursorState state = GetCursorState();
  const bool useEvent =
      !(nonBlocking_ && (executing_ || state == csFetching || state == csFetchingAll));
  if (connection8_ == nullptr) {
    oci::Check(status, errorHandle_);
    return;
  }
  connection8_->OraError(callStyle_, status, useEvent);
}

// Rebuilds the parameter list from the :name markers in sql_, skipping literals, double-quoted
// identifiers, comments and the := operator. Scanning stops at the first TRIGGER identifier and
// keeps the markers found before it. Blanks and comments may sit between the colon and the name,
// and a name may start with a digit, so :1 is a marker.
void TOCICommand::ScanParams() {
  params_.Clear();
  const std::string& s = sql_;
  const std::size_t n = s.size();
  auto isIdentStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
  auto isIdentChar = [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
  };
  // Skips blanks and comments from i; returns the next position.
  auto skipBlanks = [&](std::size_t i) {
    while (i < n) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c <= ' ') {
        ++i;
      } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
        while (i < n && s[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
        std::size_t end = s.find("*/", i + 2);
        i = end == std::string::npos ? n : end + 2;
      } else {
        break;
      }
    }
    return i;
  };
  // Duplicates are dropped. An unquoted name matches case-insensitively and a quoted one exactly,
  // so :a and :A give one parameter while :"a" and :"A" give two.
  auto addMarker = [&](const std::string& name, bool quoted) {
    for (int k = 0; k < params_.Count(); ++k) {
      auto& existing = static_cast<TOraParamDesc&>(params_[k]);
      if (quoted ? existing.GetName() == name : SameText(existing.GetName(), name)) return;
    }
    auto desc = std::make_unique<TOraParamDesc>();
    desc->SetName(name);
    desc->SetQuoted(quoted);
    params_.Add(std::move(desc));
  };

  std::size_t i = 0;
  while ((i = skipBlanks(i)) < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A literal ends at a lone quote; doubled quotes are skipped in pairs, so 'it''s' is one
    // literal. An unterminated literal leaves i past the end, which ends the scan.
    if (c == '\'') {
      std::size_t j = i + 1;
      while (j < n) {
        if (s[j] == '\'') {
          if (j + 1 < n && s[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j + 1;
    } else if (c == '"') {
      std::size_t end = s.find('"', i + 1);
      i = end == std::string::npos ? n : end + 1;
    } else if (isIdentStart(c)) {
      std::size_t j = i;
      while (j < n && isIdentChar(static_cast<unsigned char>(s[j]))) ++j;
      // The whole identifier is compared, so TRIGGER_LOG does not stop the scan.
      if (SameText(s.substr(i, j - i), "TRIGGER")) return;
      i = j;
    } else if (c == ':') {
      if (i + 1 < n && s[i + 1] == '=') {
        i += 2;
        continue;
      }
      std::size_t j = skipBlanks(i + 1);
      // A colon with nothing after it, or an unclosed quoted name, ends the scan without adding a
      // marker.
      if (j >= n) break;
      unsigned char d = static_cast<unsigned char>(s[j]);
      if (d == '"') {
        std::size_t end = s.find('"', j + 1);
        if (end == std::string::npos) break;
        addMarker(s.substr(j + 1, end - j - 1), true);
        i = end + 1;
      } else if (isIdentChar(d)) {
        std::size_t k = j;
        while (k < n && isIdentChar(static_cast<unsigned char>(s[k]))) ++k;
        addMarker(s.substr(j, k - j), false);
        i = k;
      } else {
        // Any other character after the colon is rescanned from its own position.
        i = j;
      }
    } else {
      ++i;
    }
  }
}

// Does nothing when the command is already prepared. The cursor gets the connection's handles
// before allocation, counters are reset, the handle is allocated, prefetching is turned off and
// the text is prepared. On any failure the handle is freed and the cursor left inactive before the
// error is rethrown.
void TOCICommand::Prepare() {
  if (GetCursorState() != csInactive) return;
  CheckSession();
  callStyle_ = connection8_->GetCommandOCICallStyle();
  errorHandle_ = connection8_->GetErrorHandle();
  cursor_->Init(callStyle_, connection8_->GetEnvHandle(), errorHandle_);
  rowsProcessed_ = 0;
  errorOffset_ = 0;
  // Only the OCI 8 road exists for statements.
  if (callStyle_ != TOCICallStyle::OCI80) RaiseError("Need Oracle 8 Call Interface");

  cursor_->AllocCursor();
  try {
    // OCIVersion / 10 equals 816 for every value from 8160 to 8169.
    if (OCIVersion / 10 != 816) {
      // 8.1.6 clients misbehave with these attributes, so they keep their defaults.
      ub4 zero = 0;
      oci::Check(OCIAttrSet(cursor_->Stmt(), OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_ROWS,
                            errorHandle_),
                 errorHandle_);
      oci::Check(OCIAttrSet(cursor_->Stmt(), OCI_HTYPE_STMT, &zero, 0, OCI_ATTR_PREFETCH_MEMORY,
                            errorHandle_),
                 errorHandle_);
    }
    InternalPrepare();
  } catch (...) {
    try {
      cursor_->FreeCursor();
    } catch (const std::exception&) {
    }
    cursor_->SetState(csInactive);
    throw;
  }
  cursor_->SetState(csPrepared);
}

void TOCICommand::InternalPrepare() {
  // Trailing blanks are removed first, then CRs are normalized and offsetMap_ is rebuilt, so error
  // offsets can be mapped back to sql_.
  const std::string text = RemoveCRSymbols(TrimRight(sql_), &offsetMap_);
  sword status;
  {
    std::unique_lock<std::recursive_mutex> commandLock(commandMutex_, std::defer_lock);
    // The command mutex is taken only in non-blocking mode, where a background thread can run on
    // the same command.
    if (nonBlocking_) commandLock.lock();
    TBusyLock lock(connection8_);
    // The length passed includes the terminating zero byte.
    status = lock.Result(OCIStmtPrepare(
        cursor_->Stmt(), errorHandle_, reinterpret_cast<const OraText*>(text.c_str()),
        static_cast<ub4>(text.size() + 1), OCI_NTV_SYNTAX, OCI_DEFAULT));
  }
  Check(status);
  ub2 type = 0;
  Check(OCIAttrGet(cursor_->Stmt(), OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE,
                   errorHandle_));
  // The OCI statement type code decides sqlType_. Codes 8 and 9 both count as PL/SQL and 14 and 15
  // as EXPLAIN; anything else becomes SQL_UNKNOWN, which InternalExecute refines after execution.
  switch (type) {
    case 1:
      sqlType_ = SQL_SELECT;
      break;
    case 2:
      sqlType_ = SQL_UPDATE;
      break;
    case 3:
      sqlType_ = SQL_DELETE;
      break;
    case 4:
      sqlType_ = SQL_INSERT;
      break;
    case 8:
    case 9:
      sqlType_ = SQL_PLSQL;
      break;
    case 14:
    case 15:
      sqlType_ = SQL_EXPLAIN;
      break;
    default:
      sqlType_ = SQL_UNKNOWN;
      break;
  }
}

void TOCICommand::JoinExecThread() {
  // The background thread itself may end the statement (Finish after its
  // execution) while the starting thread is still storing its std::thread object:
  // it knows itself by the id it stored and never looks at that object.
  if (execThreadId_.load() == std::this_thread::get_id()) return;
  if (execThread_.joinable()) execThread_.join();
}

// Requires an active cursor and throws otherwise. A running background execution is joined first.
// The busy lock is skipped when the connection is gone, so the free can still go ahead. Bind
// handles are cleared afterwards because they belong to the freed statement handle.
void TOCICommand::Finish() {
  CheckActive();
  JoinExecThread();
  try {
    std::unique_lock<std::recursive_mutex> commandLock(commandMutex_, std::defer_lock);
    if (nonBlocking_) commandLock.lock();
    TBusyLock lock(connection8_ && connection8_->GetConnected() ? connection8_ : nullptr);
    cursor_->FreeCursor();
  } catch (...) {
    cursor_->SetState(csInactive);
    throw;
  }
  cursor_->SetState(csInactive);
  for (int i = 0; i < params_.Count(); ++i)
    static_cast<TOraParamDesc&>(params_[i]).SetBindHandle(nullptr);
}

// A command already executing is left alone. In non-blocking mode the call returns once the thread
// starts, and failures reach the caller only through AfterExecute and the connection's OnError. In
// blocking mode errors go to EndExecute and are then rethrown.
void TOCICommand::Execute(int iters) {
  if (GetCursorState() == csExecuting) return;
  // An earlier background run must be joined before execThread_ is reassigned, since assigning to
  // a joinable std::thread terminates the program.
  if (execThread_.joinable()) execThread_.join();
  iterCount_ = iters;
  executing_ = true;
  if (nonBlocking_) {
    // Background execution needs a thread-safe session. The refusal still passes through
    // EndExecute, so AfterExecute sees the failure.
    if (connection8_ == nullptr || !connection8_->ThreadSafety()) {
      auto error = std::make_exception_ptr(Exception("Session must be Thread Safety"));
      EndExecute(error);
      std::rethrow_exception(error);
    }
    execThread_ = std::thread([this] {
      execThreadId_.store(std::this_thread::get_id());
      try {
        DoExecute();
        EndExecute(nullptr);
      } catch (...) {
        EndExecute(std::current_exception());
      }
    });
    return;
  }
  try {
    DoExecute();
  } catch (...) {
    EndExecute(std::current_exception());
    throw;
  }
  EndExecute(nullptr);
}

// AfterExecute receives true on success. Only in non-blocking mode is an EOraError also offered to
// the connection's OnError, with fail preset to true; other exception types are dropped.
void TOCICommand::EndExecute(std::exception_ptr e) {
  executing_ = false;
  if (AfterExecute) AfterExecute(e == nullptr);
  if (nonBlocking_ && e && connection8_) {
    try {
      std::rethrow_exception(e);
    } catch (EOraError& error) {
      bool fail = true;
      if (connection8_->OnError) connection8_->OnError(error, fail);
    } catch (...) {
    }
  }
}

// OCIBreak is sent only while executing. The background thread is then joined, so the interrupted
// run has ended before this returns.
void TOCICommand::BreakExec() {
  if (connection8_ && connection8_->GetSvcCtx() && executing_)
    OCIBreak(connection8_->GetSvcCtx(), errorHandle_);
  JoinExecThread();
}

// Prepares on demand, binds parameters (except for EXPLAIN) and runs. On both success and failure,
// cleanup finishes a statement prepared here or flagged by finishAfterExecute_, and resets
// iterCount_ to 1. A cleanup error during a failure is swallowed so the original error is
// rethrown.
void TOCICommand::DoExecute() {
  bool preparedHere = false;
  if (!GetPrepared()) {
    Prepare();
    preparedHere = true;
  }
  auto cleanup = [&] {
    if ((preparedHere || finishAfterExecute_) && GetActive()) Finish();
    finishAfterExecute_ = false;
    iterCount_ = 1;
  };
  try {
    if (sqlType_ != SQL_EXPLAIN) BindParams();
    Exec();
  } catch (...) {
    try {
      cleanup();
    } catch (const std::exception&) {
    }
    throw;
  }
  cleanup();
}

// Any BLOB or CLOB parameter switches off commit-on-success, so the commit comes from the explicit
// Commit below, after EndLobParams has run.
void TOCICommand::Exec() {
  bool hasLob = false;
  for (int i = 0; i < params_.Count(); ++i) {
    std::uint16_t dt = params_[i].GetDataType();
    if (dt == dkOraBlob || dt == dkOraClob) hasLob = true;
  }
  // Auto-commit needs both the command's flag and the connection's flag.
  const bool autoCommit = autoCommit_ && connection8_->AutoCommitFlag();
  const bool commitOnSuccess =
      callStyle_ == TOCICallStyle::OCI80 && sqlType_ != SQL_SELECT && autoCommit && !hasLob;
  ub4 mode = OCI_DEFAULT;
  // A scrollable SELECT uses the scrollable read-only mode. Commit-on-success never combines with
  // it because a SELECT never qualifies.
  if (sqlType_ == SQL_SELECT && cursor_->Scrollable())
    mode = OCI_STMT_SCROLLABLE_READONLY;
  else if (commitOnSuccess)
    mode = OCI_COMMIT_ON_SUCCESS;
  sword status;
  try {
    status = InternalExecute(mode);
  } catch (...) {
    // LOB parameters are ended on every path; a thrown execution ends them as failed.
    if (hasLob) EndLobParams(false);
    throw;
  }
  if (hasLob) EndLobParams(status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO);
  rowId_.clear();
  // rowId_ is cleared first so a stale id never survives. The row id is then read only for a
  // successful DML statement that touched at least one row.
  if (fetchRowId_ && status == OCI_SUCCESS && rowsProcessed_ > 0 &&
      (sqlType_ == SQL_INSERT || sqlType_ == SQL_UPDATE || sqlType_ == SQL_DELETE))
    rowId_ = ReadRowId(cursor_->Stmt(), errorHandle_);
  if (status == OCI_NEED_DATA) RaiseError("Data type is not supported.");
  // Commit runs here only when the execute mode did not already commit, which covers the LOB case.
  if (status == OCI_SUCCESS && sqlType_ != SQL_SELECT && autoCommit &&
      (mode & OCI_COMMIT_ON_SUCCESS) == 0)
    connection8_->Commit();
}

// Runs the prepared statement and moves the cursor to csExecuted, or back to its earlier state
// after a describe-only run or a failure. Row count and parse error offset are read afterwards,
// and fetchedRows_ is reset so the row count property reports this execution.
sword TOCICommand::InternalExecute(ub4 mode) {
  CheckActive();
  const TCursorState oldState = GetCursorState();
  SetCursorState(csExecuting);
  sword status;
  try {
    // A SELECT executes with zero iterations so that FetchArray fetches its rows later. Other
    // statements run iterCount_ times for array binding.
    const ub4 iters = sqlType_ == SQL_SELECT ? 0 : static_cast<ub4>(iterCount_);
    {
      TBusyLock lock(connection8_);
      status = lock.Result(OCIStmtExecute(connection8_->GetSvcCtx(), cursor_->Stmt(), errorHandle_,
                                          iters, 0, nullptr, nullptr, mode));
    }
    if (status != OCI_SUCCESS && status != OCI_NEED_DATA) {
      // Error number 3123 is not raised; it is returned to the caller with the earlier state
      // restored.
      if (connection8_->ErrorNumber(status) == 3123) {
        SetCursorState(oldState);
        return status;
      }
      Check(status);
    }
    // For a type InternalPrepare did not recognize, sqlType_ takes the raw SQL function code
    // reported after execution, so it may no longer equal SQL_UNKNOWN.
    if (sqlType_ == SQL_UNKNOWN) {
      ub2 code = 0;
      Check(OCIAttrGet(cursor_->Stmt(), OCI_HTYPE_STMT, &code, nullptr, OCI_ATTR_SQLFNCODE,
                       errorHandle_));
      sqlType_ = code;
    }
    // The row count is read only on plain success; a success with info leaves rowsProcessed_ at
    // its earlier value.
    if (status == OCI_SUCCESS && mode != OCI_DESCRIBE_ONLY) {
      ub4 rows = 0;
      Check(OCIAttrGet(cursor_->Stmt(), OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROW_COUNT,
                       errorHandle_));
      rowsProcessed_ = static_cast<std::int32_t>(rows);
    }
  } catch (...) {
    // A cursor freed in the meantime stays inactive; otherwise the state from before execution is
    // restored.
    if (GetCursorState() != csInactive) SetCursorState(oldState);
    throw;
  }
  if (mode == OCI_DESCRIBE_ONLY)
    SetCursorState(oldState);
  else
    SetCursorState(csExecuted);
  if (callStyle_ == TOCICallStyle::OCI80 && OCIVersion >= 8100 && connection8_->GetConnected()) {
    ub2 offset = 0;
    Check(OCIAttrGet(cursor_->Stmt(), OCI_HTYPE_STMT, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET,
                     errorHandle_));
    errorOffset_ = offset;
  }
  fetchedRows_ = 0;
  return status;
}

// All parameters are bound under one busy lock, and then the cursor is marked csBound.
void TOCICommand::BindParams() {
  {
    TBusyLock lock(connection8_);
    for (int i = 0; i < params_.Count(); ++i) BindParam(static_cast<TOraParamDesc&>(params_[i]));
  }
  SetCursorState(csBound);
}

// TOCICommand::BindObjectParam is defined with the object types (OraObjectParams.cpp).

void TOCICommand::BindParam(TOraParamDesc& param) {
  const std::uint16_t dataType = param.GetDataType();
  ub2 externalType = 0;
  // The parameter kind picks the OCI external type. Object, reference and LOB kinds are bound by
  // their own helpers and return early. An unknown kind is accepted only for a null value, which
  // is bound as a one-byte character.
  switch (dataType) {
    case dkUnknown:
      if (!param.GetNull())
        RaiseError(FormatText("Unknown type of parameter %s.", param.GetName()));
      externalType = SQLT_CHR;
      break;
    case dkString:
      externalType = SQLT_STR;
      break;
    case dkFixedChar:
      externalType = SQLT_AVC;
      break;
    case dkInteger:
    case dkBoolean:
      externalType = SQLT_INT;
      break;
    case dkFloat:
      // Doubles bind as binary double only when both the client library and the server report
      // version 10000 or above; otherwise they bind as float.
      externalType = OCIVersion >= 10000 && connection8_->GetOracleVersion() >= 10000 ? SQLT_BDOUBLE
                                                                                      : SQLT_FLT;
      break;
    case dkDateTime:
      externalType = SQLT_DAT;
      break;
    case dkVarBytes:
      externalType = SQLT_BIN;
      break;
    case dkWideString:
      externalType = SQLT_STR;
      break;
    case dkFixedWideChar:
      externalType = SQLT_AVC;
      break;
    case dkObject:
    case dkArray:
    case dkTable:
    case dkXML:
      BindObjectParam(param, SQLT_NTY);
      return;
    case dkReference:
      BindObjectParam(param, SQLT_REF);
      return;
    case dkOraBlob:
      BindLobParam(param, SQLT_BLOB);
      return;
    case dkOraClob:
      BindLobParam(param, SQLT_CLOB);
      return;
    default:
      RaiseError("Data type is not supported.");
  }

  // Scalar kinds keep their indicators; a description without a value is null.
  if (!param.HasValue()) param.IndicatorPtr()[0] = -1;

  // Quoted markers are bound with their double quotes restored around the name.
  const std::string name = param.IsQuoted() ? "\"" + param.GetName() + "\"" : param.GetName();
  const TParamDirection direction = param.GetParamType();
  void* valuePtr = param.ValueBuffer();
  sb4 valueSize = param.GetSize();
  ub2* lengthCell = nullptr;

  // Only a single value is bound with its own length; the elements of an array
  // bind share one element size.
  const bool singleValue = !param.GetTable() && iterCount_ <= 1;
  if (!param.GetTable()) {
    // Value-only parameters bind just their current value: an input, or, for a SELECT, an
    // input-output or undirected parameter.
    const bool sendsValueOnly =
        singleValue &&
        (direction == pdInput ||
         (sqlType_ == SQL_SELECT && (direction == pdUnknown || direction == pdInputOutput)));
    if (IsStringKind(dataType)) {
      // The value is zero-terminated in place and bound at its own length plus the terminator, so
      // a 3-byte value gives valueSize 4.
      if (sendsValueOnly && param.ValueLength() > 0) {
        param.ValueBuffer()[param.ValueLength()] = std::byte{0};
        valueSize = param.ValueLength() + 1;
      }
      // With a multi-byte connection charset, the bound size is capped at MaxStringSize plus one
      // and the last byte is zeroed so the text stays terminated.
      if (connection8_->CharLength() > 1 && connection8_->MaxStringSize() + 1 < valueSize) {
        valueSize = connection8_->MaxStringSize() + 1;
        param.ValueBuffer()[valueSize - 1] = std::byte{0};
      }
    } else if (IsWideKind(dataType)) {
      if (sendsValueOnly && param.ValueLength() > 0) {
        // Wide values take two bytes per UTF-16 unit plus a two-byte terminator, so 3 units give
        // valueSize 8. The size is capped at MaxStringSize*2+2.
        std::memset(param.ValueBuffer() + param.ValueLength() * 2, 0, 2);
        valueSize = param.ValueLength() * 2 + 2;
      }
      if (connection8_->MaxStringSize() * 2 + 2 < valueSize) {
        valueSize = connection8_->MaxStringSize() * 2 + 2;
        std::memset(param.ValueBuffer() + valueSize - 2, 0, 2);
      }
    } else if (dataType == dkVarBytes) {
      // A var-bytes buffer starts with its two-byte length, which serves as OCI's length cell. The
      // data follows, and at most 2000 bytes are bound.
      valuePtr = param.ValueBuffer() + 2;
      lengthCell = reinterpret_cast<ub2*>(param.ValueBuffer());
      valueSize = std::min<sb4>(2000, param.GetSize() - 2);
    }
  } else if (dataType == dkVarBytes) {
    // Array binds of var bytes use the same prefix layout.
    valuePtr = param.ValueBuffer() + 2;
    lengthCell = reinterpret_cast<ub2*>(param.ValueBuffer());
  }
  // A null parameter of unknown kind binds a single byte.
  if (dataType == dkUnknown) valueSize = 1;

  OCIBind* bind = nullptr;
  const OraText* placeholder = reinterpret_cast<const OraText*>(name.c_str());
  const sb4 placeholderLength = static_cast<sb4>(name.size());
  // An array parameter binds GetLength elements of GetSize bytes each, with indicators two bytes
  // apart. The current element count is written before binding.
  if (param.GetTable()) {
    *param.ActualLengthPtr() = static_cast<ub4>(param.GetLength());
    Check(OCIBindByName(cursor_->Stmt(), &bind, errorHandle_, placeholder, placeholderLength,
                        valuePtr, param.GetSize(), externalType, param.IndicatorPtr(), lengthCell,
                        nullptr, static_cast<ub4>(param.GetLength()), param.ActualLengthPtr(),
                        OCI_DEFAULT));
    Check(OCIBindArrayOfStruct(bind, errorHandle_, static_cast<ub4>(param.GetSize()), 2, 0, 0));
  } else {
    // For iterated execution, each plain parameter must hold at least iterCount_ values spaced
    // GetSize bytes apart; Execute(5) rejects a parameter of length 3.
    if (iterCount_ > 1 && param.GetLength() < iterCount_)
      RaiseError(name + " parameter must be array with length " + std::to_string(iterCount_));
    Check(OCIBindByName(cursor_->Stmt(), &bind, errorHandle_, placeholder, placeholderLength,
                        valuePtr, valueSize, externalType, param.IndicatorPtr(), lengthCell,
                        nullptr, 0, nullptr, OCI_DEFAULT));
    if (iterCount_ > 1)
      Check(OCIBindArrayOfStruct(bind, errorHandle_, static_cast<ub4>(param.GetSize()), 2, 0, 0));
    *param.ActualLengthPtr() = 1;
  }
  param.SetBindHandle(bind);

  // String kinds are tagged with the connection charset and wide kinds with UTF-16.
  ub2 charsetId = 0;
  if (IsStringKind(dataType))
    charsetId = connection8_->CharsetId();
  else if (IsWideKind(dataType))
    charsetId = OCI_UTF16ID;
  if (charsetId != 0)
    Check(OCIAttrSet(bind, OCI_HTYPE_BIND, &charsetId, 2, OCI_ATTR_CHARSET_ID, errorHandle_));

  if (IsStringKind(dataType) || IsWideKind(dataType)) {
    // The maximum data size is the buffer less its terminator, halved for wide kinds. A single
    // input value of length 10 in a 101-byte buffer is capped at min(100, 30) = 30.
    sb4 maxSize = IsWideKind(dataType) ? (param.GetSize() - 1) / 2 : param.GetSize() - 1;
    if (singleValue && (direction == pdUnknown || direction == pdInput) && param.ValueLength() > 0)
      maxSize = std::min<sb4>(maxSize, param.ValueLength() * 3);
    Check(OCIAttrSet(bind, OCI_HTYPE_BIND, &maxSize, 0, OCI_ATTR_MAXDATA_SIZE, errorHandle_));
    // When the client is at 9000 or above and the server at 9200 or above, a single input value
    // also gets its length as its maximum character count.
    if (singleValue && OCIVersion >= 9000 && connection8_->GetOracleVersion() >= 9200 &&
        direction == pdInput && param.ValueLength() > 0) {
      sb4 maxChars = param.ValueLength();
      Check(OCIAttrSet(bind, OCI_HTYPE_BIND, &maxChars, 0, OCI_ATTR_MAXCHAR_SIZE, errorHandle_));
    }
  }
}

// ---------------------------------------------------------------------------
// TOCIRecordSet
// ---------------------------------------------------------------------------

TOCIRecordSet::TOCIRecordSet() : command_(std::make_unique<TOCICommand>()) {}

// Close is attempted on destruction, with its errors swallowed.
TOCIRecordSet::~TOCIRecordSet() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

// Executes once without fetching and classifies the statement as returning rows, plain execution
// or unknown. A statement prepared here is finished on failure. On success it is also finished,
// unless the command is non-blocking, where the background run may still be using it.
void TOCIRecordSet::ExecCommand() {
  bool preparedHere = false;
  if (!command_->GetPrepared()) {
    command_->Prepare();
    preparedHere = true;
  }
  try {
    command_->Execute(1);
  } catch (...) {
    if (preparedHere && command_->GetActive()) {
      try {
        command_->Finish();
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  if (command_->SQLType() == SQL_UNKNOWN)
    commandType_ = TCommandType::Unknown;
  else if (command_->RowsReturn())
    commandType_ = TCommandType::ReturnsRows;
  else
    commandType_ = TCommandType::Exec;
  if (!command_->NonBlocking() && preparedHere && command_->GetActive()) command_->Finish();
}

// Opening twice does nothing. Leftover values and items are cleared first, and a failed open
// closes again so the record set is not left half open. active_ is set only after the fetch setup
// succeeds.
void TOCIRecordSet::Open() {
  if (active_) return;
  FreeComplexValues();
  ClearItems();
  try {
    DoExecFetch();
  } catch (...) {
    try {
      Close();
    } catch (const std::exception&) {
    }
    throw;
  }
  active_ = true;
}

void TOCIRecordSet::DoExecFetch() {
  TOCICommand& cmd = *command_;
  if (!cmd.GetPrepared()) {
    cmd.Prepare();
    preparedHere_ = true;
  }
  // A statement that returns no rows is refused before it runs, so that a data
  // change is never made by an open that fails.
  bool cursorParam = false;
  // A cursor parameter lets a statement that returns no rows by itself pass the first check. The
  // second check, after execution, decides whether rows came back.
  for (int i = 0; i < cmd.Params().Count(); ++i)
    if (cmd.Params()[i].GetDataType() == dkCursor) cursorParam = true;
  if (!cmd.RowsReturn() && !cursorParam) cmd.CheckRowsReturn();
  // A command whose cursor has already been executed is not executed again.
  if (cmd.GetCursorState() < csExecuted) cmd.Execute(1);
  cmd.CheckRowsReturn();
  commandType_ = TCommandType::ReturnsRows;
  InternalInitFields();
  // The cumulative row count baseline restarts at zero, so the first FetchArray difference counts
  // from the start of this query.
  rowCountBefore_ = 0;
}

// Resets all fetch state. A statement this record set prepared is finished. One prepared elsewhere
// stays prepared and only drops back to csPrepared, so it can be executed again.
void TOCIRecordSet::Close() {
  FreeComplexValues();
  ClearItems();
  fetchBuffer_.reset();
  fetchRowSize_ = 0;
  fetchBufferRows_ = 0;
  hasComplexFields_ = false;
  rowCountBefore_ = 0;
  active_ = false;
  fields_.clear();
  if (command_->GetActive()) {
    if (preparedHere_)
      command_->Finish();
    else if (command_->GetCursorState() > csPrepared)
      command_->SetCursorState(csPrepared);
  }
  preparedHere_ = false;
}

// Describes columns from position 1 upward until GetFieldDesc8 reports none, all under one busy
// lock. It then lays out the record and notes whether any top-level column needs the side fetch
// buffer.
void TOCIRecordSet::InternalInitFields() {
  fields_.clear();
  {
    TBusyLock lock(command_->Connection());
    for (int pos = 1;; ++pos) {
      auto field = std::make_unique<TFieldDesc>();
      if (!GetFieldDesc8(pos, *field)) break;
      fields_.push_back(std::move(field));
    }
  }
  InitRecordLayout();
  hasComplexFields_ = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) {
    return f->ParentField == nullptr && IsComplexFieldType(f->DataType);
  });
}

// Describes select-list column pos into field and returns false past the last column. The server
// type picks the kind and Size. Unsupported types raise an error. Required is set when the column
// is not nullable.
bool TOCIRecordSet::GetFieldDesc8(int pos, TFieldDesc& field) {
  TOCICommand& cmd = *command_;
  OCIError* err = cmd.ErrorHandle();
  ub4 count = 0;
  cmd.Check(
      OCIAttrGet(cmd.StmtHandle(), OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, err));
  // The column count is read on each call; pos is 1-based.
  if (static_cast<ub4>(pos) > count) return false;
  void* param = nullptr;
  cmd.Check(OCIParamGet(cmd.StmtHandle(), OCI_HTYPE_STMT, err, &param, static_cast<ub4>(pos)));

  OraText* name = nullptr;
  ub4 nameLength = 0;
  cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &name, &nameLength, OCI_ATTR_NAME, err));
  field.Name = name ? std::string(reinterpret_cast<const char*>(name), nameLength) : std::string();
  field.ColumnName = field.Name;
  field.FieldNo = static_cast<std::uint16_t>(pos);
  field.Length = field.Scale = field.DataSubtype = 0;
  ub2 serverType = 0, size = 0;
  cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &serverType, nullptr, OCI_ATTR_DATA_TYPE, err));
  cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &size, nullptr, OCI_ATTR_DATA_SIZE, err));

  TOCIConnection* conn = cmd.Connection();
  const bool unicode = conn->UseUnicode();
  switch (serverType) {
    case 1:     // VARCHAR2
    case 96: {  // CHAR
      field.Fixed = serverType == 96;
      field.Length = size;
      if (LongStrings || size < 256) {
        // Text under 256 bytes, or any length when LongStrings is set, is kept as a string and not
        // a memo. Short text lives in the record at four bytes per character plus a terminator, or
        // two bytes per UTF-16 unit: size 20 gives 81 bytes, or 42 in Unicode mode.
        if (size < 32 || FlatBuffers) {
          field.DataType = unicode ? dkWideString : dkString;
          field.Size =
              static_cast<std::uint16_t>(unicode ? size * 2 + 2 : size * kClientCharBytes + 1);
        } else {
          // Text from 32 bytes up is kept outside the record, which holds only a pointer slot.
          field.DataType = unicode ? dkExtWideString : dkExtString;
          field.Size = kPointerSlotSize;
        }
      } else {
        field.DataType = dkMemo;
        field.DataSubtype = unicode ? dkWideString : dkString;
        field.Size = kPointerSlotSize;
      }
      break;
    }
    case 2: {  // NUMBER
      sb2 precision = 0;
      sb1 scale = 0;
      cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &precision, nullptr, OCI_ATTR_PRECISION, err));
      cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &scale, nullptr, OCI_ATTR_SCALE, err));
      int p = precision, s = scale;
      // Scale -127 with a positive precision marks a float column. Its precision is scaled by
      // 0.30103 to a digit count, so precision 126 gives ceil(37.93) = 38.
      const bool floatColumn = s == -127 && p > 0;
      if (FieldsAsString) {
        field.DataType = unicode ? dkWideString : dkString;
        field.DataSubtype = dkNumber;
        field.Scale = static_cast<std::uint16_t>(std::abs(s));
        // No precision gives 38 digits in 46 bytes. Otherwise the size is the digits plus three
        // bytes, at least 17 for floats. NUMBER(10,2) gives Length 10 and Size 13, doubled in
        // Unicode mode.
        if (p < 1) {
          field.Length = 38;
          field.Size = 46;
        } else {
          field.Length = static_cast<std::uint16_t>(floatColumn ? std::ceil(p * 0.30103) : p);
          field.Size = static_cast<std::uint16_t>(field.Length + 3);
          if (floatColumn && field.Size < 17) field.Size = 17;
        }
        if (unicode) field.Size = static_cast<std::uint16_t>(field.Size * 2);
        break;
      }
      if (floatColumn) {
        field.Length = static_cast<std::uint16_t>(std::ceil(p * 0.30103));
        field.Scale = 127;
      } else {
        // A NUMBER without precision counts as 38 digits, and scale -127 on such a column counts
        // as scale 0.
        if (p == 0) p = 38;
        if (s == -127) s = 0;
        field.Length = static_cast<std::uint16_t>(p);
        field.Scale = static_cast<std::uint16_t>(std::abs(s));
      }
      // NUMBER(9) with scale 0 becomes dkInteger when integers are enabled; float columns carry
      // Scale 127 and never qualify. Beyond 15 digits the exact dkNumber is used when enabled, so
      // a NUMBER without precision (38 digits) is exact. Everything else is a double.
      if (conn->EnableIntegers() && field.Length <= 9 && field.Scale == 0) {
        field.DataType = dkInteger;
        field.Size = 4;
      } else if (conn->EnableNumbers() && field.Length > 15) {
        field.DataType = dkNumber;
        field.Size = kPointerSlotSize;
      } else {
        field.DataType = dkFloat;
        field.Size = 8;
      }
      break;
    }
    case 8:  // LONG
      field.DataType = dkMemo;
      field.Size = kPointerSlotSize;
      break;
    case 11:  // ROWID
      field.DataType = dkString;
      field.DataSubtype = 100;
      field.Length = 18;
      field.Size = 19;
      break;
    case 12:  // DATE
      field.DataType = dkDateTime;
      field.Size = 7;
      break;
    case 23:  // RAW
      // RAW read as text gets Length size*2 and a one-byte terminator, or in Unicode mode Length
      // size*4 and two terminator bytes.
      if (FieldsAsString || RawAsString) {
        if (unicode) {
          field.DataType = dkWideString;
          field.Length = static_cast<std::uint16_t>(size * 4);
          field.Size = static_cast<std::uint16_t>(field.Length + 2);
        } else {
          field.DataType = dkString;
          field.Length = static_cast<std::uint16_t>(size * 2);
          field.Size = static_cast<std::uint16_t>(field.Length + 1);
        }
      } else {
        field.Length = size;
        // Binary RAW below 32 bytes sits in the record after a two-byte length; longer values go
        // to an external slot.
        if (size < 32 || FlatBuffers) {
          field.DataType = dkVarBytes;
          field.Size = static_cast<std::uint16_t>(size + 2);
        } else {
          field.DataType = dkExtVarBytes;
          field.Size = kPointerSlotSize;
        }
      }
      break;
    case 24:  // LONG RAW
      field.DataType = dkBlob;
      field.Size = kPointerSlotSize;
      break;
    case 100:
    case 101:
      field.DataType = dkFloat;
      field.Size = 8;
      break;
    case 104:  // UROWID
      // A UROWID under 5 bytes takes 18 characters. Longer ones take ceil(size*1.34), so size 100
      // gives 134.
      if (size < 5) {
        field.DataSubtype = 100;
        field.Length = 18;
      } else {
        field.DataSubtype = 114;
        field.Length = static_cast<std::uint16_t>(std::ceil(size * 1.34));
      }
      field.DataType = unicode ? dkWideString : dkString;
      field.Size = static_cast<std::uint16_t>(field.Length + 1);
      if (unicode) field.Size = static_cast<std::uint16_t>(field.Size * 2);
      break;
    case 112:
      field.DataType = dkOraClob;
      field.Size = kPointerSlotSize;
      break;
    case 113:
      field.DataType = dkOraBlob;
      field.Size = kPointerSlotSize;
      break;
    case 114:
      field.DataType = dkBFile;
      field.Size = kPointerSlotSize;
      break;
    case 115:
      field.DataType = dkCFile;
      field.Size = kPointerSlotSize;
      break;
    case 116:
      field.DataType = dkCursor;
      field.Size = kPointerSlotSize;
      break;
    default:
      // Named types (108, 110), labels, time stamps and intervals are not fetched
      // by this record set.
      RaiseError("Data type is not supported.");
  }
  ub1 nullable = 1;
  cmd.Check(OCIAttrGet(param, OCI_DTYPE_PARAM, &nullable, nullptr, OCI_ATTR_IS_NULL, err));
  // Required holds only for a column the server reports as not nullable.
  field.Required = nullable == 0;
  return true;
}

namespace {

// The kind a column is fetched as: a memo held as text is fetched as the string
// kept outside the record of the same width.
std::uint16_t FetchedAs(const TFieldDesc& field) {
  if (field.DataType == dkMemo)
    return field.DataSubtype == dkWideString ? dkExtWideString : dkExtString;
  return field.DataType;
}

}  // namespace

// Bytes one row needs in the side buffer: external text takes four bytes per character plus a
// terminator (Length 100 gives 401), wide text two bytes per unit plus two, var bytes the data
// plus a two-byte length, an exact number 22 bytes, XML 8, and LOB locators and other kinds one
// pointer.
std::size_t TOCIRecordSet::FetchSlotSize(const TFieldDesc& field) const {
  switch (FetchedAs(field)) {
    case dkExtString:
      return static_cast<std::size_t>(field.Length) * kClientCharBytes + 1;
    case dkExtWideString:
      return static_cast<std::size_t>(field.Length) * 2 + 2;
    case dkExtVarBytes:
      return static_cast<std::size_t>(field.Length) + 2;
    case dkNumber:
      return 22;
    case dkXML:
      return 8;
    default:
      return sizeof(void*);
  }
}

// Sums the 8-byte-rounded slot sizes of the top-level complex fields that come before field in
// fields_. Slots of 401 and 22 bytes put the third slot at 408 + 24 = 432. The order and rounding
// must match AllocFetchBuffer; a field not found gets the full row size.
std::size_t TOCIRecordSet::FetchSlotOffset(const TFieldDesc& field) const {
  std::size_t offset = 0;
  for (const auto& f : fields_) {
    if (f->ParentField != nullptr || !IsComplexFieldType(f->DataType)) continue;
    if (f.get() == &field) return offset;
    offset += (FetchSlotSize(*f) + 7) & ~std::size_t{7};
  }
  return offset;
}

// Allocates fetchRows_ zeroed rows, each the sum of the rounded slot sizes. fetchLocators_ is
// cleared before the old buffer is replaced.
void TOCIRecordSet::AllocFetchBuffer() {
  fetchLocators_.Clear();
  fetchRowSize_ = 0;
  for (const auto& f : fields_)
    if (f->ParentField == nullptr && IsComplexFieldType(f->DataType))
      fetchRowSize_ += (FetchSlotSize(*f) + 7) & ~std::size_t{7};
  fetchBufferRows_ = fetchRows_;
  fetchBuffer_.reset(new std::byte[fetchRowSize_ * static_cast<std::size_t>(fetchBufferRows_)]());
}

// Defines one column for array fetch. Kinds held in the record are defined at firstRecord +
// Offset, with recordSkip between rows. Complex kinds go to their slot in the side buffer, with
// fetchRowSize_ between rows. Indicators always stay in the record, so the indicator skip is
// recordSkip.
void TOCIRecordSet::DefineArrayData(TFieldDesc& field, std::byte* firstRecord,
                                    std::size_t recordSkip, int) {
  TOCICommand& cmd = *command_;
  OCIError* err = cmd.ErrorHandle();
  void* valuePtr;
  sb4 valueSize;
  ub2 externalType;
  ub2* lengthCell = nullptr;
  ub4 valueSkip = static_cast<ub4>(recordSkip);
  ub4 lengthSkip = 0;
  const bool complex = IsComplexFieldType(field.DataType);
  std::byte* slot = complex ? fetchBuffer_.get() + FetchSlotOffset(field) : nullptr;
  if (complex) valueSkip = static_cast<ub4>(fetchRowSize_);
  const std::uint16_t fetchedAs = FetchedAs(field);

  switch (fetchedAs) {
    case dkString:
    case dkWideString:
      valuePtr = firstRecord + field.Offset;
      valueSize = field.Size;
      externalType = SQLT_STR;
      break;
    case dkExtString:
    case dkExtWideString:
      valuePtr = slot;
      valueSize = static_cast<sb4>(FetchSlotSize(field));
      externalType = SQLT_STR;
      break;
    case dkInteger:
      valuePtr = firstRecord + field.Offset;
      valueSize = 4;
      externalType = SQLT_INT;
      break;
    case dkFloat:
      valuePtr = firstRecord + field.Offset;
      valueSize = 8;
      externalType = SQLT_FLT;
      break;
    case dkDateTime:
      valuePtr = firstRecord + field.Offset;
      valueSize = 7;
      externalType = SQLT_DAT;
      break;
    case dkVarBytes:
      // For var bytes, the two-byte length prefix is OCI's length cell and moves by the same skip
      // as the value.
      lengthCell = reinterpret_cast<ub2*>(firstRecord + field.Offset);
      valuePtr = firstRecord + field.Offset + 2;
      valueSize = field.Size - 2;
      externalType = SQLT_BIN;
      lengthSkip = valueSkip;
      break;
    case dkExtVarBytes:
      lengthCell = reinterpret_cast<ub2*>(slot);
      valuePtr = slot + 2;
      valueSize = field.Length;
      externalType = SQLT_BIN;
      lengthSkip = valueSkip;
      break;
    case dkNumber:  // the exact 22-byte NUMBER, read as a TOraNumber
      valuePtr = slot;
      valueSize = static_cast<sb4>(sizeof(OCINumber));
      externalType = SQLT_VNU;
      break;
    case dkOraBlob:
    case dkOraClob:
      // LOB locators are allocated into this column's slot in every buffered row before the
      // define, since OCI fetches into existing locators.
      AllocLobSlots(fetchLocators_, slot, fetchRowSize_, fetchBufferRows_);
      valuePtr = slot;
      valueSize = sizeof(OCILobLocator*);
      externalType = field.DataType == dkOraBlob ? SQLT_BLOB : SQLT_CLOB;
      break;
    default:
      RaiseError("Data type is not supported.");
  }
  OCIDefine* define = nullptr;
  sb2* indicator = Indicator(firstRecord, field);
  cmd.Check(OCIDefineByPos(cmd.StmtHandle(), &define, err, field.FieldNo, valuePtr, valueSize,
                           externalType, indicator, lengthCell, nullptr, OCI_DEFAULT));
  field.DefineHandle = define;
  ub2 charsetId = 0;
  // Charset tagging matches the bind side: the connection charset for byte text and UTF-16 for
  // wide text.
  if (fetchedAs == dkString || fetchedAs == dkExtString)
    charsetId = cmd.Connection()->CharsetId();
  else if (fetchedAs == dkWideString || fetchedAs == dkExtWideString)
    charsetId = OCI_UTF16ID;
  if (charsetId != 0)
    cmd.Check(OCIAttrSet(define, OCI_HTYPE_DEFINE, &charsetId, 2, OCI_ATTR_CHARSET_ID, err));
  cmd.Check(
      OCIDefineArrayOfStruct(define, err, valueSkip, static_cast<ub4>(recordSkip), lengthSkip, 0));
}

// Fetches up to ItemCount rows into block and returns how many arrived. Every top-level column is
// defined again for each block because records move between blocks. The side buffer is reallocated
// when the batch size has grown.
int TOCIRecordSet::FetchArray(TBlockHeader* block) {
  TOCICommand& cmd = *command_;
  OCIError* err = cmd.ErrorHandle();
  if (hasComplexFields_ && (!fetchBuffer_ || fetchBufferRows_ < fetchRows_)) AllocFetchBuffer();
  {
    TBusyLock lock(cmd.Connection());
    std::byte* firstRecord = RecordOf(ItemOf(block, 0));
    // The record stride is the distance between the first two items. A one-item block gives 0,
    // which is unused when only one row is fetched.
    const std::size_t skip = static_cast<std::size_t>(
        reinterpret_cast<std::byte*>(ItemOf(block, 1 < block->ItemCount ? 1 : 0)) -
        reinterpret_cast<std::byte*>(ItemOf(block, 0)));
    const std::size_t recordSkip = skip != 0 ? skip : 0;
    for (auto& field : fields_)
      if (field->ParentField == nullptr) DefineArrayData(*field, firstRecord, recordSkip, 0);
  }
  sword status;
  {
    TBusyLock lock(cmd.Connection());
    status = lock.Result(OCIStmtFetch(cmd.StmtHandle(), err, static_cast<ub4>(block->ItemCount),
                                      OCI_FETCH_NEXT, OCI_DEFAULT));
  }
  // End of data is not an error; it ends the record set below.
  if (status != OCI_SUCCESS && status != OCI_NO_DATA) cmd.Check(status);
  ub4 rowCount = 0;
  cmd.Check(
      OCIAttrGet(cmd.StmtHandle(), OCI_HTYPE_STMT, &rowCount, nullptr, OCI_ATTR_ROW_COUNT, err));
  // OCI's row count is cumulative over the query, so this block's rows are the difference: a count
  // going from 25 to 40 yields 15.
  int rows = static_cast<int>(rowCount - rowCountBefore_);
  rowCountBefore_ = rowCount;
  if (rows < 0) rows = 0;
  // A value longer than its define comes cut, its indicator holding the length it
  // had. The last block of a query reports that only there (its status is the
  // end of the data, not the warning), and a cut value must not pass as whole.
  for (int i = 0; i < rows; ++i) {
    std::byte* record = RecordOf(ItemOf(block, i));
    for (const auto& field : fields_)
      if (field->ParentField == nullptr && *Indicator(record, *field) > 0)
        RaiseOraError(1406, "ORA-01406: fetched column value was truncated");
  }
  if (status == OCI_NO_DATA) endOfData_ = true;
  // The cursor enters csFetching on the first fetch and keeps any later state.
  if (cmd.GetCursorState() < csFetching) cmd.SetCursorState(csFetching);
  cmd.SetFetchedRows(rows);
  return rows;
}

// Fetches one block. Returns false at end of data, when the record set is closed, or when the
// cursor is inactive or canceled. Complex values are copied out of the side buffer, which the next
// fetch overwrites, into allocations owned by complexValues_. Each record's slot gets a pointer to
// its copy, or null for a null value.
bool TOCIRecordSet::Fetch() {
  if (endOfData_ || !active_) return false;
  const TCursorState state = command_->GetCursorState();
  if (state == csInactive || state == csCanceled) return false;
  TBlockHeader* block = AllocBlock(fetchRows_);
  int rows = 0;
  try {
    rows = FetchArray(block);
  } catch (...) {
    // A failed fetch frees its block before rethrowing.
    FreeBlock(block);
    throw;
  }
  const std::size_t complexBefore = complexValues_.size();
  for (int i = 0; i < rows; ++i) {
    TItemHeader* item = ItemOf(block, i);
    std::byte* record = RecordOf(item);
    if (hasComplexFields_) {
      std::byte* row = fetchBuffer_.get() + fetchRowSize_ * static_cast<std::size_t>(i);
      for (const auto& field : fields_) {
        if (field->ParentField != nullptr || !IsComplexFieldType(field->DataType)) continue;
        std::byte* slot = row + FetchSlotOffset(*field);
        std::byte* value = nullptr;
        if (!GetNull(record, *field)) {
          std::size_t length = 0;
          const std::uint16_t fetchedAs = FetchedAs(*field);
          // External text is copied up to and including its terminator, never beyond the slot.
          if (fetchedAs == dkExtString) {
            length = strnlen(reinterpret_cast<const char*>(slot), FetchSlotSize(*field)) + 1;
          } else if (fetchedAs == dkExtWideString) {
            // Wide text is scanned for a two-byte zero within the slot; n units give (n+1)*2
            // bytes.
            std::size_t n = 0;
            const std::size_t cap = FetchSlotSize(*field) / 2;
            while (n < cap && (slot[2 * n] != std::byte{0} || slot[2 * n + 1] != std::byte{0})) ++n;
            length = (n + 1) * 2;
          } else if (field->DataType == dkExtVarBytes) {
            // Var bytes copy their two-byte length prefix plus the data.
            ub2 n;
            std::memcpy(&n, slot, sizeof n);
            length = static_cast<std::size_t>(n) + 2;
          } else if (field->DataType == dkNumber) {
            length = sizeof(OCINumber);
          }
          if (field->DataType == dkOraBlob || field->DataType == dkOraClob) {
            // A LOB is wrapped by LobRecordValue from its locator instead of being copied byte for
            // byte.
            complexValues_.push_back(LobRecordValue(command_->Connection()->GetSvcCtx(), slot,
                                                    field->DataType == dkOraClob));
            value = complexValues_.back().get();
          } else if (length > 0) {
            complexValues_.push_back(std::unique_ptr<std::byte[]>(new std::byte[length]()));
            value = complexValues_.back().get();
            std::memcpy(value, slot, std::min(length, FetchSlotSize(*field)));
          }
        }
        std::memcpy(record + field->Offset, &value, sizeof value);
      }
    }
    AppendItem(item);
  }
  // An empty fetch frees its block and ends the record set. Otherwise the block's count of new
  // values is queued for ReleaseBlock.
  if (rows == 0) {
    FreeBlock(block);
    endOfData_ = true;
  } else {
    complexCounts_.emplace_back(block, complexValues_.size() - complexBefore);
  }
  return rows > 0;
}

// Frees the complex values of the oldest fetched block only. Values are stored in fetch order, so
// blocks must be released in that order; any other block is ignored.
void TOCIRecordSet::ReleaseBlock(TBlockHeader* block) {
  if (complexCounts_.empty() || complexCounts_.front().first != block) return;
  const auto count = static_cast<std::ptrdiff_t>(complexCounts_.front().second);
  complexValues_.erase(complexValues_.begin(), complexValues_.begin() + count);
  complexCounts_.pop_front();
}

void TOCIRecordSet::FreeComplexValues() {
  complexValues_.clear();
  complexCounts_.clear();
}

TFieldType TOCIRecordSet::FieldTypeOf(const TFieldDesc& field) const {
  if (field.DataType == dkMemo) return ftMemo;
  return GetFieldType(field.DataType);
}

// Reads one field of a record as a variant; a null indicator gives Null. CHAR columns lose
// trailing spaces when TrimFixedChar is set, and text gets CR added before LF when the connection
// converts line ends.
TVariant TOCIRecordSet::GetFieldValue(const TFieldDesc& field, const std::byte* record) const {
  if (GetNull(record, field)) return TVariant::Null();
  const std::byte* data = record + field.Offset;
  const bool convertEOL = command_->Connection() && command_->Connection()->ConvertEOL();
  auto text = [&](std::string s) {
    if (field.Fixed && TrimFixedChar)
      while (!s.empty() && s.back() == ' ') s.pop_back();
    return TVariant::FromString(convertEOL ? AddCR(s) : s);
  };
  switch (FetchedAs(field)) {
    case dkString:
      // In-record text may fill its Size without a terminator, so its length is bounded by Size.
      return text(std::string(reinterpret_cast<const char*>(data),
                              strnlen(reinterpret_cast<const char*>(data), field.Size)));
    case dkExtString: {
      const char* p;
      std::memcpy(&p, data, sizeof p);
      return p ? text(p) : TVariant::Null();
    }
    case dkWideString:
    case dkExtWideString: {
      const std::byte* p = data;
      std::size_t cap = field.Size / 2;
      // External wide text, wide memos included, is read through its pointer, with room for Length
      // units plus the terminator. In-record text uses Size/2 units.
      if (field.DataType != dkWideString) {
        std::memcpy(&p, data, sizeof p);
        if (p == nullptr) return TVariant::Null();
        cap = static_cast<std::size_t>(field.Length) + 1;
      }
      std::u16string s(cap, u'\0');
      std::memcpy(s.data(), p, cap * 2);
      std::size_t n = s.find(u'\0');
      return text(Utf16ToUtf8(s.data(), n == std::u16string::npos ? cap : n));
    }
    case dkInteger: {
      std::int32_t v;
      std::memcpy(&v, data, sizeof v);
      return TVariant::FromInt(v);
    }
    case dkFloat: {
      double v;
      std::memcpy(&v, data, sizeof v);
      return TVariant::FromFloat(v);
    }
    case dkDateTime: {
      const auto* bytes = reinterpret_cast<const unsigned char*>(data);
      // A first byte below 100 or an all-zero value reads as null; a date that fails to decode
      // gives 0.
      if (bytes[0] < 100 || std::all_of(bytes, bytes + 7, [](unsigned char b) { return b == 0; }))
        return TVariant::Null();
      double v = 0;
      if (!OraDateToDateTime(bytes, v)) v = 0;
      return TVariant::FromDateTime(v);
    }
    case dkVarBytes: {
      ub2 n;
      std::memcpy(&n, data, sizeof n);
      return TVariant::FromBytes(std::string(reinterpret_cast<const char*>(data + 2), n));
    }
    case dkExtVarBytes: {
      const std::byte* p;
      std::memcpy(&p, data, sizeof p);
      if (p == nullptr) return TVariant::Null();
      ub2 n;
      std::memcpy(&n, p, sizeof n);
      return TVariant::FromBytes(std::string(reinterpret_cast<const char*>(p + 2), n));
    }
    case dkNumber: {
      // The exact value as decimal text; AsFloat and AsInteger read it as a number.
      const std::byte* p;
      std::memcpy(&p, data, sizeof p);
      if (p == nullptr) return TVariant::Null();
      OCINumber number;
      std::memcpy(&number, p, sizeof number);
      return TVariant::FromString(TOraNumber(number).AsString());
    }
    case dkOraBlob:
    case dkOraClob: {
      const std::byte* p;
      std::memcpy(&p, data, sizeof p);
      if (p == nullptr) return TVariant::Null();
      // LOB contents come back as bytes for BLOB and as text for CLOB.
      std::string value = LobRecordText(p);
      if (field.DataType == dkOraBlob) return TVariant::FromBytes(std::move(value));
      return TVariant::FromString(convertEOL ? AddCR(value) : value);
    }
    default:
      return TVariant::Null();
  }
}
