// SQL that the loader tests run on the engine database a connect string names
// (scott/tiger@DB), each in a session of its own, to see what a load left in the tables.
#pragma once

#include <sstream>
#include <string>

#include "loader/QueryText.h"
#include "oracle/Ora.h"
#include "oracle/OraCall.h"

// Runs sql on a new session; a query is opened and handed to read, any other statement is
// executed and committed. Numbers are read exactly, as mirotab-cli sql shows them.
template <typename Read>
void EngineRun(const std::string& connect, const std::string& sql, Read read) {
  if (!oci::LoadedOCI() && oci::OCIDLL.empty()) oci::OCIDLL = MIROTAB_ENGINE_PATH;
  TOraSession session;
  session.SetConnectPrompt(false);
  session.SetUsername("scott");
  session.SetPassword("tiger");
  session.SetServer(connect.substr(connect.find('@') + 1));
  session.Options().EnableNumbers = true;
  session.SetConnected(true);
  TOraQuery query;
  query.SetConnection(&session);
  query.SQL().Add(sql);
  if (sql.rfind("SELECT", 0) != 0 && sql.rfind("select", 0) != 0) {
    query.ExecSQL();
    session.Commit();
    return;
  }
  query.Open();
  read(query);
}

// A query's rows as the loader's read-back prints them (a header, tab-separated fields);
// "" for any other statement.
inline std::string EngineSql(const std::string& connect, const std::string& sql) {
  std::ostringstream out;
  EngineRun(connect, sql, [&](TOraQuery& query) { WriteRows(query, out); });
  return out.str();
}
