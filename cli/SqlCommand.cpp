// mirotab-cli sql -c CONNECT STATEMENT: runs one statement on the server the window
// connects to. A query prints a header line of column names and its rows, fields
// separated by tabs (NULL empty, numbers with ".", dates dd.mm.yyyy and the time when
// it is not midnight); any other statement prints how many rows it processed and is
// committed.

#include <unistd.h>

#include <iostream>
#include <optional>
#include <ostream>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/ConnectOptions.h"
#include "loader/Main.h"
#include "loader/QueryText.h"
#include "oracle/Ora.h"

namespace {

int Sql(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TConnectOptions connect;
  std::string statement;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const auto error = ParseConnectOption(args, i, connect)) {
      if (!error->empty()) return CliUsageError(err, *error);
    } else if (statement.empty() && a.size() > 1 && a[0] == '-') {
      return CliUsageError(err, "unknown option '" + a + "'");
    } else {
      // The words of the statement, so that it may be given unquoted.
      if (!statement.empty()) statement += ' ';
      statement += a;
    }
  }
  if (statement.empty()) return CliUsageError(err, "sql needs a statement");

  TCliView view(out, err, false);
  TMFOptions options;
  options.SaveConnectString = false;
  TMF mf(view, options);
  auto press = [&mf](void (TMF::*handler)()) {
    return mf.Run(handler) && mf.LastResult() == TStepResult::Done;
  };
  if (!press(&TMF::FormCreate)) return kExitFailure;
  if (!PrepareConnect(connect, view, err)) return kExitFailure;
  if (!press(&TMF::Button2Click)) return kExitFailure;
  SaveConnect(connect, mf.IniPath());

  const bool ok = mf.Run([&] {
    TOraQuery query;
    query.SetConnection(mf.OraSession1.get());
    query.SQL().Add(statement);
    query.Execute();
    if (query.Active()) {
      WriteRows(query, out);
    } else {
      out << "Обработано строк: " << query.RowsAffected() << "\n";
    }
    out.flush();
  });
  return ok ? kExitOk : kExitFailure;
}

const bool registered = RegisterCliCommand({
    "sql",
    "[-c CONNECT] [--password-stdin] [--save] STATEMENT",
    "Run one statement on the server. A query prints a header of column names and\n"
    "its rows, tab-separated; any other statement prints the rows it processed.",
    50,
    Sql,
    std::string(kConnectOptionsHelp) + kPasswordSourcesHelp,
    "  mirotab-cli sql -c demo/demo@/tmp/demo.db \"SELECT * FROM CLIENTS\"\n"
    "  mirotab-cli sql -c scott@ORCL \"DELETE FROM CLIENTS WHERE BALANCE < 0\"\n",
});

}  // namespace
