// A window for the handler tests: it records everything the handlers show and answers
// the file dialog from a queue.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "loader/TextForm.h"
#include "loader/View.h"

// Keeps every view call in public fields: tests set the inputs (radio, dialogAnswers,
// confirmAnswer) and read back the outputs.
class TTestView : public IMainView {
 public:
  std::string Caption() const override { return caption; }
  void SetCaption(const std::string& text) override { caption = text; }
  // An edit never set reads as empty.
  std::string Text(TEdit edit) const override {
    auto it = texts.find(edit);
    return it == texts.end() ? std::string() : it->second;
  }
  void SetText(TEdit edit, const std::string& text) override { texts[edit] = text; }
  // A button never set reads as disabled, so a fresh view has all buttons off until a handler
  // enables them.
  bool Enabled(TButton button) const override {
    auto it = enabled.find(button);
    return it != enabled.end() && it->second;
  }
  void SetEnabled(TButton button, bool on) override { enabled[button] = on; }
  void AppendMemo(const std::string& line) override { memo.push_back(line); }
  void SetStatusText(const std::string& text) override { status = text; }
  int RadioIndex() const override { return radio; }
  void SetGauge(int percent) override { gauge = percent; }
  // Answers are consumed front first. An empty queue, or a queued nullopt, acts as Cancel.
  std::optional<std::string> OpenFile() override {
    if (dialogAnswers.empty()) return std::nullopt;
    std::optional<std::string> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  void MessageBox(const std::string& text) override { messages.push_back(text); }
  // Records the question and answers with confirmAnswer, which is yes unless a test changes it.
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    return confirmAnswer;
  }
  void ShowException(const std::string& text) override { exceptions.push_back(text); }
  // Instead of waiting for the user, presses the form's Button1 and records its caption, then its
  // result.
  void ShowModal(TTextForm& form) override {
    modalCaptions.push_back(form.Caption());
    form.Button1Click();
    modalResults.push_back(form.ModalResult());
  }
  void ReportLibrary(const std::string& line) override { libraryLines.push_back(line); }
  void ProcessPaint() override { ++paints; }

  // The enabled flags of Button1, Button2, Button3, Button4, Button7 as "10010".
  std::string Workflow() const {
    // The order is fixed, so "01000" means only Button2 is enabled.
    std::string s;
    for (TButton b : {TButton::Button1, TButton::Button2, TButton::Button3, TButton::Button4,
                      TButton::Button7}) {
      s += Enabled(b) ? '1' : '0';
    }
    return s;
  }
  // Memo lines that start with prefix.
  std::vector<std::string> MemoWith(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& l : memo) {
      // rfind from position 0 matches only at the start, making this a starts-with test.
      if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    }
    return lines;
  }

  std::string caption;
  std::map<TEdit, std::string> texts;
  std::map<TButton, bool> enabled;
  std::vector<std::string> memo;
  std::string status;
  int radio = 0;
  int gauge = 0;
  std::deque<std::optional<std::string>> dialogAnswers;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  bool confirmAnswer = true;
  std::vector<std::string> exceptions;
  std::vector<std::string> modalCaptions;
  std::vector<TModalResult> modalResults;
  std::vector<std::string> libraryLines;
  int paints = 0;
};
