// Thin RAII owners for SQLite connections and statements, used by every part of
// the engine. Errors of SQLite itself become OraError; a message that a custom
// function raised as "ORA-NNNNN: text" keeps its Oracle number.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "ociemu/server/Server.h"

namespace ociemu {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using DbHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// Turns the connection's last error into an OraError. Messages raised by the
// engine's own SQL functions start with "ORA-" and keep their number; busy and
// locked databases become ORA-00054; anything else is an internal error
// ORA-00600 carrying SQLite's text.
OraError SqliteError(sqlite3* db, int rc);

// Runs SQL without results; throws OraError.
void Exec(sqlite3* db, std::string_view sql);

// Prepares one statement; throws OraError.
StmtHandle Prepare(sqlite3* db, std::string_view sql);

// Steps a statement; returns true for a row, false when done; throws OraError.
bool Step(sqlite3* db, sqlite3_stmt* st);

inline std::string ColumnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<size_t>(sqlite3_column_bytes(st, i)))
           : std::string();
}

// Quotes an SQLite identifier with double quotes.
std::string QuoteIdent(std::string_view name);
// Quotes an SQLite string literal.
std::string QuoteText(std::string_view text);

}  // namespace ociemu
