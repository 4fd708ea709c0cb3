// mirotab: the desktop window of the loader.
//
//   mirotab                      the window
//   mirotab --screenshot OUT.png --file FILE.dbf --connect CONNECT
//                                runs the whole workflow in the window without
//                                asking anything (structure, connect, create when
//                                missing, load) and saves a picture of the window
#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "gui/MainWindow.h"

namespace {

int Screenshot(TMainWindow& w, const QString& out, const QString& file, const QString& connect) {
  w.SetScripted(true);
  w.show();
  TMF& mf = w.Form();
  // Presses a button as an operator would: only when it is enabled.
  auto press = [&](TButton button, void (TMF::*handler)()) {
    if (w.Enabled(button)) mf.Run(handler);
  };
  w.DialogAnswers().push_back(file.toStdString());
  press(TButton::SpeedButton1, &TMF::SpeedButton1Click);
  press(TButton::Button1, &TMF::Button1Click);
  w.SetText(TEdit::Edit1, connect.toStdString());
  mf.Run(&TMF::Edit1Exit);
  press(TButton::Button2, &TMF::Button2Click);
  if (w.Enabled(TButton::Button3)) {
    bool exists = true;
    mf.Run([&] { exists = mf.TableExists(); });
    if (!exists) press(TButton::Button3, &TMF::Button3Click);
  }
  press(TButton::Button7, &TMF::Button7Click);
  for (const std::string& m : w.Messages()) std::fprintf(stderr, "%s\n", m.c_str());
  QApplication::processEvents();
  if (!w.grab().save(out)) {
    std::fprintf(stderr, "cannot write %s\n", out.toLocal8Bit().constData());
    return 1;
  }
  return mf.LastResult() == TStepResult::Done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("mirotab");
  const QStringList args = QApplication::arguments();

  TMainWindow window;
  const int shot = static_cast<int>(args.indexOf("--screenshot"));
  if (shot > 0) {
    const int fileAt = static_cast<int>(args.indexOf("--file"));
    const int connectAt = static_cast<int>(args.indexOf("--connect"));
    if (shot + 1 >= args.size() || fileAt < 0 || fileAt + 1 >= args.size() || connectAt < 0 ||
        connectAt + 1 >= args.size()) {
      std::fprintf(stderr,
                   "usage: mirotab --screenshot OUT.png --file FILE.dbf --connect CONNECT\n");
      return 2;
    }
    return Screenshot(window, args[shot + 1], args[fileAt + 1], args[connectAt + 1]);
  }
  window.show();
  return QApplication::exec();
}
