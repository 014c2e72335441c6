// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "ui/AppIcon.h"
#include "ui/AppTitle.h"
#include "ui/MemoText.h"
#include "ui/Placement.h"

namespace detcalc {

namespace {

// The font files of the form's font, shipped by Debian's fonts-wine in a
// folder that fontconfig does not scan.
void RegisterFormFont() {
  static const bool registered = [] {
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
      if (QFile::exists(QString::fromLatin1(file)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    return true;
  }();
  (void)registered;
}

// The form was designed for Tahoma with a character height of 11 pixels; Qt's
// device-independent pixels take care of other resolutions.
constexpr int kFontPixelSize = 11;
constexpr QPoint kFormPosition(231, 169);
constexpr QSize kFormOuterSize(594, 317);

// The label's menu, in the language of the buttons.
const char* const kCopyCaption = "Копировать";
const char* const kCopyExactCaption = "Копировать точное значение";

// The one local file a drag carries, if it carries exactly one.
std::optional<std::string> DraggedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return std::nullopt;
  const QString path = urls.first().toLocalFile();
  if (path.isEmpty()) return std::nullopt;
  return QFile::encodeName(path).toStdString();
}

}  // namespace

TForm1::TForm1(MatrixState& state, std::unique_ptr<FileChooser> openDialog,
               BackgroundExact::Computation exactComputation, QWidget* parent)
    : QWidget(parent), state_(&state), openDialog_(std::move(openDialog)) {
  RegisterFormFont();
  ui.setupUi(this);
  Button1 = ui.Button1;
  Button2 = ui.Button2;
  Button3 = ui.Button3;
  Label1 = ui.Label1;
  OpenDialog1 = openDialog_.get();
  memo1 = ui.memo1;

  QFont formFont = font();
  formFont.setPixelSize(kFontPixelSize);
  setFont(formFont);

  // The form's colour is the button face.
  setBackgroundRole(QPalette::Button);
  ui.client->setBackgroundRole(QPalette::Button);
  ui.client->setAutoFillBackground(true);

  setWindowIcon(ApplicationIcon());
  memo1->setAccessibleName(QStringLiteral("Matrix file text"));
  Label1->setAccessibleName(QStringLiteral("Determinant"));

  exact_ = new BackgroundExact(std::move(exactComputation), this);
  connect(exact_, &BackgroundExact::Finished, this, &TForm1::ShowExactOutcome);
  Label1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Label1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu = CreateLabelMenu();
    menu->exec(Label1->mapToGlobal(at));
  });
  // A file dropped anywhere on the window is opened; the text box, which
  // takes dropped text itself, hands files on.
  setAcceptDrops(true);
  memo1->viewport()->installEventFilter(this);

  // At a large scale the designed corner can put part of the window off the
  // screen; then it moves just enough to be seen whole.
  QPoint at = kFormPosition;
  if (const QScreen* s = screen()) at = FormStartPosition(s->availableGeometry(), kFormOuterSize, at);
  move(at);
  memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo1->document()->setModified(false);
  Label1->resize(Label1->sizeHint());
  Button1->setFocus(Qt::OtherFocusReason);

  connect(Button2, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button2Click, Button2); });
  connect(Button1, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button1Click, Button1); });
  connect(Button3, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button3Click, Button3); });
}

TForm1::~TForm1() {
  exact_->Stop();
  exact_->WaitForStopped();
  EndBusy();
}

void TForm1::Button2Click(QObject* /*Sender*/) { Open(); }

void TForm1::Button1Click(QObject* /*Sender*/) { Exit(); }

void TForm1::Button3Click(QObject* /*Sender*/) { Execute(); }

void TForm1::Open() {
  try {
    OpenCommand(*state_, *this);
  } catch (const std::exception& e) {
    // Execute refuses to run after this (code 103): its box explains why.
    openTrouble_ = TroubleLine(e);
    throw;
  }
}

void TForm1::Exit() { close(); }

// A failed Execute leaves the result on the label, and its exact value,
// alone; once it has put a result of its own there (SetResultText), that
// one is explained only if Execute then succeeds.
void TForm1::Execute() {
  ExecuteCommand(*state_, *this);
  ExplainResult();
}

void TForm1::OpenFile(const std::string& path) {
  fileToOpen_ = path;
  Dispatch(&TForm1::Button2Click, Button2);
  fileToOpen_.reset();
}

