// TMainWindow: the Qt window of the loader. It lays out the controls (the memo on the
// left, the workflow column on the right, the gauge above the status bar), offers
// them to the handlers of TMF through IMainView and forwards every click to them.
//
// In scripted mode (tests, screenshots) the file dialog answers from a queue and
// message boxes are collected instead of shown, so nothing waits for a person.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loader/Main.h"
#include "loader/View.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

class TMainWindow : public QMainWindow, public IMainView {
  Q_OBJECT

 public:
  explicit TMainWindow(TMFOptions options = {}, QWidget* parent = nullptr);
  ~TMainWindow() override;

  TMF& Form() { return *mf_; }

  // Scripted mode: answers for the file dialog, message boxes collected.
  void SetScripted(bool on) { scripted_ = on; }
  std::deque<std::string>& DialogAnswers() { return dialogAnswers_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  // Scripted mode: questions asked are collected and answered from the queue (Yes when it is
  // empty).
  const std::vector<std::string>& Questions() const { return questions_; }
  std::deque<bool>& ConfirmAnswers() { return confirmAnswers_; }

  QPushButton* Button(TButton button) const;
  QLineEdit* Edit(TEdit edit) const;
  QProgressBar* Gauge() const { return CGauge1; }
  QPlainTextEdit* Memo() const { return Memo1; }
  QRadioButton* Radio(int index) const;

  // IMainView
  std::string Caption() const override;
  void SetCaption(const std::string& text) override;
  std::string Text(TEdit edit) const override;
  void SetText(TEdit edit, const std::string& text) override;
  bool Enabled(TButton button) const override;
  void SetEnabled(TButton button, bool enabled) override;
  void AppendMemo(const std::string& line) override;
  void SetStatusText(const std::string& text) override;
  int RadioIndex() const override;
  void SetGauge(int percent) override;
  std::optional<std::string> OpenFile() override;
  void MessageBox(const std::string& text) override;
  bool Confirm(const std::string& question) override;
  void ShowException(const std::string& text) override;
  void ShowModal(TTextForm& form) override;
  void ProcessPaint() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  // Runs a handler; the window refuses to close while one runs.
  void Press(void (TMF::*handler)());

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QProgressBar* CGauge1 = nullptr;
  QPushButton* Button7 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLabel* Label5 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* RadioDos = nullptr;
  QRadioButton* RadioWin = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button8 = nullptr;
  QLabel* StatusText = nullptr;

  bool scripted_ = false;
  bool busy_ = false;
  std::deque<std::string> dialogAnswers_;
  std::vector<std::string> messages_;
  std::vector<std::string> questions_;
  std::deque<bool> confirmAnswers_;
  std::unique_ptr<TMF> mf_;
};
