// The modal window that shows a TTextForm (help, about): the text in a borderless
// area in the menu colour and a close button, centred on the screen.
#pragma once

#include <QDialog>

class TTextForm;

class TTextDialog : public QDialog {
  Q_OBJECT

 public:
  TTextDialog(TTextForm& form, QWidget* parent);

 private:
  TTextForm& form_;
};