// The one place where errors of the handlers end: nothing thrown may cross
// Qt's event loop.
void TForm1::Dispatch(void (TForm1::*handler)(QObject*), QObject* sender) {
  QString error;
  BeginBusy();
  try {
    (this->*handler)(sender);
  } catch (const std::exception& e) {
    try {
      error = QString::fromStdString(ErrorDisplayText(e));
      const std::string line = TroubleLine(e);
      if (!line.empty()) error += QLatin1Char('\n') + QString::fromStdString(line);
    } catch (...) {
      error = QStringLiteral("Out of memory.");
    }
  } catch (...) {
    error = QStringLiteral("Unknown error.");
  }
  EndBusy();
  if (!error.isNull()) ShowError(error);
}

// The table's text says what failed; for output.txt, a line says where and
// why, and so does the Execute that a failed Open on it refuses.
std::string TForm1::TroubleLine(const std::exception& e) const {
  std::string line = OutputTroubleLine(e, openedFile_);
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  if (line.empty() && io != nullptr && io->ErrorCode() == kFileNotOpen && state_->OpenFailed)
    line = openTrouble_;
  return line;
}

void TForm1::ShowError(const QString& text) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
  try {
    const QString title = ApplicationTitle();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // A message box is as narrow as its text, so a window manager's title
    // bar, with its buttons, would cut the caption: the box is made wide
    // enough for both.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
      grid->addItem(new QSpacerItem(ErrorBoxMinimumWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                    grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
  } catch (...) {
    // Nothing more can be shown; the window carries on.
  }
}

void TForm1::BeginBusy() {
  if (busy_) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  busy_ = true;
}

void TForm1::EndBusy() {
  if (!busy_) return;
  QGuiApplication::restoreOverrideCursor();
  busy_ = false;
}

std::optional<std::string> TForm1::RunOpenDialog() {
  std::string path;
  if (fileToOpen_) {
    path = *std::exchange(fileToOpen_, std::nullopt);
    OpenDialog1->SetFileName(QFile::decodeName(QByteArray::fromStdString(path)));
  } else {
    EndBusy();  // the user works in the dialog
    if (!OpenDialog1->Execute(this)) return std::nullopt;
    BeginBusy();
    RepaintAfterDialog();
    path = QFile::encodeName(OpenDialog1->FileName()).toStdString();
  }
  // From here on the text box and the state are another file's: the label's
  // result loses its note, and its exact value is no longer wanted (LoadText
  // waits for it to end, before Open sizes the new matrix).
  exact_->Stop();
  ForgetResultNote();
  openedFile_ = path;
  openTrouble_.clear();
  return path;
}

void TForm1::RepaintAfterDialog() {
  // The dialog has gone, but the window would be redrawn only when loading
  // ends: until then the place where the dialog was would still show it. So
  // the window is drawn now, with what it shows before the load. The client
  // area covers the form, so every control is marked first and all are
  // painted at once; sync() makes sure the window system has the picture
  // before the load keeps the program busy.
  if (!isVisible()) return;
  for (QWidget* child : findChildren<QWidget*>())
    if (child->isVisible()) child->update();
  repaint();
  QGuiApplication::sync();
}

namespace {

class UpdatesSuspended {
 public:
  explicit UpdatesSuspended(QWidget* w) : w_(w) { w_->setUpdatesEnabled(false); }
  UpdatesSuspended(const UpdatesSuspended&) = delete;
  UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;
  ~UpdatesSuspended() { w_->setUpdatesEnabled(true); }  // schedules a repaint

 private:
  QWidget* w_;
};

// Whether two documents hold the same text, line by line.
bool SameText(const QTextDocument& a, const QTextDocument& b) {
  if (a.characterCount() != b.characterCount() || a.blockCount() != b.blockCount()) return false;
  for (QTextBlock x = a.begin(), y = b.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next())
    if (x.length() != y.length() || x.text() != y.text()) return false;
  return true;
}

}  // namespace

int ErrorBoxMinimumWidth(const QString& caption) {
  // The caption in the title bar's usual font, and room for the window
  // menu's icon and three buttons with their gaps.
  const QFontMetrics metrics(QApplication::font());
  return metrics.horizontalAdvance(caption) * 3 / 2 + 160;
}

int64_t TForm1::LoadText(const std::string& path, OsFiles& files) {
  MemoBuilder builder(memo1->font());
  const int64_t lines = LoadFile(path, &builder, files);
  std::unique_ptr<QTextDocument> loaded = builder.Finish();
  // A stopped exact computation has had the load's time to end; once it has,
  // the memory it took is free for the matrix that Open sizes next.
  exact_->WaitForStopped();

  QTextDocument* shown = memo1->document();
  if (!shown->isModified() && SameText(*shown, *loaded)) return lines;
  {
    UpdatesSuspended suspended(memo1);
    // The text box deletes the document it made itself; the ones given to it
    // are deleted here, once replaced.
    QPointer<QTextDocument> previous(shown);
    loaded->setUndoRedoEnabled(true);
    loaded->setModified(false);
    loaded->setParent(memo1);
    // On a new document the text box first places the cursor, before it
    // knows its width: the first line is laid out unwrapped, and to size its
    // scroll bar it then lays out, unwrapped and so one screen line each, as
    // many lines from the end as fill the box: tens of thousands of
    // characters shaped that nobody looks at. While it centres on scroll
    // it sizes the scroll bar from the line count alone; once the document
    // is in and wrapped, the usual sizing lays out the last line only.
    const bool centred = memo1->centerOnScroll();
    memo1->setCenterOnScroll(true);
    memo1->setDocument(loaded.release());
    memo1->setCenterOnScroll(centred);
    if (previous != nullptr && previous->parent() == memo1) delete previous;
  }
  return lines;
}

void TForm1::SetResultText(const std::string& text) {
  SetLabelCaption(QString::fromStdString(text));
  // The label no longer shows the earlier result: its note and its exact
  // value go. This one gets its own once Execute has succeeded.
  exact_->Stop();
  ForgetResultNote();
}

namespace {

// Whether a row of m's top-left n x n block is all zero: the determinant is
// then 0 exactly. Execute leaves zero every row after the input's end, so a
// file of blank lines is settled at its first row; elsewhere a row's first
// non-zero value ends its look.
bool HasZeroRow(const Tmatr& m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const TmatrRow& row = m[static_cast<size_t>(i)];
    if (std::all_of(row.begin(), row.begin() + n, [](int32_t v) { return v == 0; })) return true;
  }
  return false;
}

}  // namespace

