/*
 * Builds the loader's Qt window and adapts it to IMainView, so the TMF handlers reach controls
 * only through TButton, TEdit and radio indexes mapped to widgets here. Every click, and leaving
 * Edit1, goes through Press, which sets busy_ so closeEvent refuses to close while a handler runs.
 * In scripted mode the file dialog, message boxes, questions and modal text forms are answered
 * from queues or pressed automatically, so a run never waits for a person.
 */
#include "gui/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/TextDialog.h"
#include "loader/TextForm.h"

namespace {

// Qt reads the std::string as UTF-8, so handler text must be UTF-8 to show correctly.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The workflow column is as wide as its buttons.
constexpr int kColumnWidth = 225;

// The progress gauge: a navy bar on white with the percentage in the middle, drawn white
// over the bar and navy beside it, so it can be read at every value.
class TGauge : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

 protected:
  // The label is drawn twice with complementary clips. Example: range 0..100, value 40, a widget
  // 200 wide gives a box 199 wide and filled = 40*199/100 = 79 pixels. The part of the text over
  // those 79 pixels is white on navy, and the rest is navy on white. At value 0 the bar is empty
  // and the whole label is navy.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect box = rect().adjusted(0, 0, -1, -1);
    p.fillRect(box, Qt::white);
    // An empty range (span 0) draws no bar instead of dividing by zero.
    const int span = maximum() - minimum();
    const int filled = span > 0 ? (value() - minimum()) * box.width() / span : 0;
    // One pixel taller than the box, so the bar covers the widget's full height and no white line
    // shows under it.
    const QRect bar(box.left(), box.top(), filled, box.height() + 1);
    p.fillRect(bar, QColor("navy"));
    p.setPen(Qt::gray);
    p.drawRect(box);
    const QString label = QString::number(value()) + "%";
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, label);
    // Everything but the bar, so the navy pass cannot paint over the white text inside it.
    p.setClipRegion(QRegion(rect()).subtracted(bar));
    p.setPen(QColor("navy"));
    p.drawText(box, Qt::AlignCenter, label);
  }
};

}  // namespace

