// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the window's tests share: a fresh window on a fresh state, its open
// dialog answered for the user, every modal box caught and closed so that no
// test can hang on one, and the headless screen they all run on.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/ExactValue.h"
#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
#include "tests/TestSupport.h"
#include "tests/support/StartTexts.h"
#include "ui/BackgroundExact.h"
#include "ui/FileDialog.h"
#include "ui/Unit1.h"

namespace detcalc::testing {

inline const QString kMemoStart = QString::fromUtf8(kMemoStartText);
inline const QString kLabelStart = QString::fromUtf8(kLabelStartCaption);

// What one modal window looked like when it was caught.
struct CaughtBox {
  QString className;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int width = 0;
};

// Polls for modal windows while a test runs. Message boxes are recorded and
// closed; a file dialog goes to `onFileDialog` when one is set. Anything else,
// or a file dialog nobody expected, is recorded and closed, so the test fails
// on its checks instead of hanging.
class ModalCatcher {
 public:
  std::vector<CaughtBox> boxes;
  std::function<void(QFileDialog*)> onFileDialog;

  ModalCatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back({"QMessageBox", box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       box->width()});
      box->done(QMessageBox::Ok);
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (auto* fileDialog = qobject_cast<QFileDialog*>(modal); fileDialog != nullptr && onFileDialog) {
      auto handler = std::exchange(onFileDialog, nullptr);
      handler(fileDialog);
      return;
    }
    boxes.push_back({modal->metaObject()->className(), modal->windowTitle(), {}, {}, {}});
    if (dialog != nullptr)
      dialog->reject();
    else
      modal->close();
  }

  QTimer timer_;
};

// The window's OpenDialog1 in the tests: `answer` gives the chosen full
// path, or nothing for Cancel; without one, the program's own dialog runs.
class TestOpenDialog : public detcalc::FileChooser {
 public:
  std::function<std::optional<QString>()> answer;

  bool Execute(QWidget* owner) override {
    if (!answer) return real_.Execute(owner);
    const std::optional<QString> chosen = answer();
    if (chosen) chosen_ = *chosen;
    return chosen.has_value();
  }
  QString FileName() const override { return answer ? chosen_ : real_.FileName(); }
  void SetFileName(const QString& name) override { real_.SetFileName(name); }

 private:
  detcalc::TOpenDialog real_;
  QString chosen_;
};

// A fresh window on a fresh state, shown and active, with a private working
// folder (Open creates "output.txt" in it). Its dialog answers dialogAnswer;
// its exact values come from `computation`.
struct Fixture {
  detcalc::testing::TempCwd cwd;
  detcalc::MatrixState state;
  TestOpenDialog* dialog = nullptr;  // the form's OpenDialog1
  std::unique_ptr<detcalc::TForm1> form;
  ModalCatcher catcher;
  std::optional<QString> dialogAnswer;
  int dialogRuns = 0;
  bool cursorDuringDialog = false;

  explicit Fixture(detcalc::BackgroundExact::Computation computation = detcalc::ExactDecimal) {
    auto openDialog = std::make_unique<TestOpenDialog>();
    dialog = openDialog.get();
    dialog->answer = [this]() -> std::optional<QString> {
      ++dialogRuns;
      cursorDuringDialog = QGuiApplication::overrideCursor() != nullptr;
      return dialogAnswer;
    };
    form = std::make_unique<detcalc::TForm1>(state, std::move(openDialog), std::move(computation));
    form->show();
    // A bare X server (no window manager) never activates a window by itself.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get(), 1000)) QApplication::setActiveWindow(form.get());
  }

  QString write(const std::string& name, const std::string& bytes) {
    return QString::fromStdString(cwd.write(name, bytes));
  }
  void open(const QString& path) {
    dialogAnswer = path;
    form->Button2->click();
  }
  void execute() { form->Button3->click(); }

  // The tooltip a result of `path` gets once its exact value says `line`.
  static QString note(const QString& path, const QString& line) { return "File: " + path + "\n" + line; }
  QString toolTip() const { return form->Label1->toolTip(); }
  QString accessibleDescription() const {
    return QAccessible::queryAccessibleInterface(form->Label1)->text(QAccessible::Description);
  }
  QStringList menuCaptions() const {
    QStringList captions;
    const std::unique_ptr<QMenu> menu = form->CreateLabelMenu();
    for (QAction* action : menu->actions()) captions << action->text();
    return captions;
  }
  // Runs the label menu's action of that caption; the clipboard's text after.
  QString copy(const QString& caption) {
    QGuiApplication::clipboard()->clear();
    const std::unique_ptr<QMenu> menu = form->CreateLabelMenu();
    for (QAction* action : menu->actions())
      if (action->text() == caption) action->trigger();
    return QGuiApplication::clipboard()->text();
  }
};

inline const QString kComputing = "The exact value is being computed...";
inline const QString kIsExact = "The 32-bit result is the exact value";
inline const QString kCopy = "Копировать";
inline const QString kCopyExact = "Копировать точное значение";
// Long enough for the exact value of the tests' small matrices on a busy machine.
inline constexpr int kExactWaitMs = 20000;

inline void CheckLabelFits(QLabel* label) {
  QCOMPARE(label->pos(), QPoint(8, 176));
  const int advance = label->fontMetrics().horizontalAdvance(label->text());
  QVERIFY2(label->width() >= advance && label->width() <= advance + 2,
           qPrintable(QString("width %1 for text advance %2").arg(label->width()).arg(advance)));
  QCOMPARE(label->height(), label->sizeHint().height());
}

// The offscreen platform warns that it cannot pass size hints on; that says
// nothing about the window, so it is kept out of the log. For initTestCase:
// Qt Test puts its own handler in when it starts.
inline void KeepSizeHintWarningsOut() {
  static QtMessageHandler testLibHandler = nullptr;
  testLibHandler =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains("does not support propagateSizeHints")) return;
        testLibHandler(type, context, message);
      });
}

// Runs the tests of `Test`, headless on a 1280 x 1024 screen, where the
// window fits at its designed place (the offscreen platform's own screen is
// 800 x 600).
template <class Test>
int RunWindowTests(int argc, char** argv) {
  QTemporaryDir platformDir;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    const QString config = platformDir.filePath("screens.json");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
      file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }
  // The file dialog keeps its history in the user's settings; tests keep theirs
  // apart.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  Test test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace detcalc::testing
