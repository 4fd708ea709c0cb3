// mirotab-cli structure FILE [--encoding auto|dos|win|NAME]: the structure read of the window,
// printed as the log would show it (the listing lines, the record count line, the code page
// used and where it came from, and the text fields of the first records).

#include <ostream>

#include "cli/Commands.h"
#include "dbf/Dbf.h"
#include "loader/CodePageDetect.h"
#include "loader/Structure.h"
#include "loader/StructureScan.h"

namespace {

TStringList ListOpenTable() {
  TStringList listing;
  dbf_list_structure(listing);
  return listing;
}

int Structure(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  std::optional<TCodePage> chosen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string encoding;
    if (args[i] == "--encoding") {
      if (i + 1 == args.size()) {
        return CliUsageError(err, "--encoding needs auto, dos, win or a code page");
      }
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
    if (!ParseCodePageChoice(encoding, chosen)) {
      return CliUsageError(err, "unknown code page '" + encoding + "'");
    }
  }
  if (file.empty()) return CliUsageError(err, "structure needs a DBF file");

  TWindowState state;
  state.TableName = TableNameFromPath(file);
  if (dbf_open(file) != 0) {
    err << OpenFailedMessage() << "\n";
    return kExitFailure;
  }
  const TStructureResult result = MapStructure(ListOpenTable(), dbf_record_count(), state);
  const TCodePageDecision decision = DetectCodePage(file, chosen);
  for (const std::string& line : StructureMemoLines(state, result, decision.Page)) {
    out << line << "\n";
  }
  for (const std::string& line : CodePageMemoLines(decision)) out << line << "\n";
  for (const std::string& line : PreviewMemoLines(decision.Page)) out << line << "\n";
  if (!result.FieldLimitExceeded) {
    // Column names, fields left out and column sizes taken from the values, as the window says.
    TStringList rawNames;
    for (const std::string& line : CompleteStructure(state, rawNames, decision.Page)) {
      out << line << "\n";
    }
  }
  dbf_close();
  if (result.FieldLimitExceeded) {
    out.flush();
    err << kFieldLimitText << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

const bool registered = RegisterCliCommand({
    "structure",
    "FILE [--encoding auto|dos|win|NAME]",
    "List the fields of a DBF file, its record count, the code page of its text and where\n"
    "it came from, and the text fields of the first records, as the window's log shows\n"
    "them. The code page is chosen as for load (auto, the default, reads it from the file).",
    10,
    Structure,
    "  --encoding auto|dos|win|NAME\n"
    "                         code page of the field names and text: auto (the default)\n"
    "                         takes it from a .cpg file beside the table or the header,\n"
    "                         checked against the text; dos is CP866, win CP1251; any\n"
    "                         other word names a code page (UTF-8, CP1252, KOI8-R, ...)\n",
    "  mirotab-cli structure clients.dbf\n"
    "  mirotab-cli structure goods.dbf --encoding win\n",
});

}  // namespace