// Controls exist before TMF is built, because the handlers reach them through this view. Press
// needs mf_, so FormCreate can run only after make_unique.
TMainWindow::TMainWindow(TMFOptions options, QWidget* parent) : QMainWindow(parent) {
  CreateControls();
  // Refused records go beside the INI file, a folder the window always knows.
  options.RejectBesideIni = true;
  mf_ = std::make_unique<TMF>(*this, std::move(options));
  Press(&TMF::FormCreate);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::CreateControls() {
  resize(870, 640);
  setMinimumSize(560, 420);
  auto* central = new QWidget(this);
  setCentralWidget(central);

  Label1 = new QLabel("Укажите файл", central);
  Edit2 = new QLineEdit(central);
  // The operator cannot type the path here; only SetText(TEdit::Edit2) changes it.
  Edit2->setReadOnly(true);
  SpeedButton1 = new QToolButton(central);
  SpeedButton1->setText("...");
  SpeedButton1->setFixedSize(23, 22);
  auto* top = new QHBoxLayout;
  top->addWidget(Label1);
  top->addWidget(Edit2, 1);
  top->addWidget(SpeedButton1);

  Memo1 = new QPlainTextEdit(central);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setStyleHint(QFont::TypeWriter);
  Memo1->setFont(fixed);
  Memo1->setMinimumSize(300, 200);

  Button1 = new QPushButton("Прочитать структуру", central);
  Label2 = new QLabel("Строка подключения", central);
  Edit1 = new QLineEdit(central);
  // Edit1Exit has no signal of its own; eventFilter turns focus loss into it. The filter is
  // installed before mf_ exists, which is why eventFilter checks mf_.
  Edit1->installEventFilter(this);
  Label3 = new QLabel("Читать записей", central);
  Edit3 = new QLineEdit(central);
  Label4 = new QLabel("порциями по ", central);
  Edit4 = new QLineEdit(central);
  Edit4->setFixedWidth(82);
  Label5 = new QLabel("штук", central);
  Button2 = new QPushButton("Подключиться", central);
  Button3 = new QPushButton("Создать табличку", central);
  Button4 = new QPushButton("Удалить таблицу", central);
  RadioGroup1 = new QGroupBox("Кодировка исходного файла ", central);
  RadioDos = new QRadioButton("DOS", RadioGroup1);
  RadioWin = new QRadioButton("WIN", RadioGroup1);
  RadioDos->setChecked(true);
  auto* radios = new QHBoxLayout(RadioGroup1);
  radios->setContentsMargins(8, 2, 8, 2);
  radios->addWidget(RadioDos);
  radios->addWidget(RadioWin);
  Button7 = new QPushButton("Загрузить данные в таблицу", central);
  Button5 = new QPushButton("Помощь", central);
  Button8 = new QPushButton("О программе ", central);

  auto* portion = new QHBoxLayout;
  portion->addWidget(Label4);
  portion->addWidget(Edit4);
  portion->addWidget(Label5);
  portion->addStretch(1);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->addWidget(Button1);
  column->addSpacing(6);
  column->addWidget(Label2);
  column->addWidget(Edit1);
  column->addSpacing(4);
  column->addWidget(Label3);
  column->addWidget(Edit3);
  column->addLayout(portion);
  column->addSpacing(4);
  column->addWidget(Button2);
  column->addWidget(Button3);
  column->addWidget(Button4);
  column->addSpacing(8);
  column->addWidget(RadioGroup1);
  column->addWidget(Button7);
  column->addStretch(1);
  column->addWidget(Button5);
  column->addSpacing(12);
  column->addWidget(Button8);
  auto* columnWidget = new QWidget(central);
  columnWidget->setLayout(column);
  columnWidget->setFixedWidth(kColumnWidth);
  column->setContentsMargins(0, 0, 0, 0);

  auto* middle = new QHBoxLayout;
  middle->addWidget(Memo1, 1);
  middle->addWidget(columnWidget);

  CGauge1 = new TGauge(central);
  CGauge1->setRange(0, 100);
  CGauge1->setValue(0);
  CGauge1->setFixedHeight(25);

  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(16, 12, 10, 4);
  outer->addLayout(top);
  outer->addLayout(middle, 1);
  outer->addWidget(CGauge1);

  StatusText = new QLabel(this);
  statusBar()->addWidget(StatusText, 1);

  // Each click goes through Press, so busy_ covers the whole handler.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { Press(&TMF::SpeedButton1Click); });
  connect(Button1, &QPushButton::clicked, this, [this] { Press(&TMF::Button1Click); });
  connect(Button2, &QPushButton::clicked, this, [this] { Press(&TMF::Button2Click); });
  connect(Button3, &QPushButton::clicked, this, [this] { Press(&TMF::Button3Click); });
  connect(Button4, &QPushButton::clicked, this, [this] { Press(&TMF::Button4Click); });
  connect(Button5, &QPushButton::clicked, this, [this] { Press(&TMF::Button5Click); });
  connect(Button7, &QPushButton::clicked, this, [this] { Press(&TMF::Button7Click); });
  connect(Button8, &QPushButton::clicked, this, [this] { Press(&TMF::Button8Click); });
}

// A handler can pump events through ProcessPaint, so a close request may arrive mid-run; busy_
// lets closeEvent ignore it.
void TMainWindow::Press(void (TMF::*handler)()) {
  busy_ = true;
  mf_->Run(handler);
  busy_ = false;
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the connect-string field for another control of the window saves it;
  // switching to another window or a popup does not count as leaving.
  if (watched == Edit1 && event->type() == QEvent::FocusOut && mf_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      Press(&TMF::Edit1Exit);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

// SpeedButton1 is a QToolButton, not a QPushButton, so it maps to nullptr here. Enabled and
// SetEnabled test for it before calling this.
QPushButton* TMainWindow::Button(TButton button) const {
  switch (button) {
    case TButton::Button1:
      return Button1;
    case TButton::Button2:
      return Button2;
    case TButton::Button3:
      return Button3;
    case TButton::Button4:
      return Button4;
    case TButton::Button5:
      return Button5;
    case TButton::Button7:
      return Button7;
    case TButton::Button8:
      return Button8;
    case TButton::SpeedButton1:
      return nullptr;
  }
  return nullptr;
}

QLineEdit* TMainWindow::Edit(TEdit edit) const {
  switch (edit) {
    case TEdit::Edit1:
      return Edit1;
    case TEdit::Edit2:
      return Edit2;
    case TEdit::Edit3:
      return Edit3;
    case TEdit::Edit4:
      return Edit4;
  }
  return nullptr;
}

// Index 0 gives DOS and any other index gives WIN, matching RadioIndex, which returns 1 only when
// WIN is checked.
QRadioButton* TMainWindow::Radio(int index) const {
  return index == 0 ? RadioDos : RadioWin;
}

std::string TMainWindow::Caption() const {
  return windowTitle().toStdString();
}
void TMainWindow::SetCaption(const std::string& text) {
  setWindowTitle(Q(text));
}

std::string TMainWindow::Text(TEdit edit) const {
  return Edit(edit)->text().toStdString();
}
void TMainWindow::SetText(TEdit edit, const std::string& text) {
  Edit(edit)->setText(Q(text));
}

bool TMainWindow::Enabled(TButton button) const {
  if (button == TButton::SpeedButton1) return SpeedButton1->isEnabled();
  return Button(button)->isEnabled();
}

void TMainWindow::SetEnabled(TButton button, bool enabled) {
  if (button == TButton::SpeedButton1) {
    SpeedButton1->setEnabled(enabled);
  } else {
    Button(button)->setEnabled(enabled);
  }
}

void TMainWindow::AppendMemo(const std::string& line) {
  Memo1->appendPlainText(Q(line));
}
void TMainWindow::SetStatusText(const std::string& text) {
  StatusText->setText(Q(text));
}
int TMainWindow::RadioIndex() const {
  return RadioWin->isChecked() ? 1 : 0;
}
void TMainWindow::SetGauge(int percent) {
  CGauge1->setValue(percent);
}

// Scripted: each call takes one queued answer. An empty queue reads as a cancelled dialog
// (nullopt), as an empty path from the real dialog does.
std::optional<std::string> TMainWindow::OpenFile() {
  if (scripted_) {
    if (dialogAnswers_.empty()) return std::nullopt;
    std::string answer = dialogAnswers_.front();
    dialogAnswers_.pop_front();
    return answer;
  }
  const QString path = QFileDialog::getOpenFileName(this);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void TMainWindow::MessageBox(const std::string& text) {
  if (scripted_) {
    messages_.push_back(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), Q(text),
                  QMessageBox::Ok, this);
  box.exec();
}

// No is the default button, so Enter alone answers No. Scripted: the question is recorded and the
// next queued answer returned, true when none is queued.
bool TMainWindow::Confirm(const std::string& question) {
  if (scripted_) {
    questions_.push_back(question);
    if (confirmAnswers_.empty()) return true;
    const bool answer = confirmAnswers_.front();
    confirmAnswers_.pop_front();
    return answer;
  }
  QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), Q(question),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Scripted mode puts exceptions in the same list as messages, so Messages keeps both in the order
// they came.
void TMainWindow::ShowException(const std::string& text) {
  if (scripted_) {
    messages_.push_back(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), Q(text),
                  QMessageBox::Ok, this);
  box.exec();
}

// Scripted: the dialog is shown without a modal loop, then closed through the form's Button1Click
// and accept. These are the same steps as its close button, so the form sees the same close either
// way.
void TMainWindow::ShowModal(TTextForm& form) {
  TTextDialog dialog(form, this);
  if (scripted_) {
    dialog.show();
    form.Button1Click();
    dialog.accept();
    return;
  }
  dialog.exec();
}

void TMainWindow::ProcessPaint() {
  // The load runs on this thread: let the window repaint the gauge, the log and the
  // status text, and take no input meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