// The caption is the 32-bit value; the tooltip tells whether it is the true
// determinant, once that is known. It names the file the result came from,
// and goes with the next Open.
void TForm1::ExplainResult() {
  resultFile_ = QFile::decodeName(QByteArray::fromStdString(openedFile_));
  resultOrder_ = state_->Order;
  // Settled without a copy of the matrix, which may be far larger than the
  // values it was read from.
  if (HasZeroRow(state_->Matrix, state_->Order)) {
    ShowExactOutcome({ExactOutcome::Kind::Exact, {}});
    return;
  }
  try {
    exact_->Start(state_->Matrix, state_->Order);  // a copy: the next command may change the state
    SetResultNote(QStringLiteral("The exact value is being computed..."));
  } catch (const std::exception&) {
    SetResultNote(QStringLiteral("The exact value could not be computed: Out of memory."));
  }
}

void TForm1::ForgetResultNote() {
  exactValue_.reset();
  resultFile_.clear();
  Label1->setToolTip(QString());
  Label1->setAccessibleDescription(QString());
}

// The tooltip is also the label's accessible description, so that it reaches
// a screen reader and needs no mouse. The file's name is the user's text: it
// is escaped as every message escapes names, so no name can break the note
// into lines of its own, and a name that looks like markup stays plain text.
void TForm1::SetResultNote(const QString& line) {
  const QString name = QString::fromStdString(PrintableName(resultFile_.toStdString()));
  const QString note = QStringLiteral("File: %1\n%2").arg(name, line);
  Label1->setToolTip(Qt::mightBeRichText(note) ? Qt::convertFromPlainText(note) : note);
  Label1->setAccessibleDescription(note);
}

