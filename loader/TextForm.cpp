/*
 * Builds the read-only state of the loader's text windows (caption, lines, client size, edit flag)
 * and joins the lines into one displayable text.
 */
#include "loader/TextForm.h"

TTextForm::TTextForm(std::string caption, std::vector<std::string> lines, int width, int height,
                     bool readOnly)
    : caption_(std::move(caption)),
      lines_(std::move(lines)),
      clientWidth_(width),
      clientHeight_(height),
      readOnly_(readOnly) {}

std::string TTextForm::Text() const {
  std::string text;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i];
  }
  return text;
}
