// The main window's handlers that need no server: start-up, the saved connect string,
// the file choice, help and about, the structure read, and the refusals that come
// before anything is sent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "loader/Main.h"
#include "loader/MessageText.h"
#include "platform/IniFiles.h"
#include "tests/loader/TestView.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

// Each test gets its own temporary folder and a fresh recording view.
class WindowTest : public ::testing::Test {
 protected:
  // The ini file and the statement file go into the temporary folder, so no test touches the
  // user's own settings.
  TMFOptions Options() const {
    TMFOptions o;
    o.IniPath = dir.File("mirotab.INI");
    o.CreateStatementFile = dir.File("1.1");
    return o;
  }
  // A window after start-up with a chosen and read file.
  void ReadFile(TMF& mf, const std::string& path) {
    // The path is queued before SpeedButton1Click asks the dialog for it. Run returns false when
    // the handler ends in an exception shown by the view.
    view.dialogAnswers.push_back(path);
    ASSERT_TRUE(mf.Run(&TMF::SpeedButton1Click));
    ASSERT_TRUE(mf.Run(&TMF::Button1Click));
  }

  TempDir dir;
  TTestView view;
};

TEST_F(WindowTest, StartUpWithoutIniFile) {
  TMF mf(view, Options());
  mf.FormCreate();
  EXPECT_EQ(view.caption, "Загрузка таблиц DBF на сервер Oracle    Версия  1.3  от 15.08.2008");
  EXPECT_EQ(view.status, "Нет подключения к базе данных!");
  EXPECT_EQ(view.Text(TEdit::Edit1), "");
  // With no ini file there is no connect string, so Connect (Button2) stays off along with every
  // other workflow button.
  EXPECT_EQ(view.Workflow(), "00000");
  EXPECT_TRUE(view.Enabled(TButton::SpeedButton1));
  EXPECT_TRUE(view.Enabled(TButton::Button5));
  EXPECT_TRUE(view.Enabled(TButton::Button8));
}

TEST_F(WindowTest, SavedConnectStringEnablesConnect) {
  {
    std::ofstream ini(dir.File("mirotab.INI"));
    ini << "[Connect]\nString=scott/tiger@orcl\n";
  }
  TMF mf(view, Options());
  mf.FormCreate();
  EXPECT_EQ(view.Text(TEdit::Edit1), "scott/tiger@orcl");
  // A saved connect string fills Edit1 and enables only Button2.
  EXPECT_EQ(view.Workflow(), "01000");
}

