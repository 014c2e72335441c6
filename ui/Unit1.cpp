// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstring>
#include <exception>
#include <memory>

#include "exact/Exact.h"
#include "matrix/Commands.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

namespace detcalc {

MatrixState& Unit1State() {
  static MatrixState state;
  return state;
}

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

}  // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
  // Qt's own dialog rather than the desktop's, so that it is placed as below
  // and behaves the same on every desktop.
  // The starting folder is listed as soon as the dialog is made, before it
  // takes the icon provider below: never a kernel folder.
  PlacedFileDialog dialog(owner_ != nullptr ? owner_->window() : nullptr, QString(), DialogStartFolder(fileName_));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of something that does not exist is returned as it is; the
  // Open command reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setSizeGripEnabled(true);
  // Set before any name is selected: selecting one looks its type up, which
  // Qt's own provider does by reading the file.
  static NameOnlyIconProvider iconProvider;
  dialog.setIconProvider(&iconProvider);
  if (!fileName_.isEmpty()) dialog.selectFile(fileName_);

  const int result = dialog.exec();
  if (result != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = files.first();
  return true;
}

TForm1::TForm1(MatrixState* state, QWidget* parent)
    : QWidget(parent), state_(state != nullptr ? state : &Unit1State()) {
  RegisterFormFont();
  ui.setupUi(this);
  Button1 = ui.Button1;
  Button2 = ui.Button2;
  Button3 = ui.Button3;
  Label1 = ui.Label1;
  OpenDialog1 = new TOpenDialog(this);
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

TForm1::~TForm1() { EndBusy(); }

void TForm1::setOpenDialogHook(std::function<std::optional<QString>()> hook) {
  openDialogHook_ = std::move(hook);
}

void TForm1::Button2Click(QObject* /*Sender*/) { OpenCommand(*state_, *this); }

void TForm1::Button1Click(QObject* /*Sender*/) { close(); }

void TForm1::Button3Click(QObject* /*Sender*/) { ExecuteCommand(*state_, *this); }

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
    } catch (...) {
      error = QStringLiteral("Out of memory.");
    }
  } catch (...) {
    error = QStringLiteral("Unknown error.");
  }
  EndBusy();
  if (!error.isNull()) ShowError(error);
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
  EndBusy();  // the user works in the dialog
  std::optional<QString> chosen;
  if (openDialogHook_) {
    chosen = openDialogHook_();
  } else if (OpenDialog1->Execute()) {
    chosen = OpenDialog1->FileName();
  }
  if (!chosen) return std::nullopt;
  BeginBusy();
  RepaintAfterDialog();
  return QFile::encodeName(*chosen).toStdString();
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

[[noreturn]] void ExceedsCapacity() { throw ELoadError("Text exceeds memo capacity"); }

// Builds memo1's next document while the file is read: each chunk is
// decoded into one small reused string and appended to the document, so the
// document's own text is the only copy of the whole text, and the only fresh
// memory Open touches. A file too large for memo1 is refused as soon as that
// is known: from its size before reading, or while reading.
class MemoBuilder : public LoadSink {
 public:
  explicit MemoBuilder(const QFont& font) : doc_(std::make_unique<QTextDocument>()), decoder_(kMemoDisplayLine) {
    doc_->setDocumentLayout(new QPlainTextDocumentLayout(doc_.get()));
    doc_->setDefaultFont(font);
    doc_->setUndoRedoEnabled(false);
    cursor_ = QTextCursor(doc_.get());
    // One edit for the whole load: otherwise each insertion ends by laying
    // out the line the cursor stops in (a whole wrapped line of numbers,
    // shaped for nothing, since the next chunk continues it), and the
    // document's layout hears of every chunk on its own.
    cursor_.beginEditBlock();
  }

  void Size(uint64_t bytes) override {
    // The text is never shorter than the file.
    if (bytes > kMemoCapacity) ExceedsCapacity();
    // Above half the capacity, the line breaks (CR LF counts two bytes) may
    // still take the text beyond it: such a file is decoded whole first and
    // only then put into the document, so that it is refused before the
    // document spends its time on lines that are never shown.
    holdBack_ = bytes > kMemoCapacity / 2;
    if (holdBack_) piece_.reserve(static_cast<qsizetype>(bytes + bytes / 64 + 64));
  }
  void Chunk(const char* data, size_t size) override {
    decoder_.Feed(data, size, piece_);
    if (decoder_.CrLfSize() > kMemoCapacity) ExceedsCapacity();
    if (holdBack_) return;
    // The open tail of a long line stays for the next chunk, where a display
    // break may still move it; the string keeps its room.
    const qsizetype tail = decoder_.OpenTail();
    const qsizetype ready = piece_.size() - tail;
    Append(ready);
    std::memmove(piece_.data(), piece_.constData() + ready, static_cast<size_t>(tail) * sizeof(QChar));
    piece_.resize(tail);
  }
  std::unique_ptr<QTextDocument> Finish() {
    decoder_.Finish(piece_);
    Append(piece_.size());
    cursor_.endEditBlock();
    cursor_ = QTextCursor();
    return std::move(doc_);
  }

 private:
  // Puts the first `count` characters of piece_ into the document.
  void Append(qsizetype count) {
    if (count == piece_.size()) {
      if (count > 0) cursor_.insertText(piece_);
    } else if (count > 0) {
      cursor_.insertText(QString::fromRawData(piece_.constData(), count));
    }
  }

  std::unique_ptr<QTextDocument> doc_;
  QTextCursor cursor_;
  MemoTextDecoder decoder_;
  QString piece_;
  bool holdBack_ = false;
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

int64_t TForm1::LoadText(const std::string& path) {
  MemoBuilder builder(memo1->font());
  const int64_t lines = LoadFile(path, nullptr, &builder);
  std::unique_ptr<QTextDocument> loaded = builder.Finish();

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
  // The caption is the 32-bit value; the tooltip tells when the true
  // determinant differs from it. It always describes the caption it sits on.
  QString note;
  try {
    const ExactCheck check = CheckExactValue(state_->Matrix, state_->Order, state_->LastResult);
    switch (check.outcome) {
      case ExactCheck::Outcome::Exact:
        break;
      case ExactCheck::Outcome::Wraps:
        note = QString("Exact value: %1; the 32-bit result wraps").arg(QString::fromStdString(check.exact));
        break;
      case ExactCheck::Outcome::Unchecked:
        note = QString("Order %1 is too large to check the exact value").arg(state_->Order);
        break;
    }
  } catch (const std::exception&) {
    note.clear();  // a note that cannot be computed is left out, never an error
  }
  Label1->setToolTip(note);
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
