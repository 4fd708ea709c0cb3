// The two small modal text windows of the loader (help and about): a caption, a
// fixed text, a client size and a "Закрыть" button that ends the modal state.
// The front end draws them; the text and the close logic live here.
#pragma once

#include <string>
#include <vector>

enum class TModalResult { None, Ok };

class TTextForm {
 public:
  virtual ~TTextForm() = default;

  const std::string& Caption() const { return caption_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines joined with line feeds.
  std::string Text() const;
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  // The help text may be edited (nothing is kept); the about text is read-only.
  bool ReadOnly() const { return readOnly_; }
  const std::string& CloseCaption() const { return closeCaption_; }

  TModalResult ModalResult() const { return modalResult_; }
  // "Закрыть" pressed: ends the modal state with the result OK.
  void Button1Click() { modalResult_ = TModalResult::Ok; }

 protected:
  TTextForm(std::string caption, std::vector<std::string> lines, int width, int height,
            bool readOnly);

 private:
  std::string caption_;
  std::vector<std::string> lines_;
  int clientWidth_;
  int clientHeight_;
  bool readOnly_;
  std::string closeCaption_ = "Закрыть";
  TModalResult modalResult_ = TModalResult::None;
};
