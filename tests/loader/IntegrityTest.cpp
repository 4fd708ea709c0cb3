// Load integrity against the embedded engine: every record lands once, in its own table,
// or the load says which did not. Refused records, short files, the load's own server
// objects, the dictionary, lost sessions and resumed loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "loader/Main.h"
#include "loader/QueryText.h"
#include "oracle/Ora.h"
#include "oracle/OraCall.h"
#include "tests/loader/EngineSql.h"
#include "tests/loader/TestView.h"
#include "tests/support/DbfWriter.h"

#ifdef MIROTAB_ENGINE_PATH

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

// Sets MIROTAB_OCIEMU_FAULT for one scope; the count of calls restarts with each setting.
class FaultScope {
 public:
  explicit FaultScope(const std::string& setting) {
    setenv("MIROTAB_OCIEMU_FAULT", setting.c_str(), 1);
  }
  ~FaultScope() { unsetenv("MIROTAB_OCIEMU_FAULT"); }
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
};

std::string RunPython(const std::string& script) {
  std::string output;
  if (std::FILE* p = ::popen(("/usr/bin/python3 -c '" + script + "' 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) output += buffer;
    ::pclose(p);
  }
  return output;
}

class IntegrityTest : public ::testing::Test {
 protected:
  IntegrityTest() {
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);
    options.IniPath = dir.File("mirotab.INI");
    options.CreateStatementFile = dir.File("1.1");
    options.RejectPath = dir.File("rejects.dbf");
    options.Resume = TResumeMode::Refuse;
    connect = "scott/tiger@" + dir.File("test.db");
  }
  ~IntegrityTest() override { unsetenv("MIROTAB_OCIEMU_FAULT"); }

  // Start-up, file chosen, structure read and connected.
  std::unique_ptr<TMF> Open(const std::string& file) {
    auto mf = std::make_unique<TMF>(view, options);
    mf->FormCreate();
    view.dialogAnswers.push_back(file);
    EXPECT_TRUE(mf->Run(&TMF::SpeedButton1Click));
    EXPECT_TRUE(mf->Run(&TMF::Button1Click));
    view.SetText(TEdit::Edit1, connect);
    EXPECT_TRUE(mf->Run(&TMF::Button2Click));
    return mf;
  }

  // Opens, creates the table unless told not to, and loads in portions of the given size.
  // A fault setting applies to the load alone.
  std::unique_ptr<TMF> Load(const std::string& file, const std::string& portion, bool create = true,
                            const std::string& fault = {}) {
    view = TTestView();
    auto mf = Open(file);
    if (create) mf->Run(&TMF::Button3Click);
    view.SetText(TEdit::Edit4, portion);
    std::unique_ptr<FaultScope> scope;
    if (!fault.empty()) scope = std::make_unique<FaultScope>(fault);
    EXPECT_TRUE(mf->Run(&TMF::Button7Click))
        << (view.exceptions.empty() ? "" : view.exceptions.back());
    return mf;
  }

  std::string Query(const std::string& sql) { return EngineSql(connect, sql); }

  // Each ID once, and how many: "N\tD\n<count>\t<distinct>\n".
  std::string Counts(const std::string& table) {
    return Query("SELECT COUNT(*) N, COUNT(DISTINCT ID) D FROM " + table);
  }

  // n records ID 1..n, NAME "n<i>", in file ORDER.
  std::string Numbered(int n, const std::string& name) {
    DbfWriter w;
    w.Field("ID", 'N', 6).Field("NAME", 'C', 10);
    for (int i = 1; i <= n; ++i) w.Record({std::to_string(i), "n" + std::to_string(i)});
    w.Write(dir.File(name));
    return dir.File(name);
  }

  bool MemoHas(const std::string& part) const {
    for (const std::string& line : view.memo) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  TempDir dir;
  TTestView view;
  TMFOptions options;
  std::string connect;
};

// A portion with one value too long for its column loads every other record; the refused
// one is named with its file number (deleted records counted) and kept, as the file holds
// it, in the reject file. A value that does not convert names its record too.
TEST_F(IntegrityTest, RefusedRecordIsSplitOutAndKeptInTheRejectFile) {
  DbfWriter w;
  w.CodePageMark(0x65).Field("ID", 'N', 4).Field("NAME", 'C', 10).Field("SUMMA", 'N', 6, 2);
  for (int i = 1; i <= 11; ++i) {
    const std::string name = i == 8 ? "\x8F\xE0\xA8\xA2\xA5\xE2\xA8\xAA" : "ok";
    w.Record({std::to_string(i), name, i == 10 ? "1.2.3" : "1.50"}, i == 3);
  }
  w.Write(dir.File("narrow.dbf"));
  Query("CREATE TABLE NARROW (ID NUMBER(4), NAME VARCHAR2(5), SUMMA NUMBER(6,2))");

  auto mf = Load(dir.File("narrow.dbf"), "1000", false);
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(Query("SELECT ID FROM NARROW ORDER BY ID"), "ID\n1\n2\n4\n5\n6\n7\n9\n10\n11\n");
  EXPECT_EQ(view.MemoWith("Запись ").size(), 1u);
  EXPECT_TRUE(MemoHas("Запись 8 отвергнута сервером: ORA-12899")) << view.memo.back();
  EXPECT_TRUE(MemoHas("Неудачная попытка переконвертации 1.2.3, для SUMMA, запись 10"));
  EXPECT_TRUE(
      MemoHas("Итого: загружено 9, отвергнуто 1, значений заменено на NULL 1, значений не "
              "загружено 0, записей не загружено 0, удалённых записей в файле 1"));
  EXPECT_TRUE(MemoHas("Отвергнутые записи записаны в файл " + dir.File("rejects.dbf")));
  EXPECT_EQ(mf->LastLoad().Failed, 1);
  EXPECT_EQ(mf->LastLoad().Loaded, 9);

  // The reject file has the source's structure and code page, and exactly that record.
  const std::string rows =
      RunPython("import dbfread; t = dbfread.DBF(\"" + dir.File("rejects.dbf") +
                "\", encoding=\"cp866\"); print(len(t)); print(t.field_names); "
                "[print(r[\"ID\"], r[\"NAME\"], r[\"SUMMA\"]) for r in t]");
  EXPECT_EQ(rows, "1\n['ID', 'NAME', 'SUMMA']\n8 Приветик 1.5\n");
}

// The structure read tells deleted records and a file cut short apart; only the short file
// makes the load fail, with the missing records counted as not loaded.
TEST_F(IntegrityTest, ShortFileAndDeletedRecords) {
  struct Case {
    const char* name;
    int header;  // records the header announces
    const char* structureLine;
    TStepResult result;
    int notReached;
  };
  const Case cases[] = {
      {"complete", 6, "В файле 6 записей, из них 2 помечены удалёнными", TStepResult::Done, 0},
      {"cut", 10, "Файл обрезан: в заголовке указано 10 записей, в файле их 6!",
       TStepResult::Failed, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbfWriter w;
    w.Field("ID", 'N', 4);
    for (int i = 1; i <= 6; ++i) w.Record({std::to_string(i)}, i == 2 || i == 5);
    w.RecordCount(static_cast<std::uint32_t>(c.header)).EofMarker(false);
    w.Write(dir.File(std::string(c.name) + ".dbf"));
    auto mf = Load(dir.File(std::string(c.name) + ".dbf"), "1000");
    EXPECT_TRUE(MemoHas(c.structureLine));
    EXPECT_EQ(mf->LastResult(), c.result);
    EXPECT_EQ(mf->LastLoad().Loaded, 4);
    EXPECT_EQ(mf->LastLoad().NotReached, c.notReached);
    EXPECT_EQ(Counts(c.name), "N\tD\n4\t4\n");
  }
}

// A load makes its own types and procedure and drops them at its end. When they cannot
// be made, nothing is loaded, whichever statement fails; a table named USER_TABLES does
// not get in the way of the tool's dictionary queries.
TEST_F(IntegrityTest, OwnServerObjectsOrNothing) {
  const std::string file = Numbered(5, "five.dbf");
  // The executes before the first portion: journal look-up, journal table, unfinished
  // entry, new entry, two types, procedure, validity check.
  for (int failing = 1; failing <= 8; ++failing) {
    SCOPED_TRACE(failing);
    connect = "scott/tiger@" + dir.File("objects" + std::to_string(failing) + ".db");
    view = TTestView();
    auto mf = Open(file);
    mf->Run(&TMF::Button3Click);
    view.SetText(TEdit::Edit4, "2");
    {
      FaultScope fault("execute:" + std::to_string(failing) + ":1653");
      mf->Run(&TMF::Button7Click);
    }
    EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
    EXPECT_EQ(Counts("FIVE"), "N\tD\n0\t0\n");
    EXPECT_EQ(Query("SELECT COUNT(*) N FROM USER_OBJECTS WHERE OBJECT_TYPE <> 'TABLE'"), "N\n0\n");
  }

  connect = "scott/tiger@" + dir.File("shadow.db");
  Query("CREATE TABLE USER_TABLES (X NUMBER)");
  auto mf = Load(file, "2");
  EXPECT_EQ(mf->LastResult(), TStepResult::Done)
      << view.memo.back() << (view.messages.empty() ? "" : view.messages.back());
  EXPECT_EQ(Counts("FIVE"), "N\tD\n5\t5\n");
  EXPECT_EQ(Query("SELECT COUNT(*) N FROM USER_OBJECTS WHERE OBJECT_TYPE <> 'TABLE'"), "N\n0\n");
}

// A session lost at a portion is logged on again and the load goes on from the journal;
// when logging on keeps failing, the load stops and says where, a plain load refuses to
// start over, and the resumed load finishes with every record once.
TEST_F(IntegrityTest, LostSessionReconnectsOrStopsForResume) {
  const std::string file = Numbered(20, "twenty.dbf");
  // The executes of a load: journal look-up, journal table, unfinished entry, new entry,
  // two types, procedure, validity check; then one per portion. The 11th is the 3rd portion.
  {
    auto mf = Load(file, "3", true, "execute:11:3113");
    EXPECT_EQ(mf->LastResult(), TStepResult::Done) << view.memo.back();
    EXPECT_TRUE(MemoHas("Соединение с сервером восстановлено (попытка 1)"));
  }
  EXPECT_EQ(Counts("TWENTY"), "N\tD\n20\t20\n");

  connect = "scott/tiger@" + dir.File("lost.db");
  {
    auto mf = Load(file, "3", true, "execute:11:3113,logon:1+:12541");
    EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
    EXPECT_TRUE(MemoHas("не загружено 14 записей, начиная с записи 7!")) << view.memo.back();
    EXPECT_EQ(mf->LastLoad().NotReached, 14);
  }
  EXPECT_EQ(Counts("TWENTY"), "N\tD\n6\t6\n");

  auto plain = Load(file, "3", false);
  EXPECT_EQ(plain->LastResult(), TStepResult::Failed);
  ASSERT_FALSE(view.messages.empty());
  EXPECT_NE(view.messages.back().find("не завершена: записи по 6 уже загружены"),
            std::string::npos);
  EXPECT_EQ(Counts("TWENTY"), "N\tD\n6\t6\n");

  options.Resume = TResumeMode::Ask;
  view = TTestView();
  view.confirmAnswer = true;
  auto resumed = Open(file);
  view.confirmAnswer = true;
  view.SetText(TEdit::Edit4, "3");
  EXPECT_TRUE(resumed->Run(&TMF::Button7Click));
  EXPECT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(resumed->LastResult(), TStepResult::Done) << view.memo.back();
  EXPECT_EQ(resumed->LastLoad().Loaded, 20);
  EXPECT_EQ(Counts("TWENTY"), "N\tD\n20\t20\n");

  // A portion that loses the session each time it commits: a few reconnects, then a stop.
  connect = "scott/tiger@" + dir.File("again.db");
  options.Resume = TResumeMode::Refuse;
  auto again = Load(file, "3", true, "txn-commit:3+:3113");
  EXPECT_EQ(again->LastResult(), TStepResult::Failed);
  EXPECT_EQ(view.MemoWith("Соединение с сервером восстановлено").size(), 3u);
  EXPECT_TRUE(MemoHas("не загружено 17 записей, начиная с записи 4!")) << view.memo.back();
  EXPECT_EQ(Counts("TWENTY"), "N\tD\n3\t3\n");
}

// An error that says nothing about the records (no space left) stops the load instead of
// rejecting good records; the resumed load finishes it.
TEST_F(IntegrityTest, ServerFaultStopsTheLoadWithoutRejecting) {
  const std::string file = Numbered(20, "full.dbf");
  auto mf = Load(file, "3", true, "execute:11:1653");
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(mf->LastLoad().Failed, 0);
  EXPECT_TRUE(mf->LastLoad().Stopped);
  EXPECT_TRUE(MemoHas("не загружено 14 записей, начиная с записи 7!")) << view.memo.back();
  EXPECT_EQ(Counts("FULL"), "N\tD\n6\t6\n");

  options.Resume = TResumeMode::Resume;
  auto resumed = Load(file, "3", false);
  EXPECT_EQ(resumed->LastResult(), TStepResult::Done) << view.memo.back();
  EXPECT_TRUE(MemoHas("Продолжение прерванной загрузки: записи по 6 уже загружены"));
  EXPECT_EQ(Counts("FULL"), "N\tD\n20\t20\n");
}

// A refused record of a table with memos keeps its memo: the reject file gets the memo file
// beside it.
TEST_F(IntegrityTest, RefusedRecordKeepsItsMemo) {
  DbfWriter w;
  w.Version(0x83).Field("ID", 'N', 4).Field("NAME", 'C', 10).Field("NOTE", 'M', 10);
  w.Record({"1", "ok", "         1"}).Record({"2", "too long", "         2"});
  w.Write(dir.File("memorej.dbf"));
  std::string dbt(512, '\0');
  dbt += "first note\x1A\x1A" + std::string(500, '\0') + "second note\x1A\x1A";
  std::ofstream(dir.File("memorej.dbt"), std::ios::binary) << dbt;
  Query("CREATE TABLE MEMOREJ (ID NUMBER(4), NAME VARCHAR2(5), NOTE VARCHAR2(100))");

  auto mf = Load(dir.File("memorej.dbf"), "10", false);
  EXPECT_EQ(mf->LastLoad().Failed, 1);
  EXPECT_EQ(Query("SELECT ID, NOTE FROM MEMOREJ"), "ID\tNOTE\n1\tfirst note\n");
  const std::string rows =
      RunPython("import dbfread; t = dbfread.DBF(\"" + dir.File("rejects.dbf") +
                "\"); [print(r[\"ID\"], r[\"NOTE\"]) for r in t]");
  EXPECT_EQ(rows, "2 second note\n");
}

// A portion the server refuses is sent again in parts: each part carries its CLOB values
// anew, so the good records keep their whole long memos.
TEST_F(IntegrityTest, SplitPortionSendsItsLongMemosAgain) {
  DbfWriter w;
  w.Version(0x83).Field("ID", 'N', 4).Field("NAME", 'C', 10).Field("NOTE", 'M', 10);
  w.Record({"1", "ok", "         1"}).Record({"2", "too long", "        12"});
  w.Record({"3", "ok", "        23"}).Record({"4", "ok", ""});
  w.Write(dir.File("longrej.dbf"));
  std::string memo(512, '\0');
  for (const char letter : {'a', 'b', 'c'}) {
    // 5,500 bytes each, in blocks 1, 12 and 23.
    std::string text(5500, letter);
    text += "\x1A\x1A";
    text.resize(11 * 512, '\0');
    memo += text;
  }
  std::ofstream(dir.File("longrej.dbt"), std::ios::binary) << memo;
  Query("CREATE TABLE LONGREJ (ID NUMBER(4), NAME VARCHAR2(5), NOTE CLOB)");

  auto mf = Load(dir.File("longrej.dbf"), "4", false);
  EXPECT_EQ(mf->LastLoad().Failed, 1);
  EXPECT_EQ(mf->LastLoad().NotLoaded, 0);
  EXPECT_EQ(Query("SELECT ID, LENGTH(NOTE) L FROM LONGREJ ORDER BY ID"),
            "ID\tL\n1\t5500\n3\t5500\n4\t\n");
  EXPECT_EQ(Query("SELECT NOTE FROM LONGREJ WHERE ID = 3"),
            "NOTE\n" + std::string(5500, 'c') + "\n");
}

// A value the file holds that is stored as NULL (its memo block cannot be read) is named
// with its record's number in the file, and counted in the journal with the portion: the
// load that finishes an interrupted one still ends not-OK for it.
TEST_F(IntegrityTest, NotLoadedValuesNameTheirFileRecordAndSurviveResume) {
  DbfWriter w;
  w.Version(0x83).Field("ID", 'N', 4).Field("NOTE", 'M', 10);
  // Record 2 refers to block 9, past the end of the memo file.
  for (int i = 1; i <= 8; ++i) w.Record({std::to_string(i), i == 2 ? "         9" : ""}, i == 1);
  w.Write(dir.File("memos.dbf"));
  std::string dbt(512, '\0');
  dbt += std::string(100, 'x') + "\x1A\x1A";
  std::ofstream(dir.File("memos.dbt"), std::ios::binary) << dbt;

  // Portions 2-4, 5-7, 8; the second one finds no space left.
  auto mf = Load(dir.File("memos.dbf"), "3", true, "execute:10:1653");
  EXPECT_TRUE(mf->LastLoad().Stopped);
  EXPECT_EQ(view.MemoWith("Запись "),
            std::vector<std::string>{
                "Запись 2, поле NOTE: примечание в файле memo-полей не читается, загружено NULL!"});
  EXPECT_EQ(mf->LastLoad().NotLoaded, 1);
  EXPECT_EQ(Counts("MEMOS"), "N\tD\n3\t3\n");

  options.Resume = TResumeMode::Resume;
  auto resumed = Load(dir.File("memos.dbf"), "3", false);
  EXPECT_TRUE(MemoHas("Продолжение прерванной загрузки: записи по 4 уже загружены"));
  EXPECT_EQ(resumed->LastLoad().NotLoaded, 1);
  EXPECT_EQ(resumed->LastLoad().Loaded, 7);
  EXPECT_TRUE(MemoHas("Не загружено 1 значений: в таблице вместо них NULL!"));
  EXPECT_EQ(resumed->LastResult(), TStepResult::Failed);
  EXPECT_EQ(Counts("MEMOS"), "N\tD\n7\t7\n");
}

}  // namespace

#endif  // MIROTAB_ENGINE_PATH