TEST_F(WindowTest, LeavingConnectFieldSavesItOwnerOnly) {
  TMF mf(view, Options());
  mf.FormCreate();
  // An empty string is written too: the default "?" does not come back, so the key exists with an
  // empty value. Button2 is enabled even then.
  for (const std::string& text : {std::string("u/p@db"), std::string()}) {
    view.SetText(TEdit::Edit1, text);
    ASSERT_TRUE(mf.Run(&TMF::Edit1Exit));
    EXPECT_EQ(TIniFile(dir.File("mirotab.INI")).ReadString("Connect", "String", "?"), text);
    EXPECT_TRUE(view.Enabled(TButton::Button2));
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("mirotab.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WindowTest, IniFileThatCannotBeWrittenIsReported) {
  TMFOptions o = Options();
  std::ofstream(dir.File("plain")) << "a file, not a folder";
  // The folder part of the path is a plain file, so the ini file cannot be made there.
  o.IniPath = dir.File("plain") + "/mirotab.INI";
  TMF mf(view, o);
  mf.FormCreate();
  EXPECT_FALSE(mf.Run(&TMF::Edit1Exit));
  ASSERT_EQ(view.exceptions.size(), 1u);
  EXPECT_EQ(view.exceptions[0].rfind("Unable to write to ", 0), 0u) << view.exceptions[0];
  // A failed save leaves every workflow button off.
  EXPECT_EQ(view.Workflow(), "00000");
}

TEST_F(WindowTest, ChoosingFileSetsTableName) {
  struct Case {
    std::string path;
    std::string table;
  };
  // The table name is the file name up to its first dot, upper-cased, Cyrillic included; a dot
  // only in the folder name and none in the file gives an empty name.
  const std::vector<Case> cases = {{"/data/clients.dbf", "CLIENTS"},
                                   {"/data/a.b.dbf", "A"},
                                   {"/data.old/noext", ""},
                                   {"/data/счета.dbf", "СЧЕТА"}};
  TMF mf(view, Options());
  mf.FormCreate();
  for (const Case& c : cases) {
    view.SetEnabled(TButton::Button3, true);
    view.SetEnabled(TButton::Button7, true);
    view.dialogAnswers.push_back(c.path);
    mf.SpeedButton1Click();
    EXPECT_EQ(mf.TableName, c.table) << c.path;
    EXPECT_EQ(view.Text(TEdit::Edit2), c.path);
    // Choosing a file enables only Button1 and turns off Button3 and Button7, which the loop
    // switched on beforehand.
    EXPECT_EQ(view.Workflow(), "10000") << c.path;
  }
  // Cancel changes nothing.
  view.SetEnabled(TButton::Button3, true);
  // The dialog queue is empty here, so this choice is cancelled: name, path and Button3 stay as
  // they were ("10100").
  mf.SpeedButton1Click();
  EXPECT_EQ(mf.TableName, "СЧЕТА");
  EXPECT_EQ(view.Text(TEdit::Edit2), "/data/счета.dbf");
  EXPECT_EQ(view.Workflow(), "10100");
}

TEST_F(WindowTest, HelpAndAboutAreModalAndClose) {
  TMF mf(view, Options());
  // No FormCreate is needed; each form closes with Ok because the test view presses its Button1.
  mf.Button5Click();
  mf.Button8Click();
  EXPECT_EQ(view.modalCaptions, (std::vector<std::string>{"Помощь", "О программе"}));
  EXPECT_EQ(view.modalResults, (std::vector<TModalResult>{TModalResult::Ok, TModalResult::Ok}));
}

TEST_F(WindowTest, StructureReadListsFieldsAndProposesCounts) {
  DbfWriter w;
  w.Field("NAME", 'C', 30).Field("SUMMA", 'N', 12, 2).Field("DT", 'D', 8).Field("OK", 'L', 1);
  for (int i = 0; i < 3; ++i) w.Record({"x", "1.00", "20080815", "T"});
  w.Write(dir.File("clients.dbf"));

  TMF mf(view, Options());
  mf.FormCreate();
  ReadFile(mf, dir.File("clients.dbf"));
  // Five lines: one per field plus the record count. The logical field 'L' becomes VARCHAR2, and
  // both count edits propose all 3 records.
  ASSERT_EQ(view.memo.size(), 5u);
  EXPECT_EQ(view.memo[1], "2     SUMMA               N 12 2");
  EXPECT_EQ(view.memo[4], "В файле CLIENTS.DBF  3 записей!");
  EXPECT_EQ(view.Text(TEdit::Edit3), "3");
  EXPECT_EQ(view.Text(TEdit::Edit4), "3");
  EXPECT_EQ(mf.FieldTypes.Items(),
            (std::vector<std::string>{"VARCHAR2", "NUMBER", "DATE", "VARCHAR2"}));
  EXPECT_EQ(view.Workflow(), "00000");

  // A second read appends below the first.
  ReadFile(mf, dir.File("clients.dbf"));
  EXPECT_EQ(view.memo.size(), 10u);
}

TEST_F(WindowTest, CyrillicFieldNamesAreConvertedWithTheChosenCodePage) {
  DbfWriter w;
  w.Field("\x8F\x8E\x8B\x85", 'C', 10).Record({"a"});  // "ПОЛЕ" in CP866
  w.Write(dir.File("cp866.dbf"));
  DbfWriter w2;
  w2.Field("\xCF\xCE\xCB\xC5", 'C', 10).Record({"a"});  // "ПОЛЕ" in CP1251
  w2.Write(dir.File("cp1251.dbf"));

  TMF mf(view, Options());
  // Radio 0 reads names as CP866 and radio 1 as CP1251. FieldNames hold the converted text and
  // RawFieldNames the file's bytes. The 14 bytes are "1" plus five spaces (6) and four Cyrillic
  // letters at 2 bytes each (8).
  ReadFile(mf, dir.File("cp866.dbf"));
  EXPECT_EQ(mf.FieldNames[0], "ПОЛЕ");
  EXPECT_EQ(mf.RawFieldNames[0], "\x8F\x8E\x8B\x85");
  EXPECT_EQ(view.memo[0].substr(0, 14), "1     ПОЛЕ");

  view.radio = 1;
  ReadFile(mf, dir.File("cp1251.dbf"));
  EXPECT_EQ(mf.FieldNames[0], "ПОЛЕ");
  EXPECT_EQ(mf.RawFieldNames[0], "\xCF\xCE\xCB\xC5");
}

TEST_F(WindowTest, StructureReadFailures) {
  TMF mf(view, Options());
  mf.FormCreate();
  view.dialogAnswers.push_back(dir.File("missing.dbf"));
  mf.SpeedButton1Click();
  mf.Button1Click();
  EXPECT_EQ(view.messages,
            (std::vector<std::string>{"Не могу открыть файл 2: " + std::string(strerror(ENOENT))}));
  // After a failed open Button1 stays on for another try, and no fields are kept.
  EXPECT_EQ(view.Workflow(), "10000");
  EXPECT_EQ(mf.FieldNames.Count(), 0);

  DbfWriter w;
  w.ManyFields(256).Record(std::vector<std::string>(256, "x"));
  w.Write(dir.File("wide.dbf"));
  view.messages.clear();
  ReadFile(mf, dir.File("wide.dbf"));
  EXPECT_EQ(view.messages,
            (std::vector<std::string>{
                "Данная версия программы выгружает в формат DBF не более 255 полей!\n"
                "В следующей версии программы планируется снять это ограничение!"}));
  // A file with more than 255 fields is still read in full (256 names, count 1), but the message
  // warns of the limit.
  EXPECT_EQ(mf.FieldNames.Count(), 256);
  EXPECT_EQ(view.Text(TEdit::Edit3), "1");
  EXPECT_EQ(view.Workflow(), "10000");
  // Create and load refuse the same table before any statement (there is no connection).
  for (auto handler : {&TMF::Button3Click, &TMF::Button7Click}) {
    view.messages.clear();
    // Create and load refuse the wide file with a message and no exception, so no statement is
    // sent.
    EXPECT_TRUE(mf.Run(handler));
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages.at(0).rfind("Данная версия программы", 0), 0u);
  }
  EXPECT_TRUE(view.exceptions.empty());
}

// Refusals that come before any statement: the window has no connection, so a
// statement sent by mistake would end in an exception.
TEST_F(WindowTest, RefusalsBeforeAnyStatement) {
  DbfWriter w;
  w.Field("NAME", 'C', 10).Record({"a"});
  w.Write(dir.File("addrec.dbf"));
  // One writer gives two files; the name addrec.dbf alone makes the table ADDREC.
  w.Write(dir.File("ok.dbf"));

  TMF mf(view, Options());
  mf.FormCreate();
  ReadFile(mf, dir.File("ok.dbf"));
  // Button7 is switched on by hand, since without a connection no handler enables it. The flags
  // are then saved so each refusal can be shown to leave them as they were.
  view.SetEnabled(TButton::Button7, true);
  const std::string before = view.Workflow();
  struct Case {
    std::string edit3, edit4, message;
  };
  // Eleven digits are refused with the same message as text that is not a number.
  const std::vector<Case> cases = {
      {"abc", "1", "Число записей для чтения должно быть целым: \"abc\""},
      {"", "1", "Число записей для чтения должно быть целым: \"\""},
      {"10", "1.5", "Размер порции должен быть целым числом: \"1.5\""},
      {"99999999999", "1", "Число записей для чтения должно быть целым: \"99999999999\""},
  };
  for (const Case& c : cases) {
    view.messages.clear();
    view.SetText(TEdit::Edit3, c.edit3);
    view.SetText(TEdit::Edit4, c.edit4);
    EXPECT_TRUE(mf.Run(&TMF::Button7Click));
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(view.Workflow(), before);
    EXPECT_TRUE(view.exceptions.empty());
    EXPECT_EQ(mf.LastResult(), TStepResult::Failed);
  }

  view.messages.clear();
  ReadFile(mf, dir.File("addrec.dbf"));
  // Create, Button4 and load each refuse the service table name once.
  for (auto handler : {&TMF::Button3Click, &TMF::Button4Click, &TMF::Button7Click}) {
    EXPECT_TRUE(mf.Run(handler));
  }
  const std::string refusal =
      "Недопустимое имя таблицы \"ADDREC\": так называются служебные объекты загрузчика!";
  EXPECT_EQ(view.messages, (std::vector<std::string>{refusal, refusal, refusal}));
  EXPECT_TRUE(view.exceptions.empty());
}

TEST(MessageTextTest, LineBreaksAreLineFeedsAndNoneEndsTheText) {
  // CR and CRLF become LF, all trailing line breaks are dropped, and a lone "\n" shows as nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ORA-00942: table or view does not exist\n", "ORA-00942: table or view does not exist"},
      {"cause\r2/5     more\r3/1     last\r", "cause\n2/5     more\n3/1     last"},
      {"a\r\nb\r\n\r\n", "a\nb"},
      {"plain", "plain"},
      {"\n", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(MessageText(text), shown) << text;
}

TEST_F(WindowTest, ConnectWithoutConnectString) {
  TMF mf(view, Options());
  mf.FormCreate();
  mf.Button2Click();
  EXPECT_EQ(view.messages, std::vector<std::string>{"Введите параметры подключения"});
  // Without a connect string only the prompt is shown, and the caption keeps its start-up text.
  EXPECT_EQ(view.caption, TMF::kCaption);
}

}  // namespace
