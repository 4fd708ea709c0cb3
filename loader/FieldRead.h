// One field of the current record of the open table, read and converted for its column:
// the value its collection element receives, NULL, a value that does not convert, or a value
// that exists but cannot be stored (longer than a column holds, memo file unreadable).
#pragma once

#include <cstdint>
#include <string>

#include "loader/FieldValues.h"
#include "loader/ServerObjects.h"

struct TFieldRead {
  TValueKind Kind = TValueKind::Null;
  bool NotLoaded = false;  // with Kind Null: the file holds a value that is not stored
  std::string Reason;      // why, for the log; empty when the load has said so already
  std::string Text;        // VARCHAR2 or CLOB text, BLOB bytes, or the raw value of a failure
  TNumberValue Number;     // NUMBER value
  TDateTime Date = 0.0;    // DATE value
};

// Reads field.Index of the current record (Visual FoxPro null flags, memo text, the
// conversion by the DBF type letter); text in codePage. memo is a buffer kept by the caller
// across calls.
TFieldRead ReadFieldValue(const TLoadField& field, const TCodePage& codePage, std::string& memo);

// The one log line for memo columns when the memo file cannot be read; empty when it can or
// when no loaded field is a memo.
std::string MemoFileProblemLine(const std::vector<TLoadField>& fields);

// "Запись <n>, поле <name>: <reason>, загружено NULL!"
std::string NotLoadedLine(std::int64_t record, const std::string& field, const std::string& reason);
