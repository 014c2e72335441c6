// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: three buttons, the text box that shows the matrix file and
// the label that shows the determinant. The window is the MatrixView through
// which the Open and Execute commands reach the user.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
#include "ui/AppTitle.h"
#include "ui/FileDialog.h"
#include "ui/MemoText.h"
#include "ui/Placement.h"
#include "ui_Unit1.h"

namespace detcalc {

// The module's state of the matrix commands: one for the whole run, released
// when the program ends.
MatrixState& Unit1State();

// Lines of the file longer than this many characters are shown broken into
// lines of at most this length (see MemoTextDecoder): far above any matrix
// row a person keeps in a text file, and short enough that typing in the
// text box stays quick.
inline constexpr qsizetype kMemoDisplayLine = 32 * 1024;

// Smallest width of an error box captioned `caption`, so that a window
// manager's title bar shows the caption in full beside its buttons.
int ErrorBoxMinimumWidth(const QString& caption);

// The open-file dialog: keeps the last confirmed file name and offers it the
// next time. The QFileDialog is built on first use, which keeps start-up fast.
class TOpenDialog : public QObject {
  Q_OBJECT
 public:
  explicit TOpenDialog(QWidget* owner);

  // Runs the dialog modally. True after OK, with FileName() the full path;
  // false after Cancel, with FileName() unchanged.
  bool Execute();
  QString FileName() const { return fileName_; }

 private:
  QWidget* owner_;
  QString fileName_;
};

class TForm1 : public QWidget, public MatrixView {
  Q_OBJECT
 public:
  // With `state` null the form runs the module's state (Unit1State()); tests
  // pass their own so that each starts from a fresh one.
  explicit TForm1(MatrixState* state = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // Stands in for OpenDialog1 when set: returns the chosen full path, or
  // nothing for Cancel.
  void setOpenDialogHook(std::function<std::optional<QString>()> hook);

  // Button handlers, each run by its button's click. An error they raise is
  // shown in an error box by the click's dispatch.
  void Button2Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button3Click(QObject* Sender);

  // MatrixView: what the commands need from the window.
  std::optional<std::string> RunOpenDialog() override;
  int64_t LoadText(const std::string& path, OsFiles& files) override;
  void SetResultText(const std::string& text) override;

 protected:
  bool event(QEvent* e) override;

 private:
  void Dispatch(void (TForm1::*handler)(QObject*), QObject* sender);
  void ShowError(const QString& text);
  void SetLabelCaption(const QString& text);
  void BeginBusy();
  void EndBusy();
  void RepaintAfterDialog();

  Ui::TForm1 ui;

 public:
  // The form's components, in declaration order.
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Label1;
  TOpenDialog* OpenDialog1;
  QPlainTextEdit* memo1;

 private:
  MatrixState* state_;
  std::function<std::optional<QString>()> openDialogHook_;
  bool busy_ = false;
  bool outerSizeSet_ = false;
};

}  // namespace detcalc
