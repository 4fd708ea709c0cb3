/*
 * Wraps the SQLite calls the engine makes so that each failure is thrown as an OraError. Exec,
 * Prepare and Step send any unexpected result code through SqliteError, which reads the
 * connection's message and maps it. The quoting helpers double their delimiter so that names and
 * text can be spliced into generated SQL.
 */
#include "ociemu/server/Sqlite.h"

#include <cstdlib>
#include <cstring>

#include "ociemu/server/Errors.h"

namespace ociemu {

OraError SqliteError(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  std::string text = msg ? msg : "";
  // More than nine characters means at least one character after "ORA-" and five digits. atoi then
  // reads the leading digits, so "ORA-01400: x" keeps 1400.
  if (text.rfind("ORA-", 0) == 0 && text.size() > 9) {
    int code = std::atoi(text.c_str() + 4);
    return OraError(code, text);
  }
  // The low byte of an extended result code is its primary code, so busy and locked variants also
  // map to 54.
  int primary = rc & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Ora(54);
  if (primary == SQLITE_FULL) return MakeError(1653, "unable to extend table: " + text);
  if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR)
    return MakeError(1114, "IO error writing block to file: " + text);
  return MakeError(600, "internal error code, arguments: [sqlite], [" + std::to_string(rc) +
                            "], [" + text + "]");
}

void Exec(sqlite3* db, std::string_view sql) {
  std::string s(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) throw SqliteError(db, rc);
}

StmtHandle Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
  // The handle takes ownership before the check, so anything prepared is finalized if the throw
  // follows.
  StmtHandle h(st);
  if (rc != SQLITE_OK) throw SqliteError(db, rc);
  return h;
}

bool Step(sqlite3* db, sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  OraError e = SqliteError(db, rc);
  sqlite3_reset(st);
  throw e;
}

std::string QuoteIdent(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

std::string QuoteText(std::string_view text) {
  std::string r = "'";
  for (char c : text) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}

}  // namespace ociemu
