// mirotab-cli structure FILE [--encoding dos|win]: the structure read of the window, printed
// as the log would show it (the listing lines, then the record count line).

#include <ostream>

#include "cli/Commands.h"
#include "dbf/Dbf.h"
#include "loader/Structure.h"
#include "loader/StructureScan.h"

namespace {

int Structure(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  TCodePage codePage = TCodePage::Cp866;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string encoding;
    if (args[i] == "--encoding") {
      if (i + 1 == args.size()) return CliUsageError(err, "--encoding needs dos or win");
      encoding = args[++i];
    } else if (args[i].rfind("--encoding=", 0) == 0) {
      encoding = args[i].substr(11);
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return CliUsageError(err, "unknown option '" + args[i] + "'");
    } else if (file.empty()) {
      file = args[i];
      continue;
    } else {
      return CliUsageError(err, "more than one file given");
    }
    if (encoding == "dos") {
      codePage = TCodePage::Cp866;
    } else if (encoding == "win") {
      codePage = TCodePage::Cp1251;
    } else {
      return CliUsageError(err, "--encoding needs dos or win, not '" + encoding + "'");
    }
  }
  if (file.empty()) return CliUsageError(err, "structure needs a DBF file");

  TWindowState state;
  state.TableName = TableNameFromPath(file);
  if (dbf_open(file) != 0) {
    err << OpenFailedMessage() << "\n";
    return kExitFailure;
  }
  const TStructureResult result = ReadOpenTableStructure(state);
  for (const std::string& line : StructureMemoLines(state, result, codePage)) out << line << "\n";
  if (!result.FieldLimitExceeded) {
    // Column names, fields left out and column sizes taken from the values, as the window says.
    TStringList rawNames;
    for (const std::string& line :
         CompleteStructure(state, rawNames, codePage == TCodePage::Cp866 ? 0 : 1)) {
      out << line << "\n";
    }
  }
  if (result.FieldLimitExceeded) {
    // The reader has closed the table already.
    out.flush();
    err << kFieldLimitText << "\n";
    return kExitFailure;
  }
  dbf_close();
  return kExitOk;
}

const bool registered = RegisterCliCommand({
    "structure",
    "FILE [--encoding dos|win]",
    "List the fields of a DBF file and its record count, as the window's log shows them.\n"
    "Field names are read as CP866 (dos, the default) or CP1251 (win) text.",
    10,
    Structure,
    "  --encoding dos|win     code page of the field names: CP866 (dos, the default) or\n"
    "                         CP1251 (win)\n",
    "  mirotab-cli structure clients.dbf\n"
    "  mirotab-cli structure goods.dbf --encoding win\n",
});

}  // namespace
