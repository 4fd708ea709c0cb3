/*
 * Drives the command-line front end in the test process through RunCliCaptured and compares exit
 * code, stdout and stderr exactly, and in one test through the built executable as well. The usage
 * tests set the stream and exit code rules: help goes to stdout with exit code 0, and usage errors
 * put the usage on stderr with exit code 2. The structure tests open fixture files, the sample
 * table and tables written by DbfWriter. Each run must print the listing lines followed by a count
 * line. A file that cannot be opened gives exit code 1 and an error line on stderr.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "dbf/Dbf.h"
#include "tests/support/CliRun.h"
#include "tests/support/DbfWriter.h"

using testsupport::CliRun;
using testsupport::DbfWriter;
using testsupport::TempDir;

namespace {

// MIROTAB_TEST_DATA_DIR is a macro set at build time, so fixture paths do not depend on the
// working directory.
std::string DataFile(const std::string& name) {
  return std::string(MIROTAB_TEST_DATA_DIR) + "/" + name;
}

// Lets each case read as a plain argument list; the result carries the exit code and both captured
// streams.
CliRun Cli(const std::vector<std::string>& args) {
  return testsupport::RunCliCaptured(args);
}

// Builds the expected stdout, where every line ends in a newline, the last one included: {"a",
// "b"} gives "a\nb\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

TEST(CliUsage, HelpPrintsTheUsageOnStdoutAndSucceeds) {
  const std::vector<TCliCommand> commands = CliCommands();
  const auto structure = std::find_if(commands.begin(), commands.end(),
                                      [](const TCliCommand& c) { return c.Name == "structure"; });
  ASSERT_NE(structure, commands.end());
  // rfind with start position 0 is a prefix test: the command's usage must begin with its own
  // usage line.
  const std::string structureUsage = CliCommandUsage(*structure);
  EXPECT_EQ(structureUsage.rfind("Usage: mirotab-cli structure FILE [--encoding dos|win]\n", 0),
            0u);
  // "--help" wins wherever it stands, even after a file name. A known command prints its own
  // usage, while an unknown command falls back to the general usage, still with code 0 and an
  // empty stderr.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, CliUsage()},
      {{"-h"}, CliUsage()},
      {{"structure", "--help"}, structureUsage},
      {{"structure", "x.dbf", "--help"}, structureUsage},
      {{"nosuch", "--help"}, CliUsage()},
  };
  for (const auto& [args, usage] : cases) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  // The general usage also names each command with its arguments, indented by two blanks.
  EXPECT_NE(CliUsage().find("  structure FILE [--encoding dos|win]\n"), std::string::npos);
}

TEST(CliUsage, UsageErrorsPrintTheUsageOnStderrAndExit2) {
  // The cases are no arguments, an unknown command, a missing file, two files, --encoding without
  // a value, an unknown value in the spaced and in the "=" form, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"unknown"},
      {"structure"},
      {"structure", "a.dbf", "b.dbf"},
      {"structure", "a.dbf", "--encoding"},
      {"structure", "a.dbf", "--encoding", "koi8"},
      {"structure", "a.dbf", "--encoding=utf8"},
      {"structure", "a.dbf", "--verbose"},
  };
  for (const auto& args : cases) {
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    // find rather than equality, so stderr may carry a message before the usage as long as the
    // whole usage follows.
    EXPECT_NE(r.err.find(CliUsage()), std::string::npos);
  }
}

TEST(CliStructure, AFileThatCannotBeOpenedGivesTheErrorCode) {
  TempDir dir;
  // The number in the message is the errno of the failed open (2 for a missing file here),
  // followed by the system's text for it.
  CliRun r = Cli({"structure", dir.File("missing.dbf")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Не могу открыть файл 2: " + std::string(std::strerror(ENOENT)) + "\n");

  // A short file opens fine but fails the header check, so the code becomes EINVAL (22) and the
  // text is the reader's own reason, not strerror.
  std::ofstream(dir.File("junk.dbf")) << "not a table";
  r = Cli({"structure", dir.File("junk.dbf")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Не могу открыть файл 22: заголовок файла короче 32 байт\n");
}

// Files written by Python's dbf module and by GDAL (tests/data/make_fixtures.sh): the listing
// shows exactly the fields those programs wrote.
TEST(CliStructure, ListsTheFieldsOtherProgramsWrote) {
  struct Case {
    const char* file;
    std::vector<std::string> extraArgs;
    std::vector<std::string> lines;
  };
  // The extra arguments cover the default encoding, "--encoding win" and "--encoding=dos". The
  // count comes from the header, so py_db3_cp866.dbf reports 4 although one of its records is
  // deleted.
  const Case cases[] = {
      {"py_db3_cp866.dbf",
       {},
       {"1     NAME                C 25 0", "2     CITY                C 15 0",
        "3     SUMMA               N 12 2", "4     QTY                 N 5 0",
        "5     BORN                D 8 0", "6     ACTIVE              L 1 0",
        "В файле PY_DB3_CP866.DBF  4 записей!"}},
      {"py_vfp.dbf",
       {"--encoding", "win"},
       {"1     CODE                C 10 0", "2     PRICE               N 10 3",
        "3     RATE                B 8 0", "4     WHEN                D 8 0",
        "5     MADE                T 8 0", "6     COUNT               I 4 0",
        "7     NOTE                M 4 0", "В файле PY_VFP.DBF  3 записей!"}},
      {"ogr_cp866.dbf",
       {"--encoding=dos"},
       {"1     NAME                C 20 0", "2     SUMMA               N 12 2",
        "3     QTY                 N 5 0", "4     BORN                D 8 0",
        "5     NOTE                C 30 0", "В файле OGR_CP866.DBF  2 записей!"}},
      {"ogr_names_cp866.dbf",
       {},
       {"1     ФАМИЛИЯ             C 20 0", "2     СУММА               N 10 2",
        "В файле OGR_NAMES_CP866.DBF  1 записей!"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"structure", DataFile(c.file)};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    const CliRun r = Cli(args);
    EXPECT_EQ(r.code, 0) << c.file;
    // stdout must be exactly the listing lines followed by the count line, with nothing else.
    EXPECT_EQ(r.out, Lines(c.lines)) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
  }
}

TEST(CliStructure, EncodingWinReadsNamesAsCp1251) {
  // The same stored name bytes decoded with the other code page give different text, which shows
  // the option reaches the name conversion.
  const CliRun r = Cli({"structure", DataFile("ogr_names_cp866.dbf"), "--encoding", "win"});
  EXPECT_EQ(r.code, 0);
  // CP866 "ФАМИЛИЯ" read as CP1251.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1     ”ЂЊ€‹€џ             C 20 0");
}

TEST(CliStructure, MoreThan255FieldsListsThenRefuses) {
  TempDir dir;
  // 256 fields is one more than the limit.
  DbfWriter().ManyFields(256).Write(dir.File("wide.dbf"));
  const CliRun r = Cli({"structure", dir.File("wide.dbf")});
  // The refusal comes after the listing: stdout still holds all 256 lines and the count line,
  // while stderr holds the two-line limit message and the exit code is 1.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.rfind("1     F1                  C 1 0\n", 0), 0u);
  EXPECT_NE(r.out.find("\n256   F256                C 1 0\nВ файле WIDE.DBF  0 записей!\n"),
            std::string::npos);
  EXPECT_EQ(r.err,
            "Данная версия программы выгружает в формат DBF не более 255 полей!\n"
            "В следующей версии программы планируется снять это ограничение!\n");
  EXPECT_EQ(dbf_record_count(), 0u);  // the table was closed
}

TEST(CliStructure, ListsTheSampleTable) {
  // The sample table shipped with the program; its header holds 36 records.
  const CliRun r = Cli({"structure", std::string(MIROTAB_SAMPLES_DIR) + "/CLIENTS.DBF"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Lines({"1     NAME                C 30 0", "2     CITY                C 20 0",
                          "3     BALANCE             N 12 2", "4     RATE                N 7 3",
                          "5     BORN                D 8 0", "6     OPENED              D 8 0",
                          "7     VIP                 L 1 0", "В файле CLIENTS.DBF  36 записей!"}));
}

// The executable itself: exit codes and streams.
TEST(CliProcess, ExitCodesAndStreams) {
  TempDir dir;
  // Runs the built binary in the temp directory with all arguments in one string, which is why
  // paths below are wrapped in single quotes.
  const auto run = [&](const std::string& args) {
    return testsupport::RunCliProcess(MIROTAB_CLI_PATH, args, "", dir.Path());
  };
  CliRun r = run("--help");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, CliUsage());
  // No arguments at all is a usage error, so the usage lands on stderr with code 2.
  r = run("");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Usage: mirotab-cli"), std::string::npos);
  r = run("structure '" + dir.File("missing.dbf") + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "Не могу открыть файл 2: " + std::string(std::strerror(ENOENT)) + "\n");
  r = run("structure '" + DataFile("ogr_names_cp866.dbf") + "'");
  EXPECT_EQ(r.code, 0);
  // The binary's stdout matches the in-process run, which lets the other tests stand for the
  // executable.
  EXPECT_EQ(r.out, Cli({"structure", DataFile("ogr_names_cp866.dbf")}).out);
}

}  // namespace
