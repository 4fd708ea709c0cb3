// The Qt window: captions and initial states of its controls, and a whole workflow
// pressed through its buttons against the embedded engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <cstdlib>

#include "gui/MainWindow.h"
#include "loader/Structure.h"
#include "tests/support/DbfWriter.h"

namespace {

using testsupport::DbfWriter;
using testsupport::TempDir;

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() {
    options.IniPath = dir.File("mirotab.INI");
    options.CreateStatementFile = dir.File("1.1");
  }
  std::string Workflow(const TMainWindow& w) const {
    std::string s;
    for (TButton b : {TButton::Button1, TButton::Button2, TButton::Button3, TButton::Button4,
                      TButton::Button7}) {
      s += w.Button(b)->isEnabled() ? '1' : '0';
    }
    return s;
  }

  TempDir dir;
  TMFOptions options;
};

TEST_F(GuiTest, ControlsAtStartUp) {
  TMainWindow w(options);
  w.show();
  EXPECT_EQ(w.windowTitle().toStdString(),
            "Загрузка таблиц DBF на сервер Oracle    Версия  1.3  от 15.08.2008");
  EXPECT_EQ(w.Button(TButton::Button1)->text().toStdString(), "Прочитать структуру");
  EXPECT_EQ(w.Button(TButton::Button3)->text().toStdString(), "Создать табличку");
  EXPECT_EQ(w.Button(TButton::Button7)->text().toStdString(), "Загрузить данные в таблицу");
  EXPECT_EQ(Workflow(w), "00000");
  EXPECT_TRUE(w.Button(TButton::Button5)->isEnabled());
  EXPECT_TRUE(w.Button(TButton::Button8)->isEnabled());
  EXPECT_TRUE(w.Radio(0)->isChecked());
  EXPECT_TRUE(w.Edit(TEdit::Edit2)->isReadOnly());
  const QFontMetrics metrics(w.Memo()->font());
  EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'))
      << QFontInfo(w.Memo()->font()).family().toStdString();
  EXPECT_EQ(w.Gauge()->value(), 0);
  // The memo takes what the window grows by.
  const int memoWidth = w.Memo()->width();
  w.resize(w.width() + 200, w.height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(w.Memo()->width(), memoWidth + 200);
}

TEST_F(GuiTest, WorkflowThroughTheButtons) {
  DbfWriter dbf;
  dbf.Field("NAME", 'C', 20).Field("SUMMA", 'N', 10, 2).Field("DT", 'D', 8);
  for (int i = 0; i < 25; ++i) {
    dbf.Record({"\x8F\xE0\xA8\xA2\xA5\xE2", std::to_string(i) + ".25", "20080815"});
  }
  dbf.Write(dir.File("gui.dbf"));

  TMainWindow w(options);
  w.SetScripted(true);
  w.show();
  w.DialogAnswers().push_back(dir.File("gui.dbf"));
  w.findChild<QToolButton*>()->click();
  EXPECT_EQ(Workflow(w), "10000");

  w.Button(TButton::Button1)->click();
  EXPECT_EQ(Workflow(w), "00000");
  EXPECT_EQ(w.Edit(TEdit::Edit3)->text().toStdString(), "25");
  EXPECT_NE(w.Memo()->toPlainText().toStdString().find("В файле GUI.DBF  25 записей!"),
            std::string::npos);

  w.Edit(TEdit::Edit1)->setText(QString::fromStdString("u/p@" + dir.File("gui.db")));
  w.Edit(TEdit::Edit4)->setText("10");
  // Leaving the connect-string field saves it and enables Connect.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w.Edit(TEdit::Edit1), &leave);
  EXPECT_EQ(Workflow(w), "01000");
  w.Button(TButton::Button2)->click();
  EXPECT_EQ(Workflow(w), "01101");
  EXPECT_EQ(w.statusBar()->findChild<QLabel*>()->text().toStdString(),
            "Приложение подключено к БД!");

  w.Button(TButton::Button3)->click();
  EXPECT_EQ(Workflow(w), "01001");
  w.Button(TButton::Button7)->click();
  EXPECT_EQ(Workflow(w), "01000");
  EXPECT_EQ(w.Gauge()->value(), 100);
  EXPECT_EQ(w.Messages(), (std::vector<std::string>{"Таблица создана"}));
  const std::string memo = w.Memo()->toPlainText().toStdString();
  EXPECT_NE(memo.find(", загружено 10 записей!"), std::string::npos);
  EXPECT_NE(memo.find("25 записей загружены, начало "), std::string::npos);
}

// The window's answers to what an operator did wrong or may regret: a wrong password, a
// second load without a structure read, dropping a table with rows in it.
TEST_F(GuiTest, RefusalsQuestionsAndCleanTexts) {
  DbfWriter dbf;
  dbf.Field("ID", 'N', 5);
  for (int i = 0; i < 4; ++i) dbf.Record({std::to_string(i)});
  dbf.Write(dir.File("edges.dbf"));

  TMainWindow w(options);
  w.SetScripted(true);
  w.show();
  w.DialogAnswers().push_back(dir.File("edges.dbf"));
  w.findChild<QToolButton*>()->click();
  w.Button(TButton::Button1)->click();

  const std::string db = dir.File("edges.db");
  // The first logon creates the user with this password; the wrong one is refused after it.
  w.Edit(TEdit::Edit1)->setText(QString::fromStdString("u/p@" + db));
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w.Edit(TEdit::Edit1), &leave);
  w.Button(TButton::Button2)->click();
  w.Edit(TEdit::Edit1)->setText(QString::fromStdString("u/wrong@" + db));
  w.Button(TButton::Button2)->click();
  EXPECT_EQ(w.windowTitle().toStdString(), std::string(TMF::kCaption) + " - NOT CONNECTED");
  w.Edit(TEdit::Edit1)->setText(QString::fromStdString("u/p@" + db));
  w.Button(TButton::Button2)->click();
  EXPECT_EQ(w.windowTitle().toStdString(), TMF::kCaption);

  w.Button(TButton::Button3)->click();
  w.Button(TButton::Button7)->click();
  w.Button(TButton::Button2)->click();  // connecting again enables Load
  const int messages = static_cast<int>(w.Messages().size());
  w.Button(TButton::Button7)->click();
  ASSERT_EQ(static_cast<int>(w.Messages().size()), messages + 1);
  EXPECT_EQ(w.Messages().back(), kStructureNeededText);

  // No empty lines in the log: the refused logon's server text came without its line feed.
  const std::string memo = w.Memo()->toPlainText().toStdString();
  EXPECT_NE(memo.find("ORA-01017"), std::string::npos) << memo;
  EXPECT_EQ(memo.find("\n\n"), std::string::npos) << memo;

  w.Button(TButton::Button3)->click();  // the table is there: Drop is enabled
  ASSERT_TRUE(w.Button(TButton::Button4)->isEnabled());
  w.ConfirmAnswers().push_back(false);
  w.Button(TButton::Button4)->click();
  EXPECT_EQ(w.Questions(), std::vector<std::string>{"Удалить таблицу EDGES? Записей в ней: 4."});
  EXPECT_TRUE(w.Button(TButton::Button4)->isEnabled());  // kept
  w.Button(TButton::Button4)->click();                   // answered Yes
  EXPECT_EQ(w.Messages().back(), "Таблица удалена!");
  EXPECT_FALSE(w.Button(TButton::Button4)->isEnabled());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("MIROTAB_OCI_LIB", MIROTAB_ENGINE_PATH, 0);  // another library may be given
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
