// The window of the batch front end: the handlers of TMF run against it as they run
// against the Qt window. Log lines go to out as they appear, message boxes and
// exception texts to err, and on a terminal the gauge is a progress bar on err.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "loader/View.h"

class TCliView : public IMainView {
 public:
  // progressBar: draw the gauge on err (only when err is a terminal).
  TCliView(std::ostream& out, std::ostream& err, bool progressBar);
  ~TCliView() override;

  // The path the file dialog answers with.
  void SetFile(std::string path) { file_ = std::move(path); }
  void SetRadioIndex(int index) { radio_ = index; }

  std::string Caption() const override { return caption_; }
  void SetCaption(const std::string& text) override { caption_ = text; }
  std::string Text(TEdit edit) const override;
  void SetText(TEdit edit, const std::string& text) override { texts_[edit] = text; }
  bool Enabled(TButton button) const override;
  void SetEnabled(TButton button, bool enabled) override { enabled_[button] = enabled; }
  void AppendMemo(const std::string& line) override;
  void SetStatusText(const std::string&) override {}
  int RadioIndex() const override { return radio_; }
  void SetGauge(int percent) override;
  std::optional<std::string> OpenFile() override { return file_; }
  void MessageBox(const std::string& text) override;
  // The command itself is the operator's answer: a drop asked for is confirmed.
  bool Confirm(const std::string&) override { return true; }
  void ShowException(const std::string& text) override;
  void ShowModal(TTextForm& form) override;
  void ReportLibrary(const std::string& line) override;
  void ProcessPaint() override {}

 private:
  // Takes the progress bar off the terminal line before other text is written.
  void ClearBar();

  std::ostream& out_;
  std::ostream& err_;
  bool progressBar_;
  bool barShown_ = false;
  int gauge_ = -1;
  std::string caption_;
  std::map<TEdit, std::string> texts_;
  std::map<TButton, bool> enabled_;
  std::string file_;
  int radio_ = 0;
};