namespace {

// An exact value of up to a line is shown as it is; up to kWrappedLines
// lines, wrapped; beyond, by its digit count and its first and last digits,
// with the whole of it a click away in the label's menu.
constexpr qsizetype kDigitsPerLine = 60;
constexpr qsizetype kWrappedLines = 10;
constexpr qsizetype kEndDigits = 20;

QString ExactValueLine(const QString& exact) {
  if (exact.size() <= kDigitsPerLine)
    return QStringLiteral("Exact value: %1; the 32-bit result wraps").arg(exact);
  const qsizetype digits = exact.startsWith(QLatin1Char('-')) ? exact.size() - 1 : exact.size();
  const QString heading = QStringLiteral("Exact value, %1 digits:").arg(digits);
  if (exact.size() <= kDigitsPerLine * kWrappedLines) {
    QStringList lines{heading};
    for (qsizetype at = 0; at < exact.size(); at += kDigitsPerLine) lines << exact.mid(at, kDigitsPerLine);
    lines << QStringLiteral("The 32-bit result wraps");
    return lines.join(QLatin1Char('\n'));
  }
  const QString first = exact.left(exact.size() - digits + kEndDigits);
  return QStringLiteral("%1 %2...%3\nThe 32-bit result wraps; «%4» copies the whole value")
      .arg(heading, first, exact.right(kEndDigits), QString::fromUtf8(kCopyExactCaption));
}

}  // namespace

void TForm1::ShowExactOutcome(const ExactOutcome& outcome) {
  switch (outcome.kind) {
    case ExactOutcome::Kind::Exact:
    case ExactOutcome::Kind::Value: {
      const QString exact =
          outcome.kind == ExactOutcome::Kind::Exact ? Label1->text() : QString::fromStdString(outcome.text);
      exactValue_ = exact;
      if (exact == Label1->text())
        SetResultNote(QStringLiteral("The 32-bit result is the exact value"));
      else
        SetResultNote(ExactValueLine(exact));
      break;
    }
    case ExactOutcome::Kind::TooLarge:
      SetResultNote(QStringLiteral("Order %1 is too large for the exact value in the memory available")
                        .arg(resultOrder_));
      break;
    case ExactOutcome::Kind::Failed:
      SetResultNote(QStringLiteral("The exact value could not be computed: %1")
                        .arg(QString::fromStdString(outcome.text)));
      break;
  }
}

std::unique_ptr<QMenu> TForm1::CreateLabelMenu() {
  auto menu = std::make_unique<QMenu>(this);
  const QString shown = Label1->text();
  menu->addAction(QString::fromUtf8(kCopyCaption), this,
                  [shown] { QGuiApplication::clipboard()->setText(shown); });
  if (exactValue_) {
    const QString exact = *exactValue_;
    menu->addAction(QString::fromUtf8(kCopyExactCaption), this,
                    [exact] { QGuiApplication::clipboard()->setText(exact); });
  }
  return menu;
}

void TForm1::closeEvent(QCloseEvent* e) {
  exact_->Stop();  // nobody will see the value; the program waits for it to end on its way out
  QWidget::closeEvent(e);
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
  if (DraggedFile(e->mimeData())) e->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* e) {
  if (DraggedFile(e->mimeData())) e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e) {
  const std::optional<std::string> file = DraggedFile(e->mimeData());
  if (!file) return;
  e->acceptProposedAction();
  // Once the drop has ended for the program it came from: Open may show an
  // error box.
  QMetaObject::invokeMethod(
      this, [this, path = *file] { OpenFile(path); }, Qt::QueuedConnection);
}

bool TForm1::eventFilter(QObject* watched, QEvent* e) {
  if (watched == memo1->viewport()) {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(e);
        if (!DraggedFile(drop->mimeData())) break;
        if (e->type() == QEvent::DragEnter)
          dragEnterEvent(static_cast<QDragEnterEvent*>(e));
        else if (e->type() == QEvent::DragMove)
          dragMoveEvent(static_cast<QDragMoveEvent*>(e));
        else
          dropEvent(drop);
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, e);
}

void TForm1::SetLabelCaption(const QString& text) {
  if (Label1->text() == text) return;
  Label1->setText(text);
  Label1->resize(Label1->sizeHint());  // one line; the top-left corner stays
}

bool TForm1::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  // Qt sizes the client area; once the window system reports the frame, the
  // client area shrinks so that the outer size is the designed one.
  const QEvent::Type type = e->type();
  const bool mayKnowFrame = type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize ||
                            type == QEvent::WindowActivate;
  if (!outerSizeSet_ && mayKnowFrame && isVisible() && windowState() == Qt::WindowNoState) {
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() > 0 || frame.height() > 0) {
      outerSizeSet_ = true;
      resize(kFormOuterSize - frame);
    }
  }
  return handled;
}

}  // namespace detcalc
