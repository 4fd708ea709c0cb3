/*
 * Renders the main-view calls of the batch front end onto two streams. Edit texts, button states,
 * the caption and the file answer live in members, log lines go to out, and everything else goes
 * to err. The progress bar occupies the current err line: every other write clears it first
 * through ClearBar, and AppendMemo redraws it afterwards while the gauge is between 0 and 99.
 */
#include "cli/CliView.h"

#include <ostream>

#include "loader/TextForm.h"

namespace {
constexpr int kBarWidth = 40;
}

TCliView::TCliView(std::ostream& out, std::ostream& err, bool progressBar)
    : out_(out), err_(err), progressBar_(progressBar) {}

TCliView::~TCliView() {
  ClearBar();
}

std::string TCliView::Text(TEdit edit) const {
  auto it = texts_.find(edit);
  return it == texts_.end() ? std::string() : it->second;
}

bool TCliView::Enabled(TButton button) const {
  auto it = enabled_.find(button);
  return it != enabled_.end() && it->second;
}

void TCliView::ClearBar() {
  if (!barShown_) return;
  // A carriage return followed by the ANSI erase-to-end-of-line sequence blanks the bar's line.
  err_ << "\r\033[K" << std::flush;
  barShown_ = false;
}

void TCliView::AppendMemo(const std::string& line) {
  ClearBar();
  out_ << line << std::endl;
  if (progressBar_ && gauge_ >= 0 && gauge_ < 100) SetGauge(gauge_);
}

void TCliView::SetGauge(int percent) {
  if (!progressBar_) return;
  if (percent == gauge_ && barShown_) return;
  gauge_ = percent;
  if (percent >= 100) {
    ClearBar();
    return;
  }
  // For example, 37 percent fills 14 of the 40 cells.
  const int filled = percent * kBarWidth / 100;
  err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
       << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << percent << "%"
       << std::flush;
  barShown_ = true;
}

void TCliView::MessageBox(const std::string& text) {
  ClearBar();
  out_.flush();
  err_ << text << std::endl;
}

void TCliView::ShowException(const std::string& text) {
  MessageBox(text);
}

void TCliView::ShowModal(TTextForm& form) {
  ClearBar();
  out_ << form.Text() << std::endl;
  form.Button1Click();
}

void TCliView::ReportLibrary(const std::string& line) {
  MessageBox(line);
}
