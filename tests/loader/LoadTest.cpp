// Whole workflows against the embedded engine: connect, create and drop, and loads of
// DBF files written by other programs and by the test writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "loader/Main.h"
#include "loader/QueryText.h"
#include "loader/Structure.h"
#include "oracle/Ora.h"
#include "platform/IniFiles.h"
#include "tests/loader/EngineSql.h"
#include "tests/loader/TestView.h"
#include "tests/support/DbfWriter.h"

#ifdef MIROTAB_ENGINE_PATH

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

// The engine for every connect of this process; aliases land in a temporary folder.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);  // another library may be given
    setenv("MIROTAB_DATA", data_.Path().c_str(), 1);
  }

 private:
  TempDir data_;
};

const auto* const kEngine = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoadTest : public ::testing::Test {
 protected:
  LoadTest() {
    options.IniPath = dir.File("mirotab.INI");
    options.CreateStatementFile = dir.File("1.1");
    connect = "scott/tiger@" + dir.File("test.db");
  }

  // Start-up, file chosen, structure read and connected.
  std::unique_ptr<TMF> Open(const std::string& file, const std::string& codePage = "auto") {
    auto mf = std::make_unique<TMF>(view, options);
    view.codePage = codePage;
    mf->FormCreate();
    view.dialogAnswers.push_back(file);
    EXPECT_TRUE(mf->Run(&TMF::SpeedButton1Click));
    EXPECT_TRUE(mf->Run(&TMF::Button1Click));
    view.SetText(TEdit::Edit1, connect);
    EXPECT_TRUE(mf->Run(&TMF::Edit1Exit));
    EXPECT_TRUE(mf->Run(&TMF::Button2Click));
    EXPECT_EQ(mf->LastResult(), TStepResult::Done) << (view.memo.empty() ? "" : view.memo.back());
    return mf;
  }

  void CreateAndLoad(TMF& mf, const std::string& count, const std::string& portion) {
    ASSERT_TRUE(mf.Run(&TMF::Button3Click));
    ASSERT_EQ(view.messages.back(), "Таблица создана");
    view.SetText(TEdit::Edit3, count);
    view.SetText(TEdit::Edit4, portion);
    ASSERT_TRUE(mf.Run(&TMF::Button7Click)) << view.exceptions.back();
  }

  // The result of a query, as the batch tool prints it.
  std::string Query(const std::string& sql) { return EngineSql(connect, sql); }

  // The second column of each row as the record set gives it: its field type, and its value
  // ("<NULL>" for NULL).
  std::vector<std::pair<TFieldType, std::string>> LobColumn(const std::string& sql) {
    std::vector<std::pair<TFieldType, std::string>> values;
    EngineRun(connect, sql, [&](TOraQuery& query) {
      for (; !query.Eof(); query.Next()) {
        const TField& field = query.Fields(1);
        values.emplace_back(field.DataType(), field.IsNull() ? "<NULL>" : field.AsString());
      }
    });
    return values;
  }

  void Exec(const std::string& sql) { EngineSql(connect, sql); }

  // A file of n records: a number, a name and a date.
  std::string SmallFile(int n, const std::string& name = "small.dbf") {
    DbfWriter w;
    w.Field("ID", 'N', 5).Field("NAME", 'C', 10).Field("DT", 'D', 8);
    for (int i = 1; i <= n; ++i) w.Record({std::to_string(i), "n" + std::to_string(i), "20080815"});
    w.Write(dir.File(name));
    return dir.File(name);
  }

  TempDir dir;
  TTestView view;
  TMFOptions options;
  std::string connect;
};

TEST_F(LoadTest, FilesOfOtherProgramsLoadRowForRow) {
  struct Case {
    std::string file;
    std::string codePage;
    int live;
    std::string records;
  };
  // Both code pages are found without being named, and named they load the same.
  const std::vector<Case> cases = {{"people866", "auto", 2919, "3000"},
                                   {"goods1251", "auto", 1920, "2000"},
                                   {"people866", "dos", 2919, "3000"},
                                   {"goods1251", "win", 1920, "2000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.codePage);
    const std::string data = std::string(MIROTAB_TEST_DATA) + "/";
    view = TTestView();
    connect = "scott/tiger@" + dir.File(c.file + "-" + c.codePage + ".db");
    auto mf = Open(data + c.file + ".dbf", c.codePage);
    EXPECT_EQ(view.Text(TEdit::Edit3), c.records);
    EXPECT_EQ(view.Text(TEdit::Edit4), "1000");
    CreateAndLoad(*mf, view.Text(TEdit::Edit3), "1000");
    EXPECT_EQ(mf->LastResult(), TStepResult::Done);
    EXPECT_TRUE(view.MemoWith("Неудачная").empty());
    EXPECT_TRUE(view.MemoWith("Ошибка").empty());
    // Deleted records are told at the structure read and make no failure.
    EXPECT_EQ(view.MemoWith("В файле " + c.records + " записей, из них ").at(0),
              "В файле " + c.records + " записей, из них " +
                  std::to_string(std::stoi(c.records) - c.live) + " помечены удалёнными");
    EXPECT_EQ(view.memo.back().rfind(std::to_string(c.live) + " записей загружены, начало ", 0),
              0u);
    EXPECT_EQ(view.gauge, 100);
    EXPECT_EQ(view.Workflow(), "01000");
    std::string table = c.file;
    for (char& ch : table) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Query("SELECT * FROM \"" + table + "\" ORDER BY ID"),
              ReadText(data + c.file + ".expected.tsv"));
  }
}

