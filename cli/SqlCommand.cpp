// mirotab-cli sql -c CONNECT [--csv] [--null TEXT] STATEMENT: runs one statement on
// the server the window connects to. A query prints a header line of column names
// and its rows; any other statement prints how many rows it processed and is
// committed.
//
// Values are printed as the table holds them: numbers with all their digits and
// never in exponent form (read exactly, not through a double), dates dd.mm.yyyy
// with hh:mm:ss when the time is not midnight, RAW and BLOB as upper-case hexadecimal, CLOB as its
// whole text, NULL as the --null text (empty by default). The default layout separates fields with
// tabs and escapes backslash, tab, line feed and carriage return in values as
// \\, \t, \n and \r; --csv writes RFC 4180 CSV instead (CRLF line ends, fields
// quoted when they hold a comma, quote or line break).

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

struct TSqlOutput {
  bool csv = false;
  std::string nullText;
};

std::string HexText(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The value of a non-null field as text.
std::string ValueText(const TField& field) {
  switch (field.DataType()) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftOraBlob:
      return HexText(field.AsString());
    case ftxNumber:  // the exact number's decimal text
      return field.AsString();
    default:  // doubles with their shortest digits, dates, integers and strings
      return FieldText(field);
  }
}

std::string TabField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Writes the header and the rows, one line per row as it is read.
void WriteResult(TDataSet& dataSet, const TSqlOutput& format, std::ostream& out) {
  const char* separator = format.csv ? "," : "\t";
  const char* lineEnd = format.csv ? "\r\n" : "\n";
  auto field = [&](const std::string& text) {
    return format.csv ? CsvField(text) : TabField(text);
  };
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    if (i > 0) out << separator;
    out << field(dataSet.Fields(i).FieldName());
  }
  out << lineEnd;
  for (; !dataSet.Eof(); dataSet.Next()) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
      if (i > 0) out << separator;
      const TField& f = dataSet.Fields(i);
      // The NULL text is written as given.
      out << (f.IsNull() ? format.nullText : field(ValueText(f)));
    }
    out << lineEnd;
  }
}

int Sql(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TConnectOptions connect;
  TSqlOutput format;
  std::string statement;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (const auto error = ParseConnectOption(args, i, connect)) {
      if (!error->empty()) return CliUsageError(err, *error);
    } else if (a == "--csv") {
      format.csv = true;
    } else if (a == "--null") {
      if (i + 1 == args.size()) return CliUsageError(err, a + " needs a text");
      format.nullText = args[++i];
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
  // Wide NUMBER columns come as exact numbers, not doubles.
  mf.OraSession1->Options().EnableNumbers = true;
  if (!press(&TMF::Button2Click)) return kExitFailure;
  SaveConnect(connect, mf.IniPath());

  const bool ok = mf.Run([&] {
    TOraQuery query;
    query.SetConnection(mf.OraSession1.get());
    query.SQL().Add(statement);
    query.SetUniDirectional(true);  // rows are written as they are read
    query.SetFetchRows(500);
    query.Execute();
    if (query.Active()) {
      WriteResult(query, format, out);
    } else {
      out << "Обработано строк: " << query.RowsAffected() << "\n";
    }
    out.flush();
  });
  return ok ? kExitOk : kExitFailure;
}

const bool registered = RegisterCliCommand({
    "sql",
    "[-c CONNECT] [--password-stdin] [--save] [--csv] [--null TEXT] STATEMENT",
    "Run one statement on the server. A query prints a header of column names and\n"
    "its rows, tab-separated (\\, tab, line feed and carriage return in values\n"
    "escaped as \\\\, \\t, \\n, \\r) or, with --csv, as RFC 4180 CSV; NULL prints as\n"
    "TEXT of --null (empty by default). Numbers keep all their digits, dates print\n"
    "dd.mm.yyyy [hh:mm:ss], RAW and BLOB as hexadecimal, CLOB whole. Any other\n"
    "statement prints the rows it processed.",
    50,
    Sql,
    std::string(kConnectOptionsHelp) +
        "  --csv                  write RFC 4180 CSV instead of tab-separated lines\n"
        "  --null TEXT            write NULL as TEXT (empty by default)\n" +
        kPasswordSourcesHelp,
    "  mirotab-cli sql -c demo/demo@/tmp/demo.db \"SELECT * FROM CLIENTS\"\n"
    "  mirotab-cli sql -c demo/demo@/tmp/demo.db --csv --null NULL \"SELECT * FROM CLIENTS\"\n"
    "  mirotab-cli sql -c scott@ORCL \"DELETE FROM CLIENTS WHERE BALANCE < 0\"\n",
});

}  // namespace
