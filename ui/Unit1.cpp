// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStringDecoder>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/Exact.h"
#include "matrix/Commands.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

namespace detcalc {

MatrixState& Unit1State() {
  static MatrixState state;
  return state;
}

QString ApplicationTitleFor(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ApplicationTitle() { return ApplicationTitleFor(QCoreApplication::applicationFilePath()); }

namespace {

// Windows-1252 for 0x80..0x9F; 0 where the code page defines no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  const char16_t c = kCp1252High[b - 0x80];
  return c != 0 ? c : char16_t{0xFFFD};
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence starting at p (lead byte >= 0x80), or 0.
int ValidSequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (end - p < len) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i < len; ++i)
    if (!IsContinuation(p[i])) return 0;
  return len;
}

QString DecodeShowingInvalidBytes(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (*p < 0x80) {
      out.append(QChar(char16_t{*p}));
      ++p;
      continue;
    }
    const int len = ValidSequenceLength(p, end);
    if (len == 0) {
      out.append(QChar(Cp1252(*p)));
      ++p;
      continue;
    }
    char32_t cp = *p & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    if (QChar::requiresSurrogates(cp)) {
      out.append(QChar(QChar::highSurrogate(cp)));
      out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      out.append(QChar(static_cast<char16_t>(cp)));
    }
    p += len;
  }
  return out;
}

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

// Placed when shown, once its size is final.
class PlacedFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr && parentWidget() != nullptr) active = parentWidget()->window();
    QScreen* placeOn = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    if (placeOn != nullptr) move(OpenDialogPosition(placeOn->availableGeometry(), frameGeometry().size()));
    QFileDialog::showEvent(event);
  }
};

}  // namespace

QString MemoTextFromFile(const std::string& crlfText) {
  // Qt's text box breaks lines at "\n" alone; a CR would start a second line.
  std::string lf;
  lf.reserve(crlfText.size());
  const char* p = crlfText.data();
  const char* const end = p + crlfText.size();
  while (p < end) {
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    if (cr == nullptr) {
      lf.append(p, end);
      break;
    }
    lf.append(p, cr);
    lf += '\n';
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
  }

  // A byte-order mark is file content, so it is kept (as U+FEFF).
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder(QByteArrayView(lf.data(), static_cast<qsizetype>(lf.size())));
  if (!decoder.hasError()) return text;
  return DecodeShowingInvalidBytes(lf);
}

QPoint OpenDialogPosition(const QRect& monitorArea, const QSize& dialogSize) {
  return {monitorArea.x() + (monitorArea.width() - dialogSize.width()) / 2,
          monitorArea.y() + (monitorArea.height() - dialogSize.height()) / 3};
}

TOpenDialog::TOpenDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

bool TOpenDialog::Execute() {
  // Qt's own dialog rather than the desktop's, so that it is placed as below
  // and behaves the same on every desktop.
  PlacedFileDialog dialog(owner_ != nullptr ? owner_->window() : nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name of something that does not exist is returned as it is; the
  // Open command reports it.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setSizeGripEnabled(true);
  if (!fileName_.isEmpty()) dialog.selectFile(fileName_);

  dialog_ = &dialog;
  const int result = dialog.exec();
  dialog_ = nullptr;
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

  move(kFormPosition);
  memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo1->document()->setModified(false);
  memoText_ = memo1->toPlainText();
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
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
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
  return QFile::encodeName(*chosen).toStdString();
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

}  // namespace

int64_t TForm1::LoadText(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // The text is never shorter than the file, so a file above the capacity is
  // refused without holding it in memory; one that cannot be opened reports
  // that first.
  if (!ec && size > kMemoCapacity) {
    LoadFile(path, nullptr);
    ExceedsCapacity();
  }
  std::string text;
  const int64_t lines = LoadFile(path, &text);
  if (text.size() > kMemoCapacity) ExceedsCapacity();
  QString shown = MemoTextFromFile(text);
  text = std::string();

  if (shown == memoText_ && !memo1->document()->isModified()) return lines;
  {
    UpdatesSuspended suspended(memo1);
    memoText_.clear();
    memo1->setPlainText(shown);
    memo1->document()->setModified(false);
  }
  memoText_ = std::move(shown);
  return lines;
}

void TForm1::SetResultText(const std::string& text) {
  SetLabelCaption(QString::fromStdString(text));
  // The caption is the 32-bit value; the tooltip tells when the true
  // determinant differs from it. It always describes the caption it sits on.
  std::optional<std::string> note;
  try {
    note = ExactNote(state_->Matrix, state_->Order, state_->LastResult);
  } catch (const std::exception&) {
    note.reset();  // a note that cannot be computed is left out, never an error
  }
  Label1->setToolTip(note ? QString::fromStdString(*note) : QString());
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