// A table Debian ships in one of its packages (tests/data/debian/get_fixtures.sh): every value
// as python3-dbfread reads it from the file.
TEST_F(LoadTest, FileFromADebianPackageLoadsAsDbfreadReadsIt) {
  const std::string data = std::string(MIROTAB_TEST_DATA) + "/../debian/";
  auto mf = Open(data + "sids.dbf");
  CreateAndLoad(*mf, view.Text(TEdit::Edit3), view.Text(TEdit::Edit4));
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_TRUE(view.MemoWith("Ошибка").empty());
  EXPECT_EQ(Query("SELECT * FROM SIDS ORDER BY FIPSNO"), ReadText(data + "sids.expected.tsv"));
}

// Files of other programs (tests/data/codepages/make_fixtures.sh) with a right, a missing
// and a wrong hint load with the right text when no code page is named; a named one wins.
TEST_F(LoadTest, CodePagesOfOtherProgramsFilesAreFoundWithoutBeingNamed) {
  const std::string russian =
      "NAME\tCITY\nИванов Пётр\tМосква\nСидорова Анна\tЁлкино\nЩукин Эдуард\tТверь\n";
  // Python's dbf module writes field names in small letters.
  const std::string pythonNames =
      "фамилия\tгород\nИванов Пётр\tМосква\nСидорова Анна\tЁлкино\nЩукин Эдуард\tТверь\n";
  const std::string russianNames =
      "ФАМИЛИЯ\tГОРОД\nИванов Пётр\tМосква\nСидорова Анна\tЁлкино\nЩукин Эдуард\tТверь\n";
  const std::string latin = "NAME\tCITY\nMüller\tZürich\nCafé Noël\tOrléans\nSeñor Ñandú\tMálaga\n";
  struct Case {
    std::string file;
    std::string codePage;  // the operator's choice
    std::string used;      // the code page used
    TCodePageSource source;
    std::string rows;
  };
  using S = TCodePageSource;
  const std::vector<Case> cases = {
      {"py_ldid_1251", "auto", "CP1251", S::LanguageDriver, russian},
      {"py_names_1251", "auto", "CP1251", S::LanguageDriver, pythonNames},
      {"ogr_cpg_1251", "auto", "CP1251", S::CpgFile, russian},
      {"ogr_utf8", "auto", "UTF-8", S::CpgFile, russian},
      {"py_nohint_866", "auto", "CP866", S::Text, russian},
      {"ogr_utf8_nohint", "auto", "UTF-8", S::Text, russian},
      {"ogr_names_1251_nohint", "auto", "CP1251", S::Text, russianNames},
      {"py_short_nohint_1251", "auto", "CP1251", S::Text,
       "NAME\tCITY\nИван\tОка\nПётр\tДон\nЮля\tУфа\n"},
      {"py_memo_nohint_1251", "auto", "CP1251", S::Text,
       "NAME\tNOTE\nIvanov\tИванов Пётр из Москвы\nPetrov\tСидорова Анна\n"},
      {"py_866_as_1251", "auto", "CP866", S::Text, russian},
      {"py_1251_as_866", "auto", "CP1251", S::Text, russian},
      {"ogr_utf8_as_1251", "auto", "UTF-8", S::Text, russian},
      {"py_cp1252", "auto", "CP1252", S::LanguageDriver, latin},
      {"py_cp437", "auto", "CP437", S::LanguageDriver, latin},
      {"py_ascii_1251", "auto", "CP1251", S::LanguageDriver,
       "NAME\tCITY\nIvanov Petr\tMoscow\nSmith\tLondon\n"},
      // A named code page always wins, even where the text reads better in another (the
      // first record is compared).
      {"py_866_as_1251", "win", "CP1251", S::User,
       "NAME\tCITY\n€ў\u00a0\u00ad®ў Џсва\tЊ®бЄў\u00a0\n"},
      {"py_ldid_1251", "CP1252", "CP1252", S::User, "NAME\tCITY\nÈâàíîâ Ï¸òð\tÌîñêâà\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.codePage);
    view = TTestView();
    connect = "scott/tiger@" + dir.File(c.file + "-" + c.codePage + ".db");
    auto mf = Open(std::string(MIROTAB_TEST_DATA) + "/../codepages/" + c.file + ".dbf", c.codePage);
    EXPECT_EQ(mf->CodePage.Page.Name(), c.used);
    EXPECT_EQ(mf->CodePage.Source, c.source);
    // The log names the code page and shows the first records before the load.
    EXPECT_EQ(view.MemoWith("Кодировка файла: " + c.used + " (").size(), 1u);
    EXPECT_EQ(view.MemoWith("Первые записи").size(), 1u);
    EXPECT_EQ(view.MemoWith("Кодировка ").size(),
              c.source == S::Text && c.file.find("_as_") != std::string::npos ? 2u : 1u);
    CreateAndLoad(*mf, view.Text(TEdit::Edit3), "1000");
    EXPECT_EQ(mf->LastResult(), TStepResult::Done);
    const std::string table = mf->TableName;
    std::string rows = Query("SELECT * FROM \"" + table + "\"");
    if (c.source == S::User) rows = rows.substr(0, rows.find('\n', rows.find('\n') + 1) + 1);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(LoadTest, PortionSizesAndCounts) {
  struct Case {
    std::string count, portion;
    std::vector<int> loadedLines;  // counts of the ", загружено " lines
    int rows;
  };
  const std::vector<Case> cases = {
      {"10", "4", {4, 8, 10}, 10}, {"10", "1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10},
      {"10", "0", {10}, 10},       {"10", "-5", {10}, 10},
      {"7", "10", {7}, 7},         {"0", "4", {}, 0},
      {"-3", "4", {}, 0},
  };
  const std::string file = SmallFile(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count + "/" + c.portion);
    connect = "scott/tiger@" + dir.File("p" + c.count + "_" + c.portion + ".db");
    view = TTestView();
    auto mf = Open(file);
    CreateAndLoad(*mf, c.count, c.portion);
    std::vector<int> counts;
    for (const std::string& line : view.memo) {
      const std::string marker = ", загружено ";
      const size_t at = line.find(marker);
      if (at != std::string::npos) counts.push_back(std::stoi(line.substr(at + marker.size())));
    }
    EXPECT_EQ(counts, c.loadedLines);
    EXPECT_EQ(view.MemoWith("В БД загружается ").at(0),
              "В БД загружается " + c.count + " записей!");
    EXPECT_EQ(view.memo.back().rfind(std::to_string(c.rows) + " записей загружены, начало ", 0),
              0u);
    EXPECT_EQ(view.status, view.memo.back());
    EXPECT_EQ(view.gauge, 100);
    EXPECT_EQ(view.Workflow(), "01000");
    EXPECT_EQ(mf->LastLoad().Portions, static_cast<int>(c.loadedLines.size()));
    EXPECT_EQ(Query("SELECT COUNT(*) N FROM SMALL"), "N\n" + std::to_string(c.rows) + "\n");
  }
}

TEST_F(LoadTest, RejectedPortionIsReportedAndOthersStay) {
  DbfWriter w;
  w.Field("ID", 'N', 3).Field("SUMMA", 'N', 5, 2);
  for (int i = 1; i <= 10; ++i) w.Record({std::to_string(i), i == 6 ? "99999" : "1.25"});
  w.Write(dir.File("bad.dbf"));
  options.RejectPath = dir.File("bad.bad.dbf");
  auto mf = Open(dir.File("bad.dbf"));
  // A table made earlier for narrower values than the file holds now: the server refuses
  // the portion with the value that does not fit.
  Exec("CREATE TABLE BAD (ID NUMBER(3,0), SUMMA NUMBER(5,2))");
  view.SetText(TEdit::Edit3, "10");
  view.SetText(TEdit::Edit4, "4");
  ASSERT_TRUE(mf->Run(&TMF::Button7Click));
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(mf->LastLoad().Failed, 1);
  const std::vector<std::string> errors = view.MemoWith("Ошибка ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ORA-01438"), std::string::npos) << errors[0];
  const auto at = std::find(view.memo.begin(), view.memo.end(), errors[0]);
  ASSERT_NE(at + 1, view.memo.end());
  EXPECT_EQ(*(at + 1), "     5-8");
  EXPECT_EQ(view.MemoWith("Запись 6 отвергнута сервером: ORA-01438").size(), 1u);
  EXPECT_EQ(Query("SELECT ID FROM BAD ORDER BY ID"), "ID\n1\n2\n3\n4\n5\n7\n8\n9\n10\n");
}

TEST_F(LoadTest, UnconvertibleAndEmptyValuesBecomeNull) {
  DbfWriter w;
  w.Field("ID", 'N', 3).Field("SUMMA", 'N', 12, 4).Field("DT", 'D', 8);
  w.Record({"1", "12,5", "20080230"});
  w.Record({"2", "", ""});
  w.Record({"3", "*******", "00000000"});
  w.Record({"4", "-0.0001", "00010101"});
  w.Record({"5", "123456.7891", "99991231"});
  w.Write(dir.File("conv.dbf"));
  auto mf = Open(dir.File("conv.dbf"));
  CreateAndLoad(*mf, "5", "5");
  // Values lost to NULL make the load fail; each line names its record.
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(mf->LastLoad().Conversions, 2);
  EXPECT_EQ(
      view.MemoWith("Неудачная"),
      (std::vector<std::string>{"Неудачная попытка переконвертации 12,5, для SUMMA, запись 1",
                                "Неудачная попытка переконвертации 20080230, для DT, запись 1"}));
  EXPECT_TRUE(view.MemoWith("Ошибка").empty());
  EXPECT_EQ(Query("SELECT * FROM CONV ORDER BY ID"),
            "ID\tSUMMA\tDT\n1\t\t\n2\t\t\n3\t\t\n4\t-0.0001\t01.01.0001\n"
            "5\t123456.7891\t31.12.9999\n");
}

TEST_F(LoadTest, NumbersArriveDigitForDigit) {
  // Account numbers and sums past the 15 digits a double holds, and a fraction written with
  // an exponent into a narrower field.
  DbfWriter w;
  w.Field("ID", 'N', 3).Field("ACC", 'N', 20).Field("SUMMA", 'N', 19, 2).Field("FRAC", 'N', 19, 6);
  w.Field("RATE", 'N', 12, 3);
  w.Record({"1", "40817810099910004312", "99999999999999.99", "1234567890.123456", "1.111049E-01"});
  w.Record({"2", "-9999999999999999999", "-0.01", "0.000001", "-5"});
  w.Write(dir.File("exact.dbf"));
  auto mf = Open(dir.File("exact.dbf"));
  CreateAndLoad(*mf, "2", "2");
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_EQ(Query("SELECT ACC, SUMMA, FRAC, RATE FROM EXACT ORDER BY ID"),
            "ACC\tSUMMA\tFRAC\tRATE\n"
            "40817810099910004312\t99999999999999.99\t1234567890.123456\t0.1111049\n"
            "-9999999999999999999\t-0.01\t0.000001\t-5\n");
}

// The cases users met with files of real writers: each loads as the file holds it, or is
// said in the log and makes the load end not-OK.
TEST_F(LoadTest, VisualFoxProTypesAndMemosLoadAsTheFileHoldsThem) {
  const std::string data = std::string(MIROTAB_TEST_DATA) + "/../";
  for (const char* ext : {".dbf", ".fpt"}) {
    std::ifstream in(data + "types_vfp" + ext, std::ios::binary);
    // The memo file is found whatever the letter case of its name.
    std::ofstream(dir.File(std::string("vfp") + (ext[1] == 'f' ? ".FPT" : ".dbf")),
                  std::ios::binary)
        << in.rdbuf();
  }
  auto mf = Open(dir.File("vfp.dbf"), "win");
  CreateAndLoad(*mf, "3", "10");
  EXPECT_EQ(Query("SELECT NAME, CNT, BORN, OK FROM VFP ORDER BY CNT"),
            "NAME\tCNT\tBORN\tOK\n"
            "None\t-7\t15.08.2008\tT\n"
            "X\t0\t\t\n"
            "Длинный\t2147483646\t\tF\n");
  // Numbers a double cannot hold arrive digit for digit (python3-dbf itself wrote BIG through
  // a double, so its last digits are the writer's).
  EXPECT_EQ(Query("SELECT BIG, SUMMA, FRAC, MONEY FROM VFP ORDER BY CNT"),
            "BIG\tSUMMA\tFRAC\tMONEY\n"
            "40817810099910000640\t99999999999999.98\t1234567890.123456\t1234.5678\n"
            "\t\t\t0\n"
            "0\t-0.01\t0\t-92233720368547.758\n");
  EXPECT_EQ(Query("SELECT TO_CHAR(MADE, 'DD.MM.YYYY HH24:MI:SS') M FROM VFP ORDER BY CNT"),
            "M\n01.01.1970 00:00:00\n\n15.08.2008 12:30:45\n");
  // Memos of 3,000 and 20,000 letters are longer than a VARCHAR2 column holds: the column is
  // a CLOB and each memo loads whole.
  EXPECT_NE(ReadText(dir.File("1.1")).find("\"NOTE\" CLOB DEFAULT NULL"), std::string::npos);
  auto repeat = [](const std::string& letter, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += letter;
    return text;
  };
  const std::vector<std::pair<TFieldType, std::string>> notes = {{ftOraClob, "короткое примечание"},
                                                                 {ftOraClob, repeat("ж", 20000)},
                                                                 {ftOraClob, repeat("я", 3000)}};
  EXPECT_EQ(LobColumn("SELECT CNT, NOTE FROM VFP ORDER BY CNT"), notes);
  EXPECT_TRUE(view.MemoWith("Запись ").empty()) << view.MemoWith("Запись ").at(0);
  EXPECT_TRUE(view.MemoWith("Не загружено ").empty());
  EXPECT_EQ(mf->LastLoad().NotLoaded, 0);
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
}

// A C field of 3,000 characters written the Clipper way: Cyrillic text of that length takes
// 6,000 bytes of UTF-8, more than a VARCHAR2 holds, so the column is a CLOB.
TEST_F(LoadTest, WideTextFieldWithLongValuesGetsClob) {
  DbfWriter w;
  w.Field("ID", 'N', 2).Field("WIDE", 'C', 3000 % 256, 3000 / 256).RecordLength(3003);
  const std::string cp866Zhe(2997, '\xA6');  // "ж" in CP866
  w.RawRecord("  1   " + cp866Zhe).RawRecord("  2short" + std::string(2995, ' '));
  w.Write(dir.File("wide.dbf"));
  auto mf = Open(dir.File("wide.dbf"));
  EXPECT_EQ(view.MemoWith("Поле WIDE"),
            std::vector<std::string>{"Поле WIDE: 1 значений длиннее 4000 байт, столбец CLOB"});
  CreateAndLoad(*mf, "2", "2");
  std::string text = "   ";
  for (int i = 0; i < 2997; ++i) text += "ж";
  const std::vector<std::pair<TFieldType, std::string>> wide = {{ftOraClob, text},
                                                                {ftOraClob, "short"}};
  EXPECT_EQ(LobColumn("SELECT ID, WIDE FROM WIDE ORDER BY ID"), wide);
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
}

// G (and other binary memo) fields load into BLOB columns byte for byte; an empty one is NULL.
TEST_F(LoadTest, BinaryFieldLoadsIntoBlobByteForByte) {
  DbfWriter w;
  w.Version(0x83).Field("ID", 'N', 2).Field("PIC", 'G', 10);
  w.Record({"1", "         1"}).Record({"2", ""});
  w.Write(dir.File("pics.dbf"));
  std::string bytes("\x89PNG\r\n\0\x01\xFF\xFE\x80", 11);
  bytes += std::string(6000, '\xC3');
  std::ofstream(dir.File("pics.dbt"), std::ios::binary)
      << std::string(512, '\0') + bytes + "\x1A\x1A";
  auto mf = Open(dir.File("pics.dbf"));
  EXPECT_EQ(view.MemoWith("Поле PIC"),
            std::vector<std::string>{"Поле PIC (тип G): двоичные данные, столбец BLOB"});
  CreateAndLoad(*mf, "2", "2");
  EXPECT_NE(ReadText(dir.File("1.1")).find("\"PIC\" BLOB DEFAULT NULL"), std::string::npos);
  const std::vector<std::pair<TFieldType, std::string>> pics = {{ftOraBlob, bytes},
                                                                {ftOraBlob, "<NULL>"}};
  EXPECT_EQ(LobColumn("SELECT ID, PIC FROM PICS ORDER BY ID"), pics);
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
}

TEST_F(LoadTest, MissingMemoFileIsSaidOnceAndTheLoadIsNotComplete) {
  const std::string data = std::string(MIROTAB_TEST_DATA) + "/../";
  {
    std::ifstream in(data + "types_fp.dbf", std::ios::binary);
    std::ofstream(dir.File("nomemo.dbf"), std::ios::binary) << in.rdbuf();
  }
  auto mf = Open(dir.File("nomemo.dbf"));
  const std::string line = "Memo-поля загружаются пустыми (NULL): нет файла nomemo.FPT!";
  EXPECT_EQ(view.MemoWith("Memo-поля"), std::vector<std::string>{line});
  CreateAndLoad(*mf, "2", "2");
  EXPECT_EQ(view.MemoWith("Memo-поля"), (std::vector<std::string>{line, line}));
  EXPECT_TRUE(view.MemoWith("Запись ").empty());
  EXPECT_EQ(mf->LastLoad().NotLoaded, 2);
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(Query("SELECT NAME, QTY, NOTE FROM NOMEMO ORDER BY QTY"),
            "NAME\tQTY\tNOTE\nВторой\t-3\t\nПервый\t12.5\t\n");
}

TEST_F(LoadTest, MemoColumnIsSizedToTheLongestMemo) {
  DbfWriter w;
  w.Version(0x83).Field("ID", 'N', 2).Field("NOTE", 'M', 10);
  w.Record({"1", "         1"}).Record({"2", "         9"}).Record({"3", ""});
  w.Write(dir.File("memo.dbf"));
  const std::string memo(3999, 'm');
  std::string dbt(512, '\0');
  dbt += memo + "\x1A\x1A";
  std::ofstream(dir.File("memo.DBT"), std::ios::binary) << dbt;
  auto mf = Open(dir.File("memo.dbf"));
  CreateAndLoad(*mf, "3", "3");
  EXPECT_NE(ReadText(dir.File("1.1")).find("\"NOTE\" VARCHAR2(3999 CHAR)"), std::string::npos);
  // Block 9 lies outside the memo file: that record's memo is said and is NULL.
  EXPECT_EQ(view.MemoWith("Запись "),
            std::vector<std::string>{
                "Запись 2, поле NOTE: примечание в файле memo-полей не читается, загружено NULL!"});
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(Query("SELECT ID, LENGTH(NOTE) L FROM MEMO ORDER BY ID"), "ID\tL\n1\t3999\n2\t\n3\t\n");
}

TEST_F(LoadTest, GdalNumberWiderThanItsDeclarationLoads) {
  const std::string data = std::string(MIROTAB_TEST_DATA) + "/../";
  auto mf = Open(data + "types_ogr.dbf");
  CreateAndLoad(*mf, "2", "2");
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_TRUE(view.MemoWith("Ошибка").empty()) << view.MemoWith("Ошибка").at(0);
  EXPECT_EQ(ReadText(dir.File("1.1")),
            "CREATE TABLE  \"TYPES_OGR\" ( \"NAME\" VARCHAR2(12 CHAR) DEFAULT NULL , \"BIG\" "
            "NUMBER(20,0) DEFAULT NULL , \"R\" NUMBER(25,15) DEFAULT NULL , \"BORN\" DATE "
            "DEFAULT NULL  ) ");
  EXPECT_EQ(Query("SELECT NAME, R FROM TYPES_OGR WHERE BIG = -1 OR R < 1 ORDER BY R"),
            "NAME\tR\nИванов\t0.5\n");
  EXPECT_EQ(Query("SELECT NAME FROM TYPES_OGR WHERE R > 1366417754"), "NAME\n None\n");
}

TEST_F(LoadTest, OddDescriptorsAndValuesOfRealWritersLoad) {
  DbfWriter w;
  w.Field("TXT", 'C', 8).Field("EMPTY", 'C', 0).Field("WIDE", 'C', 300 & 0xFF, 300 >> 8);
  w.Field(std::string("\0AB", 3), 'C', 2).Field("A.B", 'C', 2).Field("Q\"T", 'C', 2);
  w.Field("BIG", 'N', 24, 15).Field("E", 'N', 12, 3);
  const std::string wide = " " + std::string(298, 'w') + "z";
  const std::string record = std::string(" ") + " None   " + wide + "n1" + "d2" + "q3" +
                             "1366417754.0000000000000" + "1.111049E-01";
  w.RecordLength(static_cast<std::uint16_t>(record.size()));
  w.RawRecord(record);
  // No terminator behind the descriptors: the header ends where the last one does.
  std::string bytes = w.Bytes();
  const std::size_t end = 32 + 32 * 8;
  ASSERT_EQ(bytes[end], '\x0D');
  bytes.erase(end, 1);
  bytes[8] = static_cast<char>(end & 0xFF);
  bytes[9] = static_cast<char>(end >> 8);
  std::ofstream(dir.File("odd.dbf"), std::ios::binary) << bytes;

  auto mf = Open(dir.File("odd.dbf"));
  EXPECT_EQ(view.MemoWith("Поле "),
            (std::vector<std::string>{
                "Поле 4 \"\" загружается в столбец \"F4\"",
                "Поле 6 \"Q\"T\" загружается в столбец \"QT\"",
                "Поле BIG N(24,15): значения в файле не помещаются в описание поля, столбец "
                "NUMBER(25,15)",
                "Поле E N(12,3): значения в файле не помещаются в описание поля, столбец "
                "NUMBER(16,7)"}));
  CreateAndLoad(*mf, "1", "1");
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_TRUE(view.MemoWith("Ошибка").empty()) << view.MemoWith("Ошибка").at(0);
  EXPECT_EQ(Query("SELECT TXT, EMPTY, LENGTH(WIDE) L, SUBSTR(WIDE, 1, 2) W, F4, \"A.B\", QT, "
                  "BIG, E FROM ODD"),
            "TXT\tEMPTY\tL\tW\tF4\tA.B\tQT\tBIG\tE\n None\t\t300\t w\tn1\td2\tq3\t"
            "1366417754\t0.1111049\n");
}

TEST_F(LoadTest, ReservedWordsAndCyrillicNames) {
  DbfWriter w;
  w.Field("N", 'N', 1).Field("DATE", 'D', 8).Field("LEVEL", 'N', 2);
  w.Field("\x8F\x8E\x8B\x85", 'C', 12);
  w.Record({"1", "20080815", "3", "\x8F\xE0\xA8\xA2\xA5\xE2"});  // "Привет"
  w.Record({"2", "", "", ""});
  w.Write(dir.File("order.dbf"));
  auto mf = Open(dir.File("order.dbf"));
  EXPECT_EQ(mf->TableName, "ORDER");
  CreateAndLoad(*mf, "2", "2");
  EXPECT_EQ(ReadText(dir.File("1.1")),
            "CREATE TABLE  \"ORDER\" ( \"N\" NUMBER(1,0) DEFAULT NULL , \"DATE\" DATE DEFAULT NULL "
            ", \"LEVEL\" NUMBER(2,0) "
            "DEFAULT NULL , \"ПОЛЕ\" VARCHAR2(12 CHAR) DEFAULT NULL  ) ");
  EXPECT_EQ(Query("SELECT \"DATE\", \"LEVEL\", \"ПОЛЕ\" FROM \"ORDER\" ORDER BY N"),
            "DATE\tLEVEL\tПОЛЕ\n15.08.2008\t3\tПривет\n\t\t\n");
}

// A second file of another structure in the same window: addRec is replaced and
// described afresh, so its new parameters are bound.
TEST_F(LoadTest, SecondFileWithOtherFieldsInTheSameWindow) {
  auto mf = Open(SmallFile(3, "first.dbf"));
  CreateAndLoad(*mf, "3", "2");
  DbfWriter w;
  w.Field("CODE", 'C', 4).Field("PRICE", 'N', 8, 3);
  w.Record({"a1", "1.125"}).Record({"b2", "2.5"});
  w.Write(dir.File("second.dbf"));
  view.dialogAnswers.push_back(dir.File("second.dbf"));
  ASSERT_TRUE(mf->Run(&TMF::SpeedButton1Click));
  ASSERT_TRUE(mf->Run(&TMF::Button1Click));
  ASSERT_TRUE(mf->Run(&TMF::Button2Click));
  CreateAndLoad(*mf, "2", "2");
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_TRUE(view.exceptions.empty());
  EXPECT_EQ(Query("SELECT * FROM SECOND ORDER BY CODE"), "CODE\tPRICE\na1\t1.125\nb2\t2.5\n");
  EXPECT_EQ(Query("SELECT COUNT(*) N FROM FIRST"), "N\n3\n");
}

TEST_F(LoadTest, CreateDropAndCreateAgain) {
  auto mf = Open(SmallFile(3, "twice.dbf"));
  EXPECT_EQ(view.Workflow(), "01101");
  ASSERT_TRUE(mf->Run(&TMF::Button3Click));
  EXPECT_EQ(view.messages.back(), "Таблица создана");
  EXPECT_EQ(view.Workflow(), "01001");
  view.SetEnabled(TButton::Button3, true);
  ASSERT_TRUE(mf->Run(&TMF::Button3Click));
  EXPECT_EQ(view.messages.back(), "Такая таблица уже есть в БД!");
  EXPECT_EQ(view.Workflow(), "01011");
  ASSERT_TRUE(mf->Run(&TMF::Button4Click));
  EXPECT_EQ(view.messages.back(), "Таблица удалена!");
  EXPECT_EQ(view.Workflow(), "01101");
  ASSERT_TRUE(mf->Run(&TMF::Button4Click));
  EXPECT_EQ(view.messages.back(), "Такой таблицы нет в БД!");
  EXPECT_EQ(view.Workflow(), "01101");
  ASSERT_TRUE(mf->Run(&TMF::Button3Click));
  EXPECT_EQ(view.messages.back(), "Таблица создана");
  EXPECT_TRUE(view.exceptions.empty());
}

TEST_F(LoadTest, ConnectOutcomes) {
  const std::string file = SmallFile(1);
  auto mf = Open(file);
  EXPECT_EQ(view.status, "Приложение подключено к БД!");
  EXPECT_EQ(TIniFile(options.IniPath).ReadString("Connect", "String", ""), connect);
  ASSERT_EQ(view.libraryLines.size(), 1u);
  EXPECT_EQ(
      view.libraryLines[0].rfind(std::string("Библиотека OCI: ") + getenv("MIROTAB_OCI_LIB"), 0),
      0u)
      << view.libraryLines[0];

  // A wrong password: twice, the caption grows twice; nothing is saved.
  for (int i = 0; i < 2; ++i) {
    view.SetText(TEdit::Edit1, "scott/wrong@" + dir.File("test.db"));
    EXPECT_TRUE(mf->Run(&TMF::Button2Click));
    EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
    EXPECT_EQ(view.messages.back(), "Нет соединения с базой данных!");
  }
  EXPECT_EQ(view.caption, std::string(TMF::kCaption) + " - NOT CONNECTED - NOT CONNECTED");
  EXPECT_NE(view.memo.back().find("ORA-01017"), std::string::npos) << view.memo.back();
  EXPECT_EQ(TIniFile(options.IniPath).ReadString("Connect", "String", ""), connect);
  EXPECT_EQ(view.libraryLines.size(), 1u);

  // The first "/" and the first "@" split the string.
  struct Split {
    std::string s, user, password, server;
  };
  const std::vector<Split> splits = {{"u/p@s", "u", "p", "s"},
                                     {"u/p", "u", "", "u/p"},
                                     {"p@s", "", "p", "s"},
                                     {"u@s/p", "u@s", "", "s/p"},
                                     {"u/p@s@t", "u", "p", "s@t"}};
  for (const Split& c : splits) {
    view.SetText(TEdit::Edit1, c.s);
    mf->Run(&TMF::Button2Click);
    EXPECT_EQ(mf->OraSession1->Username(), c.user) << c.s;
    EXPECT_EQ(mf->OraSession1->Password(), c.password) << c.s;
    EXPECT_EQ(mf->OraSession1->Server(), c.server) << c.s;
  }
  // Server texts are shown without their line feed.
  for (const std::string& line : view.memo) EXPECT_NE(line.back(), '\n') << line;

  // The next successful connect takes the marks of the failed ones off the caption.
  view.SetText(TEdit::Edit1, connect);
  ASSERT_TRUE(mf->Run(&TMF::Button2Click));
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_EQ(view.caption, TMF::kCaption);
}

// After a load the table is closed: the next load needs the structure read again, and is
// refused before anything is sent until it is.
TEST_F(LoadTest, EveryLoadNeedsAStructureRead) {
  auto mf = Open(SmallFile(3, "again.dbf"));
  CreateAndLoad(*mf, "3", "2");
  ASSERT_TRUE(mf->Run(&TMF::Button2Click));  // connecting again enables Load
  EXPECT_EQ(view.Workflow(), "01101");
  view.messages.clear();
  const std::size_t memoLines = view.memo.size();
  ASSERT_TRUE(mf->Run(&TMF::Button7Click));
  EXPECT_EQ(view.messages, std::vector<std::string>{kStructureNeededText});
  EXPECT_EQ(view.memo.size(), memoLines);
  EXPECT_EQ(view.Workflow(), "01101");
  EXPECT_EQ(mf->LastResult(), TStepResult::Failed);
  EXPECT_EQ(Query("SELECT COUNT(*) N FROM AGAIN"), "N\n3\n");

  ASSERT_TRUE(mf->Run(&TMF::Button1Click));
  ASSERT_TRUE(mf->Run(&TMF::Button7Click));
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
  EXPECT_EQ(Query("SELECT COUNT(*) N FROM AGAIN"), "N\n6\n");
}

TEST_F(LoadTest, DropAsksNamingTheTableAndItsRows) {
  auto mf = Open(SmallFile(3, "asked.dbf"));
  CreateAndLoad(*mf, "3", "3");
  view.confirmAnswer = false;
  view.messages.clear();
  ASSERT_TRUE(mf->Run(&TMF::Button4Click));
  EXPECT_EQ(view.questions, std::vector<std::string>{"Удалить таблицу ASKED? Записей в ней: 3."});
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(Query("SELECT COUNT(*) N FROM ASKED"), "N\n3\n");

  view.confirmAnswer = true;
  ASSERT_TRUE(mf->Run(&TMF::Button4Click));
  EXPECT_EQ(view.questions.size(), 2u);
  EXPECT_EQ(view.messages, std::vector<std::string>{"Таблица удалена!"});
  EXPECT_EQ(mf->LastResult(), TStepResult::Done);
}

// A procedure that does not compile is reported with the server's listing, one error per line.
TEST_F(LoadTest, CompileErrorListingHasLineBreaks) {
  const std::string file = SmallFile(2, "broken.dbf");
  auto mf = Open(file);
  // The table lacks the columns the file has, so addRec does not compile.
  view.SetText(TEdit::Edit1, connect);
  mf->SmartQuery1->SQL().Clear();
  mf->SmartQuery1->SQL().Add("CREATE TABLE BROKEN (OTHER NUMBER)");
  mf->SmartQuery1->ExecSQL();
  view.messages.clear();
  mf->Run(&TMF::Button7Click);
  ASSERT_FALSE(view.messages.empty());
  const std::string& listing = view.messages.front();
  EXPECT_EQ(listing.find('\r'), std::string::npos) << listing;
  EXPECT_NE(listing.back(), '\n') << listing;
  EXPECT_NE(listing.find('\n'), std::string::npos) << listing;
}

}  // namespace

#endif  // MIROTAB_ENGINE_PATH
