// mirotab-cli create, drop, load and sql against the embedded engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/Commands.h"
#include "tests/support/CliRun.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::CliRun;
using testsupport::DbfWriter;
using testsupport::TempDir;

// Each test gets a fresh TempDir, so the INI file, the database cli.db and small.dbf never carry
// over from another test.
class CliLoadTest : public ::testing::Test {
 protected:
  CliLoadTest() {
    // The final 0 keeps a library already set in the environment; MIROTAB_INI is always
    // overwritten so settings go to this test's folder.
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);  // another library may be given
    setenv("MIROTAB_INI", dir.File("mirotab.INI").c_str(), 1);
    connect = "scott/tiger@" + dir.File("cli.db");
    DbfWriter w;
    w.Field("ID", 'N', 5).Field("NAME", 'C', 10).Field("SUMMA", 'N', 5, 2);
    for (int i = 1; i <= 10; ++i) {
      // Record 6 carries 99999 in a field declared N(5,2), the value a table with NUMBER(5,2)
      // cannot hold.
      w.Record({std::to_string(i), "\x8F\xE0\xA8\xA2\xA5\xE2", i == 6 ? "99999" : "1.5"});
    }
    // The 11th record is marked deleted, so the file counts 11 records but only 10 can reach the
    // table.
    w.Record({"11", "deleted", "1"}, true);
    w.Write(dir.File("small.dbf"));
  }
  // Unset so the INI path of this test's folder does not leak into tests run after it.
  ~CliLoadTest() override { unsetenv("MIROTAB_INI"); }

  CliRun Cli(const std::vector<std::string>& args) { return testsupport::RunCliCaptured(args); }

  TempDir dir;
  std::string connect;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliLoadTest, CreateLoadQueryDrop) {
  // --save stores the connect string, which the load and the select below use without -c.
  CliRun r = Cli({"create", dir.File("small.dbf"), "-c", connect, "--save"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "В файле SMALL.DBF  11 записей!\n")) << r.out;
  EXPECT_TRUE(Has(r.err, "Библиотека OCI: ")) << r.err;
  EXPECT_TRUE(Has(r.err, "Таблица создана\n")) << r.err;

  r = Cli({"create", dir.File("small.dbf"), "-c", connect});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "Такая таблица уже есть в БД!\n")) << r.err;
  // The created column holds every value of the file; a table made earlier for narrower
  // values does not.
  EXPECT_EQ(Cli({"sql", "-c", connect, "DROP TABLE SMALL"}).code, 0);
  EXPECT_EQ(Cli({"sql", "-c", connect,
                 "CREATE TABLE SMALL (ID NUMBER(5,0), NAME VARCHAR2(10 CHAR), SUMMA NUMBER(5,2))"})
                .code,
            0);

  // Without -c the saved connect string is used; the sixth value does not fit NUMBER(5,2).
  r = Cli({"load", dir.File("small.dbf"), "--portion", "4", "--create", "--bad",
           dir.File("small.bad.dbf")});
  // Exit code 1 here comes from the rejected sixth record, not from the existing table.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_FALSE(Has(r.err, "Такая таблица уже есть")) << r.err;
  EXPECT_TRUE(Has(r.out, "В БД загружается 11 записей!\n")) << r.out;
  // With --portion 4 the 11 records go as 1-4, 5-8 and 9-11, and each portion's range is printed
  // on its own line.
  EXPECT_TRUE(Has(r.out, "\n     5-8\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "В файле 11 записей, из них 1 помечены удалёнными\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Отвергнутые записи записаны в файл " + dir.File("small.bad.dbf")))
      << r.out;

  // The statement may come as separate words; they are put together into one statement.
  r = Cli({"sql", "SELECT", "ID,", "NAME,", "SUMMA", "FROM", "SMALL", "WHERE", "ID", "<", "3",
           "ORDER", "BY", "ID"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "ID\tNAME\tSUMMA\n1\tПривет\t1.5\n2\tПривет\t1.5\n");

  r = Cli({"sql", "-c", connect, "DELETE FROM SMALL WHERE ID > 2"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The table holds IDs 1-5 and 7-10 (the deleted record skipped, the sixth rejected), so ID > 2
  // removes 3, 4, 5, 7, 8, 9 and 10: seven rows.
  EXPECT_EQ(r.out, "Обработано строк: 7\n");
  r = Cli({"sql", "SELECT COUNT(*) N FROM SMALL"});
  EXPECT_EQ(r.out, "N\n2\n");

  r = Cli({"drop", dir.File("small.dbf"), "-c", connect});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "Таблица удалена!\n"));
  r = Cli({"drop", dir.File("small.dbf"), "-c", connect});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "Такой таблицы нет в БД!\n"));
}

TEST_F(CliLoadTest, SqlPrintsValuesAsTheTableHoldsThem) {
  CliRun r = Cli({"sql", "-c", connect,
                  "SELECT TO_DATE('15.08.2008 10:20:30','DD.MM.YYYY HH24:MI:SS') D, "
                  "TO_DATE('15.08.2008','DD.MM.YYYY') E, 1.5 X, -2 Y, NULL Z, 'a b' S FROM DUAL"});
  EXPECT_EQ(r.code, 0) << r.err;
  // A date with a time prints the time and one without prints only the date; NULL prints as an
  // empty field between tabs.
  EXPECT_EQ(r.out, "D\tE\tX\tY\tZ\tS\n15.08.2008 10:20:30\t15.08.2008\t1.5\t-2\t\ta b\n");
  r = Cli({"sql", "-c", connect, "SELECT * FROM NO_SUCH_TABLE"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "ORA-00942")) << r.err;
}

TEST_F(CliLoadTest, RefusalsAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Usage errors exit with 2 before anything is opened; refusals of the file or of the connection
  // exit with 1.
  const std::vector<Case> cases = {
      {{"load"}, 2, "a DBF file is needed"},
      {{"load", "x.dbf", "--count", "abc"}, 2, "--count needs a whole number"},
      {{"load", "x.dbf", "--encoding", "koi8"}, 2, "--encoding needs dos or win"},
      {{"create", "x.dbf", "--portion", "4"}, 2, "unknown option '--portion'"},
      {{"sql", "-c", "u/p@x"}, 2, "sql needs a statement"},
      {{"load", "missing.dbf", "-c", "u/p@x"}, 1, "Не могу открыть файл 2: "},
      {{"sql", "SELECT 1 FROM DUAL"}, 1, "Введите параметры подключения"},
  };
  for (const Case& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_TRUE(Has(r.err, c.err)) << r.err;
  }
  // The result of this first logon is dropped; only the second logon, with a different password
  // against the same database, is checked.
  CliRun r = Cli({"create", dir.File("small.dbf"), "-c", "scott/wrong@" + dir.File("cli.db")});
  r = Cli({"create", dir.File("small.dbf"), "-c", "scott/other@" + dir.File("cli.db")});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Has(r.err, "Нет соединения с базой данных!")) << r.err;
  // The server's error text goes to stdout, and the refusal message goes to stderr.
  EXPECT_TRUE(Has(r.out, "ORA-01017")) << r.out;
}

}  // namespace
