/*
 * Shows a TTextForm as a fixed-size dialog whose caption, text, read-only flag, close caption and
 * client size all come from the form. The close button calls the form's Button1Click before
 * accept, the same steps ShowModal takes in scripted mode. The text area takes the window colour
 * and no frame, so it reads as part of the dialog.
 */
#include "gui/TextDialog.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "loader/TextForm.h"

TTextDialog::TTextDialog(TTextForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setWindowTitle(QString::fromStdString(form.Caption()));
  // A fixed frame with no system buttons but the title.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(form.ClientWidth(), form.ClientHeight());

  auto* text = new QPlainTextEdit(this);
  text->setPlainText(QString::fromStdString(form.Text()));
  text->setReadOnly(form.ReadOnly());
  text->setFrameShape(QFrame::NoFrame);
  QPalette pal = text->palette();
  pal.setColor(QPalette::Base, palette().color(QPalette::Window));
  text->setPalette(pal);

  auto* close = new QPushButton(QString::fromStdString(form.CloseCaption()), this);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, [this] {
    form_.Button1Click();
    accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text, 1);
  layout->addWidget(close, 0, Qt::AlignRight);

  // Centred on the primary screen's free area; without a primary screen, Qt's own placement stays.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}
