// mirotab-cli sql shows values exactly as the table holds them, in both layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "cli/Commands.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::TempDir;

class CliSqlExact : public ::testing::Test {
 protected:
  CliSqlExact() {
    // A library already named is kept, and the INI file lands in the temporary directory.
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);
    setenv("MIROTAB_INI", dir.File("mirotab.INI").c_str(), 1);
    connect = "scott/tiger@" + dir.File("sql.db");
  }
  ~CliSqlExact() override { unsetenv("MIROTAB_INI"); }

  // Runs one sql command with the options between the connect string and the statement. A nonzero
  // exit is recorded as a test failure, but the output is still returned.
  std::string Sql(std::vector<std::string> options, const std::string& statement) {
    std::vector<std::string> args = {"sql", "-c", connect};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(statement);
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, out, err), 0) << statement << "\n" << err.str();
    return out.str();
  }

  TempDir dir;
  std::string connect;
};

// Values a double cannot hold, such as the 20- and 38-digit NUMBERs and -71.082999999999998, must
// come out digit for digit.
TEST_F(CliSqlExact, ValuesComeOutExactlyInBothLayouts) {
  Sql({},
      "CREATE TABLE T (ID NUMBER(9), N NUMBER, F NUMBER(12,2), D DATE, R RAW(8), "
      "S VARCHAR2(100))");
  const std::string insert = "INSERT INTO T VALUES ";
  Sql({}, insert +
              "(1, 12345678901234567890, 1234567.25, TO_DATE('05.03.2024', 'DD.MM.YYYY'), "
              "HEXTORAW('00FF7f10'), 'tab' || CHR(9) || 'quote \"q\", comma')");
  Sql({}, insert +
              "(2, -71.082999999999998, -0.5, TO_DATE('31.12.1999 23:59:58', "
              "'DD.MM.YYYY HH24:MI:SS'), NULL, 'line' || CHR(10) || 'break' || CHR(13) || "
              "CHR(10) || 'back\\slash')");
  Sql({}, insert + "(3, 0.12345678901234567, NULL, NULL, NULL, NULL)");
  // The empty string stored in R reads back as NULL, while the single space in S is kept.
  Sql({}, insert + "(4, -98765432109876543210987654321098765432, 0, NULL, '', ' ')");

  const std::string query = "SELECT * FROM T ORDER BY ID";
  // In the tab layout, tab, line feed, carriage return and backslash inside a value become \t, \n,
  // \r and \\. NULL is empty, RAW is upper-case hex, and a date shows its time only when it has
  // one.
  EXPECT_EQ(Sql({}, query),
            "ID\tN\tF\tD\tR\tS\n"
            "1\t12345678901234567890\t1234567.25\t05.03.2024\t00FF7F10\ttab\\tquote \"q\", comma\n"
            "2\t-71.082999999999998\t-0.5\t31.12.1999 23:59:58\t\tline\\nbreak\\r\\nback\\\\slash\n"
            "3\t0.12345678901234567\t\t\t\t\n"
            "4\t-98765432109876543210987654321098765432\t0\t\t\t \n");
  // In CSV, rows end in CRLF. A value holding a quote, comma, tab or line break is quoted with its
  // quotes doubled and is otherwise written raw. NULL shows the --null text, and the lone space
  // stays unquoted.
  EXPECT_EQ(
      Sql({"--csv", "--null", "<null>"}, query),
      "ID,N,F,D,R,S\r\n"
      "1,12345678901234567890,1234567.25,05.03.2024,00FF7F10,\"tab\tquote \"\"q\"\", "
      "comma\"\r\n"
      "2,-71.082999999999998,-0.5,31.12.1999 23:59:58,<null>,\"line\nbreak\r\nback\\slash\"\r\n"
      "3,0.12345678901234567,<null>,<null>,<null>,<null>\r\n"
      "4,-98765432109876543210987654321098765432,0,<null>,<null>, \r\n");
  // A NULL in a computed column also gets the --null text.
  EXPECT_EQ(Sql({"--null", "NULL"}, "SELECT COUNT(*) C, MAX(ID) M, NULL X FROM T"),
            "C\tM\tX\n4\t4\tNULL\n");
}

TEST_F(CliSqlExact, LobsComeOutWhole) {
  Sql({}, "CREATE TABLE L (C CLOB, B BLOB)");
  Sql({}, "INSERT INTO L VALUES ('a\"b,' || CHR(9) || 'cdefghi', HEXTORAW('00FF7f10'))");
  // A CLOB of 20,000 characters, built by doubling 12 characters 11 times, then cut.
  for (int i = 0; i < 11; ++i) Sql({}, "UPDATE L SET C = C || C");
  Sql({}, "UPDATE L SET C = SUBSTR(C, 1, 20000)");
  std::string text;
  while (text.size() < 20000) text += "a\"b,\tcdefghi";
  text.resize(20000);
  std::string tab, csv = "\"";
  for (char c : text) {
    tab += c == '\t' ? std::string("\\t") : std::string(1, c);
    csv += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  csv += '"';
  // All 20,000 characters of the CLOB must come out, and the BLOB as hex.
  EXPECT_EQ(Sql({}, "SELECT C, B FROM L"), "C\tB\n" + tab + "\t00FF7F10\n");
  EXPECT_EQ(Sql({"--csv"}, "SELECT C, B FROM L"), "C,B\r\n" + csv + ",00FF7F10\r\n");
}

TEST_F(CliSqlExact, OptionErrors) {
  std::ostringstream out, err;
  // --null with no value, --csv with no statement and the unknown --tsv each return the usage exit
  // code.
  EXPECT_EQ(RunCli({"sql", "--null"}, out, err), kExitUsage);
  EXPECT_EQ(RunCli({"sql", "--csv"}, out, err), kExitUsage);
  EXPECT_EQ(RunCli({"sql", "--tsv", "select 1 from dual"}, out, err), kExitUsage);
}

}  // namespace
