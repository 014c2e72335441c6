// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window: three buttons, the text box that shows the matrix file and
// the label that shows the determinant. The window is the MatrixView through
// which the Open and Execute commands reach the user.
//
// The form's names are bound (the form description, the handlers and the
// tests use them), so they stay as they are; what each one is:
//
//   TForm1        the main window, made once as Form1 (ui/main.cpp)
//   Button1       "Выход", Exit: closes the window, which ends the program
//   Button2       "Открыть", Open: chooses a file and shows its text
//   Button3       "Выполнить", Execute: computes the determinant
//   Label1        the result: the determinant as 32-bit decimal text
//   memo1         the file's text, as loaded by Open
//   OpenDialog1   the open-file dialog that Open runs (a TOpenDialog in
//                 the program)
//   Button1Click, Button2Click, Button3Click
//                 the buttons' click handlers; each forwards to the method
//                 named by its action: Exit, Open, Execute
#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "lib/ExactValue.h"
#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
#include "ui/BackgroundExact.h"
#include "ui/FileDialog.h"
#include "ui_Unit1.h"

namespace detcalc {

// Smallest width of an error box captioned `caption`, so that a window
// manager's title bar shows the caption in full beside its buttons.
int ErrorBoxMinimumWidth(const QString& caption);

class TForm1 : public QWidget, public MatrixView {
  Q_OBJECT
 public:
  // The commands run on `state`, which outlives the form: the program makes
  // one for the whole run. Open asks `openDialog` for the file (it becomes
  // OpenDialog1), and a result's exact value comes from `exactComputation`.
  explicit TForm1(MatrixState& state,
                  std::unique_ptr<FileChooser> openDialog = std::make_unique<TOpenDialog>(),
                  BackgroundExact::Computation exactComputation = ExactDecimal, QWidget* parent = nullptr);
  ~TForm1() override;

  // Runs Open on `path` exactly as if it had been chosen in OpenDialog1: what
  // the command line's FILE and a file dropped on the window do. An error is
  // shown in an error box, as after a click.
  void OpenFile(const std::string& path);

  // The label's context menu: Copy, and Copy exact value once that is known.
  std::unique_ptr<QMenu> CreateLabelMenu();

  // Button handlers, each run by its button's click and forwarding to its
  // action. An error they raise is shown in an error box by the click's
  // dispatch.
  void Button2Click(QObject* Sender);
  void Button1Click(QObject* Sender);
  void Button3Click(QObject* Sender);

  // MatrixView: what the commands need from the window.
  std::optional<std::string> RunOpenDialog() override;
  int64_t LoadText(const std::string& path, OsFiles& files) override;
  void SetResultText(const std::string& text) override;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  // The buttons' actions.
  void Exit();
  void Open();
  void Execute();

  void Dispatch(void (TForm1::*handler)(QObject*), QObject* sender);
  void ShowError(const QString& text);
  void SetLabelCaption(const QString& text);
  void BeginBusy();
  void EndBusy();
  void RepaintAfterDialog();
  void ForgetResultNote();
  void ExplainResult();
  std::string TroubleLine(const std::exception& e) const;
  void ShowExactOutcome(const ExactOutcome& outcome);
  void SetResultNote(const QString& line);

  Ui::TForm1 ui;

 public:
  // The form's components, in declaration order.
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Label1;
  FileChooser* OpenDialog1;
  QPlainTextEdit* memo1;

 private:
  MatrixState* state_;
  std::unique_ptr<FileChooser> openDialog_;  // OpenDialog1
  // A file chosen outside the dialog, for the next RunOpenDialog.
  std::optional<std::string> fileToOpen_;
  // The file of the last Open that got one, and what the label's result
  // came from: the tooltip names it.
  std::string openedFile_;
  // Why the last Open that was given a file failed on output.txt, if it did.
  std::string openTrouble_;
  QString resultFile_;
  int32_t resultOrder_ = 0;
  // The exact value of the label's result, once known.
  std::optional<QString> exactValue_;
  BackgroundExact* exact_;
  bool busy_ = false;
  bool outerSizeSet_ = false;
};

}  // namespace detcalc
