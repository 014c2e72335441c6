// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window driven as a user would: through its buttons and keys, with
// the file dialog stubbed where the test chooses the file, and every modal
// box caught and closed so that no test can hang on one.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "detcalc/detcalc.h"
#include "exact/Exact.h"
#include "matrix/Commands.h"
#include "matrix/HeadlessView.h"
#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
#include "platform/SystemMemory.h"
#include "tests/TestSupport.h"
#include "tests/support/MemoTextFromFile.h"
#include "tests/support/StartTexts.h"
#include "ui/CommandLine.h"
#include "ui/Unit1.h"

using detcalc::TForm1;

namespace {

const QString kMemoStart = QString::fromUtf8(detcalc::testing::kMemoStartText);
const QString kLabelStart = QString::fromUtf8(detcalc::kLabelStartCaption);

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
      boxes.push_back(
          {"QMessageBox", box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->width()});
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
    if (dialog != nullptr) dialog->reject();
    else modal->close();
  }

  QTimer timer_;
};

// A fresh window on a fresh state, shown and active, with a private working
// folder (Open creates "output.txt" in it).
struct Fixture {
  detcalc::testing::TempCwd cwd;
  detcalc::MatrixState state;
  std::unique_ptr<TForm1> form = std::make_unique<TForm1>(&state);
  ModalCatcher catcher;
  std::optional<QString> dialogAnswer;
  int dialogRuns = 0;
  bool cursorDuringDialog = false;

  Fixture() {
    form->setOpenDialogHook([this]() -> std::optional<QString> {
      ++dialogRuns;
      cursorDuringDialog = QGuiApplication::overrideCursor() != nullptr;
      return dialogAnswer;
    });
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

const QString kComputing = "The exact value is being computed...";
const QString kIsExact = "The 32-bit result is the exact value";
const QString kCopy = "Копировать";
const QString kCopyExact = "Копировать точное значение";
// Long enough for the exact value of the tests' small matrices on a busy machine.
constexpr int kExactWaitMs = 20000;

void CheckLabelFits(QLabel* label) {
  QCOMPARE(label->pos(), QPoint(8, 176));
  const int advance = label->fontMetrics().horizontalAdvance(label->text());
  QVERIFY2(label->width() >= advance && label->width() <= advance + 2,
           qPrintable(QString("width %1 for text advance %2").arg(label->width()).arg(advance)));
  QCOMPARE(label->height(), label->sizeHint().height());
}

}  // namespace

class Unit1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void formValues_data();
  void formValues();
  void formLook();
  void scrollBarsAndAnchors();
  void tabOrder_data();
  void tabOrder();
  void keys_data();
  void keys();
  void openExecute_data();
  void openExecute();
  void errorBox_data();
  void errorBox();
  void exactTooltip_data();
  void exactTooltip();
  void noteLeavesWithItsResult();
  void noteShowsNamesAsText_data();
  void noteShowsNamesAsText();
  void longExactValue_data();
  void longExactValue();
  void exactInBackground_data();
  void exactInBackground();
  void outputTroubleOnOpen_data();
  void outputTroubleOnOpen();
  void failedExecuteExplainsNothing_data();
  void failedExecuteExplainsNothing();
  void blankLinesSettledWithoutCopy();
  void exactOutcome_data();
  void exactOutcome();
  void copyMenu();
  void dropFile_data();
  void dropFile();
  void openFileLikeTheDialog_data();
  void openFileLikeTheDialog();
  void fullPath_data();
  void fullPath();
  void commandLine_data();
  void commandLine();
  void fileArgument();
  void reloadChangesNothing();
  void cancelChangesNothing();
  void realOpenDialog();
  void oversizedFileRefusedUnread();
  void longLines_data();
  void longLines();
  void breakAcrossReadChunks_data();
  void breakAcrossReadChunks();
  void displayBreaksInChunks_data();
  void displayBreaksInChunks();
  void scrollingAfterOpen_data();
  void scrollingAfterOpen();
  void repaintAfterDialog();
  void desktopFace();
  void accessibleNames_data();
  void accessibleNames();
  void formStartPosition_data();
  void formStartPosition();
  void memoTextInChunks_data();
  void memoTextInChunks();
  void blockingFileInDialog_data();
  void blockingFileInDialog();
  void titleRule_data();
  void titleRule();
  void memoText_data();
  void memoText();
  void dialogPosition();
};

// The offscreen platform warns that it cannot pass size hints on; that says
// nothing about the window, so it is kept out of the log.
QtMessageHandler testLibHandler = nullptr;

void Unit1Test::initTestCase() {
  testLibHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support propagateSizeHints")) return;
    testLibHandler(type, context, message);
  });
}

void Unit1Test::formValues_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("className");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::newRow("Form1") << "Form1" << "detcalc::TForm1" << QRect(231, 169, 594, 317) << "Form1";
  QTest::newRow("Button1") << "Button1" << "QPushButton" << QRect(496, 248, 75, 25) << "Выход";
  QTest::newRow("Button2") << "Button2" << "QPushButton" << QRect(8, 16, 75, 25) << "Открыть";
  QTest::newRow("Button3") << "Button3" << "QPushButton" << QRect(8, 48, 75, 25) << "Выполнить";
  // The form description writes the start texts out; they are the ones the
  // commands and the companion take for "nothing shown yet".
  QTest::newRow("memo1") << "memo1" << "QPlainTextEdit" << QRect(96, 16, 209, 137) << kMemoStart;
  // Label1 sizes itself to its text: only its corner is fixed.
  QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(8, 176, -1, -1) << kLabelStart;
}

void Unit1Test::formValues() {
  QFETCH(QString, name);
  QFETCH(QString, className);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  Fixture f;
  QWidget* w = name == "Form1" ? f.form.get() : f.form->findChild<QWidget*>(name);
  QVERIFY(w != nullptr);
  QCOMPARE(QString(w->metaObject()->className()), className);
  QCOMPARE(w->objectName(), name);
  if (w->isWindow()) {
    QCOMPARE(w->frameGeometry(), geometry);  // the outer size, frame included
    QCOMPARE(w->windowTitle(), text);
    QCOMPARE(w->windowHandle()->title(), QString("Form1"));
  } else if (geometry.width() < 0) {
    QCOMPARE(w->pos(), geometry.topLeft());
    CheckLabelFits(f.form->Label1);
  } else {
    QCOMPARE(w->geometry(), geometry);
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    QCOMPARE(button->text(), text);
    QVERIFY(button->shortcut().isEmpty());
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    QCOMPARE(label->text(), text);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    QCOMPARE(memo->toPlainText(), text);
  }
  QCOMPARE(w->font().family(), QString("Tahoma"));
  QCOMPARE(w->font().pixelSize(), 11);
}

void Unit1Test::formLook() {
  Fixture f;
  if (QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
    QCOMPARE(QFontInfo(f.form->font()).family(), QString("Tahoma"));

  // Empty parts of the client area show the button face colour.
  const QImage image = f.form->grab().toImage();
  const QColor face = f.form->palette().color(QPalette::Button);
  for (QPoint p : {QPoint(400, 100), QPoint(5, 300), QPoint(585, 5)})
    QCOMPARE(image.pixelColor(p).rgb(), face.rgb());

  QPlainTextEdit* memo = f.form->memo1;
  QCOMPARE(memo->frameShadow(), QFrame::Sunken);
  QVERIFY(memo->frameShape() != QFrame::NoFrame);
  QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QVERIFY(!memo->isReadOnly());

  // A long line wraps into several rows inside the box.
  memo->setPlainText(QString("12345 ").repeated(20));
  const QTextBlock block = memo->document()->firstBlock();
  QVERIFY(block.layout()->lineCount() > 1);
}

void Unit1Test::scrollBarsAndAnchors() {
  Fixture f;
  auto* area = f.form->findChild<QScrollArea*>();
  QVERIFY(area != nullptr);
  QVERIFY(!area->horizontalScrollBar()->isVisible());
  QVERIFY(!area->verticalScrollBar()->isVisible());

  f.form->resize(900, 600);
  QCoreApplication::processEvents();
  QCOMPARE(f.form->Button1->geometry(), QRect(496, 248, 75, 25));
  QCOMPARE(f.form->memo1->geometry(), QRect(96, 16, 209, 137));
  QVERIFY(!area->horizontalScrollBar()->isVisible());

  f.form->resize(300, 150);
  QCoreApplication::processEvents();
  QVERIFY(area->horizontalScrollBar()->isVisible());
  QVERIFY(area->verticalScrollBar()->isVisible());
  QCOMPARE(f.form->Button1->geometry(), QRect(496, 248, 75, 25));
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::tabOrder_data() {
  QTest::addColumn<int>("tabs");
  QTest::addColumn<QString>("focused");
  QTest::newRow("start") << 0 << "Button1";
  QTest::newRow("1") << 1 << "Button2";
  QTest::newRow("2") << 2 << "Button3";
  QTest::newRow("3") << 3 << "memo1";
  QTest::newRow("wraps") << 4 << "Button1";
}

void Unit1Test::tabOrder() {
  QFETCH(int, tabs);
  QFETCH(QString, focused);
  Fixture f;
  for (int i = 0; i < tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QVERIFY(QApplication::focusWidget() != nullptr);
  QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

void Unit1Test::keys_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("clicked");  // the button that must run, or none
  QTest::newRow("Return on Exit") << "Button1" << int(Qt::Key_Return) << "Button1";
  QTest::newRow("Enter on Exit") << "Button1" << int(Qt::Key_Enter) << "Button1";
  QTest::newRow("Space on Exit") << "Button1" << int(Qt::Key_Space) << "Button1";
  QTest::newRow("Return on Open") << "Button2" << int(Qt::Key_Return) << "Button2";
  QTest::newRow("Space on Execute") << "Button3" << int(Qt::Key_Space) << "Button3";
  QTest::newRow("Esc on Exit") << "Button1" << int(Qt::Key_Escape) << "";
  QTest::newRow("Esc on Open") << "Button2" << int(Qt::Key_Escape) << "";
  QTest::newRow("Return in memo1") << "memo1" << int(Qt::Key_Return) << "";
  QTest::newRow("Esc in memo1") << "memo1" << int(Qt::Key_Escape) << "";
}

void Unit1Test::keys() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(QString, clicked);
  Fixture f;
  QCOMPARE(QApplication::focusWidget(), f.form->Button1);  // at start
  std::map<QString, std::unique_ptr<QSignalSpy>> spies;
  for (QPushButton* b : {f.form->Button1, f.form->Button2, f.form->Button3})
    spies[b->objectName()] = std::make_unique<QSignalSpy>(b, &QPushButton::clicked);

  QWidget* target = f.form->findChild<QWidget*>(focus);
  target->setFocus(Qt::TabFocusReason);
  QCOMPARE(QApplication::focusWidget(), target);
  QTest::keyClick(target, Qt::Key(key));

  for (auto& [name, spy] : spies) QCOMPARE(spy->count(), name == clicked ? 1 : 0);
  QCOMPARE(f.form->isVisible(), clicked != "Button1");  // Exit closes the window
  QCOMPARE(f.dialogRuns, clicked == "Button2" ? 1 : 0);
  if (focus == "memo1")
    QCOMPARE(f.form->memo1->toPlainText(), key == Qt::Key_Return ? "\n" + kMemoStart : kMemoStart);
  // Execute before any Open reports the unopened file, nothing else may appear.
  QCOMPARE(int(f.catcher.boxes.size()), clicked == "Button3" ? 1 : 0);
}

void Unit1Test::openExecute_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("memo");
  QTest::addColumn<int>("order");
  QTest::addColumn<QString>("label");
  QTest::newRow("2x2") << QByteArray("1 2\n3 4\n") << "1 2\n3 4\n" << 2 << "-2";
  QTest::newRow("3x3 no final break") << QByteArray("2 0 1\r\n1 3 2\r\n1 1 2") << "2 0 1\n1 3 2\n1 1 2" << 3
                                      << "6";
  QTest::newRow("lone CR") << QByteArray("1 2\r3") << "1 2\n3" << 2 << "-6";
  QTest::newRow("empty") << QByteArray() << "" << 0 << "0";
  QTest::newRow("widest result") << QByteArray("-2147483648") << "-2147483648" << 1 << "-2147483648";
  QTest::newRow("extra empty line") << QByteArray("1\n\n") << "1\n\n" << 2 << "0";
  QTest::newRow("not UTF-8 after the numbers") << QByteArray("1 2\n3 4 \xE9t\xE9") << "1 2\n3 4 été" << 2
                                              << "-2";
}

void Unit1Test::openExecute() {
  QFETCH(QByteArray, content);
  QFETCH(QString, memo);
  QFETCH(int, order);
  QFETCH(QString, label);
  Fixture f;
  std::vector<bool> cursorWhileLoading;
  QObject::connect(f.form->memo1, &QPlainTextEdit::textChanged, [&] {
    cursorWhileLoading.push_back(QGuiApplication::overrideCursor() != nullptr &&
                                 QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
  });

  f.open(f.write("m.txt", content.toStdString()));
  QCOMPARE(f.dialogRuns, 1);
  QVERIFY(!f.cursorDuringDialog);
  QCOMPARE(f.form->memo1->toPlainText(), memo);
  QCOMPARE(f.state.Order, order);
  QCOMPARE(f.form->Label1->text(), kLabelStart);  // Open leaves the label alone
  QVERIFY(!cursorWhileLoading.empty());
  for (bool wait : cursorWhileLoading) QVERIFY(wait);
  QVERIFY(QFileInfo::exists("output.txt"));

  f.execute();
  QCOMPARE(f.form->Label1->text(), label);
  CheckLabelFits(f.form->Label1);
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  QVERIFY2(f.catcher.boxes.empty(), qPrintable(f.catcher.boxes.empty() ? "" : f.catcher.boxes[0].text));
}

void Unit1Test::errorBox_data() {
  QTest::addColumn<QByteArray>("content");  // written as the chosen file
  QTest::addColumn<QString>("chosen");      // the name the dialog returns
  QTest::addColumn<bool>("execute");        // run Execute after Open
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("memo");
  QTest::newRow("bad token") << QByteArray("1 2\n1x 4\n") << "m.txt" << true << "Invalid numeric input."
                             << "1 2\n1x 4\n";
  QTest::newRow("missing file") << QByteArray() << "missing.txt" << false << "File not found." << kMemoStart;
  QTest::newRow("execute at start") << QByteArray() << "" << true << "I/O error 103." << kMemoStart;
  QTest::newRow("above memo capacity") << QByteArray() << "huge.txt" << false << "Text exceeds memo capacity."
                                       << kMemoStart;
  QTest::newRow("line breaks double past capacity") << QByteArray() << "breaks.txt" << false
                                                    << "Text exceeds memo capacity." << kMemoStart;
}

void Unit1Test::errorBox() {
  QFETCH(QByteArray, content);
  QFETCH(QString, chosen);
  QFETCH(bool, execute);
  QFETCH(QString, message);
  QFETCH(QString, memo);
  Fixture f;
  if (chosen == "huge.txt") {
    // Sparse, so it costs no disk space.
    std::filesystem::resize_file(f.cwd.write("huge.txt", ""), detcalc::kMemoCapacity + 1);
  }
  if (chosen == "breaks.txt") {
    // Within the capacity as a file, beyond it once every LF is CR LF.
    f.cwd.write("breaks.txt", std::string(detcalc::kMemoCapacity / 2 + 1, '\n'));
  }
  if (!content.isEmpty()) f.write(chosen.toStdString(), content.toStdString());
  if (!chosen.isEmpty()) f.open(f.cwd.dir().c_str() + QString("/") + chosen);
  if (execute) f.execute();

  QCOMPARE(int(f.catcher.boxes.size()), 1);
  const CaughtBox& box = f.catcher.boxes[0];
  QCOMPARE(box.className, QString("QMessageBox"));
  QCOMPARE(box.text, message);
  QCOMPARE(box.icon, QMessageBox::Critical);
  QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(box.caption, QString("ui_tests"));  // the test program's own name
  // Wide enough for the caption beside a title bar's icon and three buttons.
  const int captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(box.caption);
  QVERIFY2(box.width >= captionWidth + 150, qPrintable(QString("box width %1").arg(box.width)));
  QCOMPARE(f.form->memo1->toPlainText(), memo);
  QCOMPARE(f.form->Label1->text(), chosen.isEmpty() ? QString("0") : kLabelStart);

  // The window carries on: no wait cursor, no grab, and the next command runs.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  QVERIFY(QWidget::mouseGrabber() == nullptr);
  QVERIFY(f.form->isVisible());
  f.open(f.write("ok.txt", "5\n"));
  f.execute();
  QCOMPARE(f.form->Label1->text(), QString("5"));
  QCOMPARE(int(f.catcher.boxes.size()), 1);
}

void Unit1Test::exactTooltip_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("line");
  QTest::newRow("small values") << QByteArray("1 2\n3 4\n") << "-2" << kIsExact;
  QTest::newRow("large but exact") << QByteArray("65535 0\n0 32767\n") << "2147385345" << kIsExact;
  QTest::newRow("wraps to zero") << QByteArray("65536 0\n0 65536\n") << "0"
                                 << "Exact value: 4294967296; the 32-bit result wraps";
  QTest::newRow("wraps negative") << QByteArray("32768 0\n0 65536\n") << "-2147483648"
                                  << "Exact value: 2147483648; the 32-bit result wraps";
  QTest::newRow("empty") << QByteArray("") << "0" << kIsExact;
  // Could wrap by its bound, but the value is 0 and shown as 0.
  QTest::newRow("large but singular") << QByteArray("65536 65536\n65536 65536\n") << "0" << kIsExact;
  QTest::newRow("exactly the least") << QByteArray("-2147483648\n") << "-2147483648" << kIsExact;
  QTest::newRow("least by minus one") << QByteArray("-2147483648 0\n0 -1\n") << "-2147483648"
                                      << "Exact value: 2147483648; the 32-bit result wraps";
  // Beyond the order the window once stopped at (180): 2^181 wraps to 0.
  const int order = 181;
  QByteArray diagonal;
  for (int i = 0; i < order; ++i) {
    for (int j = 0; j < order; ++j) diagonal += i == j ? "2 " : "0 ";
    diagonal += "\n";
  }
  QTest::newRow("beyond order 180") << diagonal << "0"
                                    << "Exact value: 3064991081731777716716694054300618367237478244367204352; "
                                       "the 32-bit result wraps";
}

// The label shows the 32-bit value as it always does; its tooltip, also its
// accessible description, names the file and tells whether the true
// determinant differs, once a thread of its own has worked it out.
void Unit1Test::exactTooltip() {
  QFETCH(QByteArray, content);
  QFETCH(QString, label);
  QFETCH(QString, line);
  Fixture f;
  const QString path = f.write("m.txt", content.toStdString());
  f.open(path);
  f.execute();
  QCOMPARE(f.form->Label1->text(), label);
  QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(path, line), kExactWaitMs);
  QCOMPARE(f.accessibleDescription(), f.toolTip());
  CheckLabelFits(f.form->Label1);

  // A new Open takes the note away; the next result brings its own.
  const QString one = f.write("one.txt", "5\n");
  f.open(one);
  QCOMPARE(f.toolTip(), QString());
  QCOMPARE(f.accessibleDescription(), QString());
  f.execute();
  QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(one, kIsExact), kExactWaitMs);
  QVERIFY(f.catcher.boxes.empty());
}

// After a failed Execute the label keeps the earlier result: its note must
// not go on explaining it next to another file's text.
void Unit1Test::noteLeavesWithItsResult() {
  Fixture f;
  f.open(f.write("wraps.txt", "65536 0\n0 65536\n"));
  f.execute();
  QTRY_VERIFY_WITH_TIMEOUT(f.toolTip().contains("4294967296"), kExactWaitMs);
  f.open(f.write("bad.txt", "1 x\n3 4\n"));
  f.execute();
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, QString("Invalid numeric input."));
  QCOMPARE(f.form->Label1->text(), QString("0"));
  QCOMPARE(f.toolTip(), QString());
  QCOMPARE(f.menuCaptions(), QStringList{kCopy});
}

void Unit1Test::noteShowsNamesAsText_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("shown");
  QTest::newRow("markup") << "<b>bold<b> &amp;.txt" << "<b>bold<b> &amp;.txt";
  QTest::newRow("line breaks") << "a\nExact value: 5\r.txt" << "a\\x0aExact value: 5\\x0d.txt";
  QTest::newRow("escape and C1") << "\x1B[2J\u0085.txt" << "\\x1b[2J\\xc2\\x85.txt";
}

// A file's name is shown as the text it is, on the note's first line.
void Unit1Test::noteShowsNamesAsText() {
  QFETCH(QString, name);
  QFETCH(QString, shown);
  Fixture f;
  const QString path = f.write(name.toStdString(), "1 2\n3 4\n");
  f.open(path);
  f.execute();
  QTRY_VERIFY_WITH_TIMEOUT(f.accessibleDescription().endsWith(kIsExact), kExactWaitMs);
  const QString expected = Fixture::note(QString::fromStdString(f.cwd.path(shown.toStdString())), kIsExact);
  QCOMPARE(f.accessibleDescription(), expected);
  const QString tip = f.toolTip();
  const QString rendered = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
  QCOMPARE(rendered, expected);
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::exactInBackground_data() {
  QTest::addColumn<QString>("then");
  QTest::newRow("finishes") << "finish";
  QTest::newRow("Open stops it") << "open";
  QTest::newRow("a failed Execute leaves it") << "execute";
  QTest::newRow("Exit stops it") << "exit";
}

// A long exact computation runs beside the window, which keeps answering;
// Open and Exit stop it at once, a second Execute that fails (a double
// click) leaves it running for the result still shown, and only its own
// result's note ever shows its value.
void Unit1Test::exactInBackground() {
  QFETCH(QString, then);
  Fixture f;
  std::atomic<bool> release{false};
  std::atomic<bool> stopped{false};
  std::atomic<int> asked{0};
  std::atomic<bool> onWindowThread{false};
  // While deaf, the computation is in a long step and does not look at its
  // monitor: the window must not wait for it.
  const auto deaf = std::make_shared<std::atomic<bool>>(false);
  const std::thread::id windowThread = std::this_thread::get_id();
  // Stands in for a long computation: asks its monitor until the test lets
  // it finish or the monitor says stop.
  f.form->ExactWorker()->SetComputation(
      [&](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor& monitor) -> std::string {
        if (std::this_thread::get_id() == windowThread) onWindowThread = true;
        for (;;) {
          ++asked;
          if (!*deaf && !monitor(detcalc::ExactProgress{detcalc::ExactStage::Lifting, -1})) {
            stopped = true;
            throw detcalc::ExactCancelled();
          }
          if (release) return "4294967296";
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
  const QString path = f.write("wraps.txt", "65536 0\n0 65536\n");
  f.open(path);
  f.execute();
  QCOMPARE(f.form->Label1->text(), QString("0"));
  QCOMPARE(f.toolTip(), Fixture::note(path, kComputing));
  QCOMPARE(f.accessibleDescription(), f.toolTip());
  QCOMPARE(f.menuCaptions(), QStringList{kCopy});

  // The window answers meanwhile: timers fire, keys reach the text box.
  bool fired = false;
  QTimer::singleShot(0, [&fired] { fired = true; });
  QTRY_VERIFY(fired && asked > 3);
  QTest::keyClick(f.form->memo1, Qt::Key_X);
  QVERIFY(f.form->memo1->toPlainText().contains('x'));
  QVERIFY(f.form->ExactWorker()->Running());
  QVERIFY(!onWindowThread);

  if (then == "finish") {
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(path, "Exact value: 4294967296; the 32-bit result wraps"),
                              kExactWaitMs);
    QVERIFY(!stopped);
    QCOMPARE(f.menuCaptions(), (QStringList{kCopy, kCopyExact}));
  } else if (then == "open") {
    f.open(f.write("one.txt", "5\n"));
    QVERIFY(stopped);
    QCOMPARE(f.toolTip(), QString());
    QCOMPARE(f.form->Label1->text(), QString("0"));
  } else if (then == "execute") {
    *deaf = true;
    // Should Execute wait for the computation, this ends the wait (and the
    // test fails) instead of hanging.
    std::thread unblock([deaf] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      *deaf = false;
    });
    unblock.detach();
    f.execute();  // the file is closed: this Execute fails, the label stays
    QVERIFY(*deaf);  // it returned without waiting
    *deaf = false;
    QCOMPARE(int(f.catcher.boxes.size()), 1);
    QCOMPARE(f.catcher.boxes[0].text, QString("I/O error 104."));
    QCOMPARE(f.form->Label1->text(), QString("0"));
    // The computation goes on for the result still shown, and ends with it.
    const int before = asked;
    QTRY_VERIFY(asked > before + 3);
    QVERIFY(!stopped);
    QVERIFY(f.form->ExactWorker()->Running());
    QCOMPARE(f.toolTip(), Fixture::note(path, kComputing));
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(path, "Exact value: 4294967296; the 32-bit result wraps"),
                              kExactWaitMs);
    QVERIFY(!stopped);
    QCOMPARE(f.menuCaptions(), (QStringList{kCopy, kCopyExact}));
  } else {
    *deaf = true;
    f.form->Button1->click();
    QVERIFY(!f.form->isVisible());  // gone at once
    *deaf = false;
    QTRY_VERIFY(stopped);
  }
  QVERIFY(!f.form->ExactWorker()->Running());
  // Nothing arrives late from a stopped computation.
  const QString settled = f.toolTip();
  QTest::qWait(50);
  QCOMPARE(f.toolTip(), settled);
  if (then != "execute") QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::exactOutcome_data() {
  QTest::addColumn<QString>("matrix");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<quint64>("available");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  using Kind = detcalc::ExactOutcome::Kind;
  const quint64 plenty = quint64(1) << 40;
  const quint64 enough = detcalc::ExactMemoryBytes(2);
  QTest::newRow("cannot wrap") << "small" << "" << plenty << int(Kind::Exact) << "";
  QTest::newRow("cannot wrap, no memory needed") << "small" << "" << quint64(0) << int(Kind::Exact) << "";
  QTest::newRow("wraps") << "wraps" << "" << plenty << int(Kind::Value) << "4294967296";
  QTest::newRow("just fits") << "wraps" << "" << enough << int(Kind::Value) << "4294967296";
  QTest::newRow("does not fit") << "wraps" << "" << enough - 1 << int(Kind::TooLarge) << "";
  QTest::newRow("runs out of memory") << "wraps" << "bad_alloc" << plenty << int(Kind::TooLarge) << "";
  QTest::newRow("module missing") << "wraps" << "runtime_error" << plenty << int(Kind::Failed)
                                  << "Cannot load the module.";
}

// What the background computation tells the window, decided on its thread:
// the memory check comes only where a full computation is needed, and every
// failure becomes a message.
void Unit1Test::exactOutcome() {
  QFETCH(QString, matrix);
  QFETCH(QString, fault);
  QFETCH(quint64, available);
  QFETCH(int, kind);
  QFETCH(QString, text);
  const detcalc::Tmatr m = matrix == "small" ? detcalc::Tmatr{{1, 2}, {3, 4}} : detcalc::Tmatr{{65536, 0}, {0, 65536}};
  detcalc::BackgroundExact::Computation computation;
  if (fault == "bad_alloc")
    computation = [](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&) -> std::string {
      throw std::bad_alloc();
    };
  if (fault == "runtime_error")
    computation = [](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&) -> std::string {
      throw std::runtime_error("Cannot load the module");
    };
  const detcalc::ExactOutcome outcome = detcalc::ComputeExactOutcome(m, 2, computation, {}, available);
  QCOMPARE(int(outcome.kind), kind);
  QCOMPARE(QString::fromStdString(outcome.text), text);
}

// The label's menu copies what it shows, and the exact value once known.
void Unit1Test::copyMenu() {
  Fixture f;
  QCOMPARE(f.menuCaptions(), QStringList{kCopy});
  QCOMPARE(f.copy(kCopy), kLabelStart);
  QCOMPARE(f.form->Label1->contextMenuPolicy(), Qt::CustomContextMenu);

  f.open(f.write("wraps.txt", "65536 0\n0 65536\n"));
  f.execute();
  QTRY_COMPARE_WITH_TIMEOUT(f.menuCaptions(), (QStringList{kCopy, kCopyExact}), kExactWaitMs);
  QCOMPARE(f.copy(kCopy), QString("0"));
  QCOMPARE(f.copy(kCopyExact), QString("4294967296"));

  // An exact result is its own exact value.
  f.open(f.write("m.txt", "1 2\n3 4\n"));
  QCOMPARE(f.menuCaptions(), QStringList{kCopy});
  f.execute();
  QTRY_COMPARE_WITH_TIMEOUT(f.menuCaptions(), (QStringList{kCopy, kCopyExact}), kExactWaitMs);
  QCOMPARE(f.copy(kCopyExact), QString("-2"));
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::dropFile_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("error");
  QTest::newRow("on the form") << "form" << "m.txt" << "";
  QTest::newRow("on the text box") << "memo1" << "m.txt" << "";
  QTest::newRow("on the label") << "Label1" << "m.txt" << "";
  QTest::newRow("missing file") << "form" << "missing.txt" << "File not found.";
  QTest::newRow("folder") << "memo1" << "." << "File access denied.";
}

// A file dropped anywhere on the window is opened as if chosen in the dialog.
void Unit1Test::dropFile() {
  QFETCH(QString, target);
  QFETCH(QString, file);
  QFETCH(QString, error);
  Fixture f;
  f.write("m.txt", "1 2\n3 4\n");
  const QString path = QString::fromStdString(f.cwd.path(file.toStdString()));
  QWidget* w = target == "form" ? static_cast<QWidget*>(f.form.get()) : f.form->findChild<QWidget*>(target);
  QVERIFY(w != nullptr);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  // Delivered the way Qt does: to the widget under the pointer that takes
  // drops, or the nearest parent that does.
  QWidget* taker = w;
  while (taker != nullptr && !taker->acceptDrops()) taker = taker->parentWidget();
  QVERIFY(taker != nullptr);
  const QPoint at = taker->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(taker, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(taker, &drop);
  QVERIFY(drop.isAccepted());
  if (error.isEmpty()) {
    QTRY_COMPARE(f.form->memo1->toPlainText(), QString("1 2\n3 4\n"));
    QCOMPARE(f.state.Order, 2);
    QVERIFY(std::filesystem::exists(f.cwd.path("output.txt")));
    QVERIFY(f.catcher.boxes.empty());
    f.execute();
    QCOMPARE(f.form->Label1->text(), QString("-2"));
    QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(path, kIsExact), kExactWaitMs);
  } else {
    QTRY_COMPARE(int(f.catcher.boxes.size()), 1);
    QCOMPARE(f.catcher.boxes[0].text, error);
    QCOMPARE(f.form->memo1->toPlainText(), kMemoStart);
  }
  QCOMPARE(f.dialogRuns, 0);

  // Two files are not taken: the window opens one. (The text box keeps its
  // own way with what it does not hand on: it inserts their names.)
  if (taker != f.form.get()) return;
  QMimeData two;
  two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
  QDragEnterEvent refused(at, Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
  refused.setAccepted(false);
  QApplication::sendEvent(taker, &refused);
  QVERIFY(!refused.isAccepted());
}

void Unit1Test::openFileLikeTheDialog_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("error");
  QTest::addColumn<int>("order");
  QTest::newRow("matrix") << "m.txt" << "" << 2;
  QTest::newRow("missing") << "missing.txt" << "File not found." << 0;
  QTest::newRow("folder on the path missing") << "no/m.txt" << "Invalid filename." << 0;
  QTest::newRow("output.txt itself") << "output.txt"
                                     << "I/O error 32.\nThe trouble is with output.txt in {dir}: "
                                        "it is the matrix file itself." << 1;
}

// What the command line's FILE runs: Open with the dialog's answer given, its
// errors in an error box, output.txt in the current folder.
void Unit1Test::openFileLikeTheDialog() {
  QFETCH(QString, file);
  QFETCH(QString, error);
  QFETCH(int, order);
  Fixture f;
  f.write("m.txt", "1 2\n3 4\n");
  f.write("output.txt", "7\n");
  f.form->OpenFile(detcalc::FullPathOf(file.toStdString()));
  QCOMPARE(f.dialogRuns, 0);
  QCOMPARE(f.state.Order, order);
  if (error.isEmpty()) {
    QVERIFY(f.catcher.boxes.empty());
    QCOMPARE(detcalc::testing::ReadAll(f.cwd.path("output.txt")), std::string());
    f.execute();
    QCOMPARE(f.form->Label1->text(), QString("-2"));
    QCOMPARE(detcalc::testing::ReadAll(f.cwd.path("output.txt")), std::string("-2\n"));
  } else {
    QCOMPARE(int(f.catcher.boxes.size()), 1);
    QCOMPARE(f.catcher.boxes[0].text, QString(error).replace("{dir}", f.cwd.dir().c_str()));
    QCOMPARE(f.catcher.boxes[0].icon, QMessageBox::Critical);
  }
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  // The dialog then offers the same name, as after a choice in it.
  f.form->setOpenDialogHook(nullptr);
  QString offered;
  f.catcher.onFileDialog = [&offered](QFileDialog* dialog) {
    const QStringList selected = dialog->selectedFiles();
    offered = selected.isEmpty() ? QString() : selected.first();
    dialog->reject();
  };
  f.form->Button2->click();
  QCOMPARE(offered, QString::fromStdString(f.cwd.path(file.toStdString())));
}

void Unit1Test::fullPath_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("full");
  QTest::newRow("plain name") << "m.txt" << "CWD/m.txt";
  QTest::newRow("dot and dot-dot") << "./a/../m.txt" << "CWD/m.txt";
  QTest::newRow("absolute") << "/tmp/x/../m.txt" << "/tmp/m.txt";
  QTest::newRow("dash is a name") << "-" << "CWD/-";
}

void Unit1Test::fullPath() {
  QFETCH(QString, given);
  QFETCH(QString, full);
  detcalc::testing::TempCwd cwd;
  full.replace("CWD", QString::fromStdString(cwd.dir().string()));
  QCOMPARE(QString::fromStdString(detcalc::FullPathOf(given.toStdString())), full);
}

void Unit1Test::commandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("--version") << QStringList{"--version"} << 0 << "detcalc " DETCALC_VERSION_STRING "\nCopyright (C)" << "";
  QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: detcalc [FILE]\n" << "";
  QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: detcalc [FILE]\n" << "";
  QTest::newRow("after a file") << QStringList{"m.txt", "--version"} << 0 << "detcalc " DETCALC_VERSION_STRING << "";
  QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                  << "detcalc: unknown option --bogus\nUsage: detcalc [FILE]\n";
  QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << ""
                                   << "detcalc: unknown option -platform\n";
  QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << 2 << ""
                             << "detcalc: only one FILE can be opened\n";
  QTest::newRow("help after --") << QStringList{"--", "--help", "x"} << 2 << ""
                                 << "detcalc: only one FILE can be opened\n";
}

// Answered without a display: nothing of the window is started.
void Unit1Test::commandLine() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  process.setProcessEnvironment(env);
  process.start(DETCALC_WINDOW_PROGRAM, args);
  QVERIFY(process.waitForFinished(30000));
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), status);
  const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
  const QString stdErr = QString::fromUtf8(process.readAllStandardError());
  QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
  QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

// The real program given a file runs Open on it at start: output.txt is
// created in its current folder and the file stays shared-locked.
void Unit1Test::fileArgument() {
  detcalc::testing::TempCwd cwd;
  cwd.write("m.txt", "1 2\n3 4\n");
  cwd.write("output.txt", "stale\n");
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(cwd.dir().string()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(DETCALC_WINDOW_PROGRAM, {"m.txt"});
  QVERIFY(process.waitForStarted(10000));
  QTRY_COMPARE_WITH_TIMEOUT(detcalc::testing::ReadAll(cwd.path("output.txt")), std::string(), 20000);
  QCOMPARE(process.state(), QProcess::Running);
  process.terminate();
  QVERIFY(process.waitForFinished(10000));
}

void Unit1Test::reloadChangesNothing() {
  Fixture f;
  const QString path = f.write("m.txt", "1 2\n3 4\n");
  f.open(path);
  QTextCursor cursor = f.form->memo1->textCursor();
  cursor.setPosition(5);
  f.form->memo1->setTextCursor(cursor);
  const int revision = f.form->memo1->document()->revision();
  QSignalSpy changes(f.form->memo1->document(), &QTextDocument::contentsChange);

  f.open(path);
  QCOMPARE(changes.count(), 0);
  QCOMPARE(f.form->memo1->document()->revision(), revision);
  QCOMPARE(f.form->memo1->textCursor().position(), 5);
  QCOMPARE(f.state.Order, 2);

  // After an edit the box no longer holds the file's text, so it is reloaded.
  QTest::keyClick(f.form->memo1, Qt::Key_X);
  QCOMPARE(f.form->memo1->toPlainText(), QString("1 2\n3x 4\n"));
  f.open(path);
  QCOMPARE(f.form->memo1->toPlainText(), QString("1 2\n3 4\n"));
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::cancelChangesNothing() {
  Fixture f;
  f.open(f.write("m.txt", "1 2\n3 4\n"));
  f.execute();
  f.dialogAnswer.reset();
  f.form->Button2->click();
  QCOMPARE(f.dialogRuns, 2);
  QCOMPARE(f.form->memo1->toPlainText(), QString("1 2\n3 4\n"));
  QCOMPARE(f.state.Order, 2);
  QCOMPARE(f.form->Label1->text(), QString("-2"));
  QVERIFY(f.catcher.boxes.empty());
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void Unit1Test::realOpenDialog() {
  Fixture f;
  f.form->setOpenDialogHook(nullptr);
  const QString typed = QString::fromStdString(f.cwd.path("no such file.txt"));
  QRect dialogFrame;
  QRect screenArea;
  QFileDialog::FileMode mode{};
  QStringList filters;
  QString caption;
  bool appModal = false;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    dialogFrame = d->frameGeometry();
    screenArea = d->screen()->availableGeometry();
    mode = d->fileMode();
    filters = d->nameFilters();
    caption = d->windowTitle();
    appModal = d->windowModality() == Qt::ApplicationModal;
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
  };
  f.form->Button2->click();
  QCOMPARE(mode, QFileDialog::AnyFile);
  QVERIFY(appModal);
  QCOMPARE(caption, QString("Open"));
  QVERIFY(filters.size() <= 1 && (filters.isEmpty() || filters[0].contains("(*)")));
  QCOMPARE(dialogFrame.topLeft(), detcalc::OpenDialogPosition(screenArea, dialogFrame.size()));
  // The typed name that does not exist comes back and Open reports it.
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, QString("File not found."));
  QCOMPARE(f.form->OpenDialog1->FileName(), typed);

  // Next time the dialog offers the last confirmed name; Cancel keeps it.
  QStringList offered;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    offered = d->selectedFiles();
    QTest::keyClick(d, Qt::Key_Escape);
  };
  f.form->Button2->click();
  QCOMPARE(offered, QStringList{typed});
  QCOMPARE(f.form->OpenDialog1->FileName(), typed);
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.form->memo1->toPlainText(), kMemoStart);
}

void Unit1Test::blockingFileInDialog_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("error");  // what the first Open reports
  QTest::newRow("FIFO") << "fifo" << "File access denied.";
  QTest::newRow("regular file named like /proc/kmsg") << "file" << "";
}

// Reading some names blocks for good (a FIFO, a kernel pseudo file such as
// /proc/kmsg, which is a regular file). The dialog offers the last name again
// and lists its folder; it must do so without opening any file there.
void Unit1Test::blockingFileInDialog() {
  QFETCH(QString, kind);
  QFETCH(QString, error);
  Fixture f;
  f.form->setOpenDialogHook(nullptr);
  const QString chosen = QString::fromStdString(f.cwd.path("kmsg"));
  if (kind == "fifo") QCOMPARE(::mkfifo(chosen.toLocal8Bit().constData(), 0600), 0);
  else f.write("kmsg", "7\n");
  f.write("other", "1 2\n3 4\n");

  f.catcher.onFileDialog = [&](QFileDialog* d) {
    auto* name = d->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(name != nullptr);
    name->setText(chosen);
    QTest::keyClick(name, Qt::Key_Return);
  };
  f.form->Button2->click();
  QCOMPARE(int(f.catcher.boxes.size()), error.isEmpty() ? 0 : 1);
  if (!error.isEmpty()) QCOMPARE(f.catcher.boxes[0].text, error);

  // Every opening of a file in the folder from now on.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(::inotify_add_watch(watch, f.cwd.dir().c_str(), IN_OPEN) >= 0);

  QStringList offered;
  f.catcher.onFileDialog = [&](QFileDialog* d) {
    QTest::qWait(500);  // the dialog lists the folder meanwhile
    offered = d->selectedFiles();
    QTest::keyClick(d, Qt::Key_Escape);
  };
  f.form->Button2->click();
  QCOMPARE(offered, QStringList{chosen});

  QStringList opened;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (!(event->mask & IN_ISDIR)) opened << QString::fromLocal8Bit(event->name);
      p += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  QCOMPARE(opened, QStringList());
}

// Refused from its size alone: not a byte of it is read (an 8 GiB file took
// 20 s to refuse when it was read first).
void Unit1Test::oversizedFileRefusedUnread() {
  Fixture f;
  const std::string huge = f.cwd.write("huge.txt", "");
  std::filesystem::resize_file(huge, uint64_t{8} << 30);  // sparse
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(::inotify_add_watch(watch, huge.c_str(), IN_ACCESS) >= 0);
  f.open(QString::fromStdString(huge));
  char buffer[4096];
  const ssize_t got = ::read(watch, buffer, sizeof buffer);
  ::close(watch);
  QCOMPARE(got, ssize_t{-1});  // no read happened
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, QString("Text exceeds memo capacity."));
  QCOMPARE(f.form->memo1->toPlainText(), kMemoStart);
}

void Unit1Test::longLines_data() {
  QTest::addColumn<QString>("unit");  // repeated to make one long line
  QTest::addColumn<int>("repeat");
  QTest::addColumn<QString>("label");
  // An order-1 matrix whose one line goes on far beyond any real row.
  QTest::newRow("numbers and blanks") << "7 " << 400000 << "7";
  QTest::newRow("no blank at all") << "0" << 300000 << "0";
  QTest::newRow("two-byte characters") << "5 \u00e9" << 200000 << "5";
  QTest::newRow("characters beyond 16 bits") << "3 \U0001F600" << 150000 << "3";
}

// A line far longer than any matrix row is shown broken into lines of at most
// kMemoDisplayLine characters, which is what a key press lays out again;
// nothing of the text is lost or changed, and the matrix is the file's.
void Unit1Test::longLines() {
  QFETCH(QString, unit);
  QFETCH(int, repeat);
  QFETCH(QString, label);
  Fixture f;
  const QString line = unit.repeated(repeat);
  f.open(f.write("long.txt", (line + "\n").toStdString()));
  QCOMPARE(f.state.Order, 1);

  QTextDocument* doc = f.form->memo1->document();
  QVERIFY(doc->blockCount() > 2);
  // The loaded text is shown like the first: the form's font, wrapped.
  QCOMPARE(doc->defaultFont(), f.form->memo1->font());
  QCOMPARE(doc->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Laid out as memo1 shows it: the first line wraps into several rows.
  QVERIFY(doc->documentLayout()->blockBoundingRect(doc->firstBlock()).height() >
          2 * QFontMetrics(f.form->memo1->font()).height());
  QVERIFY(!doc->isModified());
  QString joined;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QVERIFY2(b.length() - 1 <= detcalc::kMemoDisplayLine, qPrintable(QString::number(b.length())));
    // Broken after a blank when there is one near the limit.
    if (unit.contains(' ') && b.next().isValid() && b.next().length() > 1) QVERIFY(b.text().endsWith(' '));
    joined += b.text();
  }
  QCOMPARE(joined, line);
  // Broken where they are when the file is decoded at once, whatever chunks
  // it was read in.
  const QString text = f.form->memo1->toPlainText();
  {
    const QByteArray bytes = (line + "\n").toUtf8();
    detcalc::MemoTextDecoder decoder(detcalc::kMemoDisplayLine);
    QString whole;
    decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
    decoder.Finish(whole);
    QCOMPARE(text, whole);
  }
  // Never between the halves of a character beyond 16 bits.
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    QVERIFY(!(text[i].isHighSurrogate() && text[i + 1] == QChar('\n')));

  // Typing works on the broken text, and the window carries on.
  f.form->memo1->setFocus();
  QTest::keyClick(f.form->memo1, Qt::Key_X);
  QCOMPARE(f.form->memo1->document()->characterCount(), doc->characterCount());
  f.execute();
  QCOMPARE(f.form->Label1->text(), label);
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::breakAcrossReadChunks_data() {
  QTest::addColumn<int>("blankAt");
  // A line of digits is broken every kMemoDisplayLine characters, so one
  // break falls at each power of two from there on: whatever such size the
  // file is read in, one of these puts a break at the start of a chunk and
  // the only blank just before it.
  for (int kib : {128, 256, 512, 1024}) QTest::newRow(qPrintable(QString("%1 KiB").arg(kib))) << kib * 1024 - 10;
}

// A display break that falls right at the start of a chunk of the file still
// goes after the blank just before it, where it goes when the file is
// decoded at once.
void Unit1Test::breakAcrossReadChunks() {
  QFETCH(int, blankAt);
  Fixture f;
  QString line(blankAt + 100000, QChar('4'));
  line[blankAt] = QChar(' ');
  const QByteArray bytes = line.toLatin1() + '\n';
  f.open(f.write("long.txt", bytes.toStdString()));
  detcalc::MemoTextDecoder decoder(detcalc::kMemoDisplayLine);
  QString whole;
  decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
  decoder.Finish(whole);
  QVERIFY(whole.contains(" \n"));
  QCOMPARE(f.form->memo1->toPlainText(), whole);
  QVERIFY(f.catcher.boxes.empty());
}

void Unit1Test::displayBreaksInChunks_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("numbers and blanks") << QString("12 -3 ").repeated(100);
  QTest::newRow("no blank at all") << QString("0").repeated(500);
  QTest::newRow("characters beyond 16 bits") << QString("3 \U0001F600").repeated(120);
}

// A long line that arrives in two chunks is broken for display where it is
// broken when it arrives whole, wherever the cut falls, as long as the open
// tail of the first part is kept for the second. Decoded into two separate
// strings, it is still broken within the limit and nothing is lost, and the
// second part never looks back into the first string (the sanitizer build
// sees any such read).
void Unit1Test::displayBreaksInChunks() {
  QFETCH(QString, line);
  const QByteArray bytes = line.toUtf8();
  constexpr qsizetype kMaxLine = 128;
  QString whole;
  {
    detcalc::MemoTextDecoder decoder(kMaxLine);
    decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
    decoder.Finish(whole);
  }
  QVERIFY(whole.count('\n') >= 3);
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    const char* const second = bytes.constData() + cut;
    const size_t secondSize = size_t(bytes.size() - cut);
    {
      detcalc::MemoTextDecoder decoder(kMaxLine);
      QString piece;
      decoder.Feed(bytes.constData(), size_t(cut), piece);
      const qsizetype ready = piece.size() - decoder.OpenTail();
      QString shown = piece.left(ready);
      piece.remove(0, ready);
      decoder.Feed(second, secondSize, piece);
      decoder.Finish(piece);
      shown += piece;
      QCOMPARE(shown, whole);
    }
    detcalc::MemoTextDecoder decoder(kMaxLine);
    QString first;
    QString rest;
    decoder.Feed(bytes.constData(), size_t(cut), first);
    decoder.Feed(second, secondSize, rest);
    decoder.Finish(rest);
    QString shown = first + rest;
    for (const QString& row : shown.split('\n')) QVERIFY2(row.size() <= kMaxLine, qPrintable(row));
    QCOMPARE(shown.remove('\n'), line);
  }
}

void Unit1Test::scrollingAfterOpen_data() {
  QTest::addColumn<QString>("text");
  auto numbers = [](int count) {
    QString line;
    for (int i = 0; i < count; ++i) line += QString::number((i * 37) % 199 - 99) + ' ';
    return line;
  };
  QTest::newRow("short") << "1 2\n3 4\n";
  QTest::newRow("many wrapped lines") << (numbers(150) + '\n').repeated(60);
  QTest::newRow("long last line") << QString("1 2 3\n").repeated(5) + numbers(3000);
  QTest::newRow("more lines than the box shows") << QString("5\n").repeated(200);
}

// After Open the text box scrolls over the loaded text exactly as over the
// same text typed into it: the same range, the same page, the same place at
// the end.
void Unit1Test::scrollingAfterOpen() {
  QFETCH(QString, text);
  Fixture opened;
  opened.open(opened.write("m.txt", text.toStdString()));
  Fixture typed;
  typed.form->memo1->setPlainText(text);
  QCoreApplication::processEvents();
  QPlainTextEdit* a = opened.form->memo1;
  QPlainTextEdit* b = typed.form->memo1;
  QCOMPARE(a->toPlainText(), text);
  QCOMPARE(a->centerOnScroll(), b->centerOnScroll());
  QCOMPARE(a->verticalScrollBar()->maximum(), b->verticalScrollBar()->maximum());
  QCOMPARE(a->verticalScrollBar()->pageStep(), b->verticalScrollBar()->pageStep());
  QCOMPARE(a->verticalScrollBar()->value(), 0);
  for (QPlainTextEdit* memo : {a, b}) {
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  }
  QCOMPARE(a->verticalScrollBar()->value(), b->verticalScrollBar()->value());
  QCOMPARE(a->verticalScrollBar()->maximum(), b->verticalScrollBar()->maximum());
  QVERIFY(opened.catcher.boxes.empty());
}

// Once the dialog has closed, the window is drawn again before the file is
// loaded, so no part of the dialog stays on the screen while it loads.
void Unit1Test::repaintAfterDialog() {
  Fixture f;
  const QString path = f.write("m.txt", "1 2\n3 4\n");
  QCoreApplication::processEvents();
  bool dialogClosed = false;
  bool loaded = false;
  struct PaintSpy : QObject {
    std::function<void(QObject*)> onPaint;
    bool eventFilter(QObject* target, QEvent* e) override {
      if (e->type() == QEvent::Paint) onPaint(target);
      return false;
    }
  } spy;
  QSet<QString> painted;  // between the dialog and the load
  spy.onPaint = [&](QObject* target) {
    if (dialogClosed && !loaded) painted << target->objectName();
  };
  qApp->installEventFilter(&spy);
  QObject::connect(f.form->memo1, &QPlainTextEdit::textChanged, [&] { loaded = true; });
  f.form->setOpenDialogHook([&]() -> std::optional<QString> {
    dialogClosed = true;
    return path;
  });
  f.form->Button2->click();
  QVERIFY(loaded);
  // The whole client area and the controls on it.
  for (const char* name : {"client", "Button1", "Button2", "Button3", "memo1", "Label1"})
    QVERIFY2(painted.contains(name), name);
}

void Unit1Test::desktopFace() {
  Fixture f;
  // The window carries the application icon: the tile and the warm diagonal
  // of the installed SVG.
  QVERIFY(!f.form->windowIcon().isNull());
  const QImage icon = f.form->windowIcon().pixmap(QSize(128, 128)).toImage();
  QVERIFY(!icon.isNull());
  const QImage drawn = detcalc::DrawnApplicationIcon(128);
  QCOMPARE(drawn.pixelColor(64, 64).rgb(), QColor(0xffc940).rgb());  // middle entry of the diagonal
  QCOMPARE(drawn.pixelColor(82, 64).rgb(), QColor(0xc9d8f5).rgb());  // an entry off it
  QCOMPARE(drawn.pixelColor(28, 64).rgb(), QColor(Qt::white).rgb());  // a bar
  QCOMPARE(drawn.pixelColor(1, 1).alpha(), 0);                        // outside the tile
  const QColor tile = drawn.pixelColor(64, 14);
  QVERIFY(tile.blue() > 150 && tile.red() < 100);
}

void Unit1Test::accessibleNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("accessible");
  QTest::newRow("memo1") << "memo1" << "Matrix file text";
  QTest::newRow("Label1") << "Label1" << "Determinant";
  QTest::newRow("Button2") << "Button2" << "Открыть";  // a button is named by its caption
}

void Unit1Test::accessibleNames() {
  QFETCH(QString, name);
  QFETCH(QString, accessible);
  Fixture f;
  QWidget* w = f.form->findChild<QWidget*>(name);
  QVERIFY(w != nullptr);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  QVERIFY(iface != nullptr);
  QCOMPARE(iface->text(QAccessible::Name), accessible);
}

void Unit1Test::formStartPosition_data() {
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QPoint>("start");
  QTest::newRow("fits") << QRect(0, 0, 1280, 1024) << QPoint(231, 169);
  QTest::newRow("just fits") << QRect(0, 0, 825, 486) << QPoint(231, 169);
  // 1280 x 1024 at scale 2 is 640 x 512 device-independent pixels.
  QTest::newRow("scale 2") << QRect(0, 0, 640, 512) << QPoint(46, 169);
  QTest::newRow("too low") << QRect(0, 0, 1024, 400) << QPoint(231, 83);
  QTest::newRow("panel on the left") << QRect(300, 0, 1000, 1000) << QPoint(300, 169);
  QTest::newRow("smaller than the window") << QRect(10, 20, 500, 300) << QPoint(10, 20);
  QTest::newRow("second monitor") << QRect(1920, 0, 640, 480) << QPoint(1920, 163);
}

void Unit1Test::formStartPosition() {
  QFETCH(QRect, area);
  QFETCH(QPoint, start);
  QCOMPARE(detcalc::FormStartPosition(area, QSize(594, 317), QPoint(231, 169)), start);
}

void Unit1Test::memoTextInChunks_data() { memoText_data(); }

// The same text whatever the chunks the file arrives in: cut in two at every
// place, and byte by byte.
void Unit1Test::memoTextInChunks() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    detcalc::MemoTextDecoder decoder;
    QString text;
    decoder.Feed(bytes.constData(), size_t(cut), text);
    decoder.Feed(bytes.constData() + cut, size_t(bytes.size() - cut), text);
    decoder.Finish(text);
    QCOMPARE(text, shown);
  }
  detcalc::MemoTextDecoder decoder;
  QString text;
  for (char c : bytes) decoder.Feed(&c, 1, text);
  decoder.Finish(text);
  QCOMPARE(text, shown);
}

void Unit1Test::titleRule_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain") << "/usr/bin/detcalc" << "detcalc";
  QTest::newRow("capital kept, rest lowered") << "/opt/DetCalc" << "Detcalc";
  QTest::newRow("cut at first dot") << "/opt/Project1.exe" << "Project1";
  QTest::newRow("dots in the folder") << "/home/a.b/MY.APP.BIN" << "My";
  QTest::newRow("no folder") << "TOOL" << "Tool";
  QTest::newRow("leading dot") << "/tmp/.hidden" << "";
  QTest::newRow("one letter") << "/x/Q.run" << "Q";
  QTest::newRow("non-ASCII") << "/x/ПРОГРАММА" << "Программа";
}

void Unit1Test::titleRule() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(detcalc::ApplicationTitleFor(path), title);
}

void Unit1Test::memoText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ascii") << QByteArray("1 2\r\n3 4\r\n") << "1 2\n3 4\n";
  QTest::newRow("utf-8") << QByteArray("\xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80") << QString::fromUtf8("Ж € 😀");
  QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF" "1") << QChar(0xFEFF) + QString("1");
  QTest::newRow("latin-1 bytes") << QByteArray("caf\xE9 \xFF") << QString::fromUtf8("café ÿ");
  QTest::newRow("cp1252 range") << QByteArray("\x80\x93\x94") << QString::fromUtf8("€“”");
  QTest::newRow("undefined in cp1252") << QByteArray("\x81") << QString(QChar(0xFFFD));
  QTest::newRow("truncated sequence") << QByteArray("\xE2\x82") << QString::fromUtf8("â‚");
  QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QString::fromUtf8("À¯");
  QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QString::fromUtf8("í\u00A0€");
  QTest::newRow("valid after invalid") << QByteArray("\xFF\xC3\xA9") << QString::fromUtf8("ÿé");
  QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
  QTest::newRow("lone CR") << QByteArray("a\rb") << "a\nb";
  QTest::newRow("every break") << QByteArray("a\r\nb\nc\rd\n\re") << "a\nb\nc\nd\n\ne";
  QTest::newRow("invalid then CR LF") << QByteArray("\xF0\x9F\r\n") << QString::fromUtf8("ðŸ\n");
  // Runs of plain bytes longer than the decoder's widest step, each ended by
  // another kind of byte at another place.
  static const char kLongRuns[] =
      "0123456789 -1234\xC3\xA9" "0123456789 -12345\x80" "0123456789 -123456789 -12345678\r\n"
      "0123456789 -123456789 -123456789 \xFF" "0123456789 -123456789 -1234567\r" "0123456789 -1234\0";
  QTest::newRow("long runs")
      << QByteArray(kLongRuns, sizeof kLongRuns - 1)
      << QString::fromUtf8("0123456789 -1234é" "0123456789 -12345€" "0123456789 -123456789 -12345678\n"
                           "0123456789 -123456789 -123456789 ÿ" "0123456789 -123456789 -1234567\n" "0123456789 -1234") +
             QChar(0);
}

void Unit1Test::memoText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  QCOMPARE(detcalc::testing::MemoTextFromFile(bytes.toStdString()), shown);
}
void Unit1Test::longExactValue_data() {
  QTest::addColumn<QString>("exact");  // what the computation gives; empty: the real one
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("line");
  // 4000 digits: 1 to 9 and 0 over and over, so that the first and the last
  // digits shown are told apart.
  QString digits;
  for (int i = 0; i < 4000; ++i) digits += QChar('0' + (i * 7 + 3) % 10);
  const QString copyHint = "The 32-bit result wraps; «Копировать точное значение» copies the whole value";
  QTest::newRow("4000 digits") << digits << QByteArray("65536 0\n0 65536\n")
                               << "Exact value, 4000 digits: " + digits.left(20) + "..." + digits.right(20) + "\n" +
                                      copyHint;
  QTest::newRow("4000 digits, negative")
      << "-" + digits << QByteArray("0 65536\n65536 0\n")
      << "Exact value, 4000 digits: -" + digits.left(20) + "..." + digits.right(20) + "\n" + copyHint;
  // 2^400 has 121 digits: three lines.
  QByteArray diagonal;
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < 400; ++j) diagonal += i == j ? "2 " : "0 ";
    diagonal += "\n";
  }
  const QString power =
      "258224987808690858965591917200301187432970579282922351283065"
      "9356540647622016841194629645353280137831435903171972747493376";
  QTest::newRow("121 digits, computed") << QString() << diagonal
                                        << "Exact value, 121 digits:\n" + power.left(60) + "\n" + power.mid(60, 60) +
                                               "\n" + power.mid(120) + "\nThe 32-bit result wraps";
  QTest::newRow("600 digits: ten lines") << digits.left(600) << QByteArray("65536 0\n0 65536\n")
                                         << "Exact value, 600 digits:\n" + digits.left(60) + "\n" +
                                                digits.mid(60, 60) + "\n" + digits.mid(120, 60) + "\n" +
                                                digits.mid(180, 60) + "\n" + digits.mid(240, 60) + "\n" +
                                                digits.mid(300, 60) + "\n" + digits.mid(360, 60) + "\n" +
                                                digits.mid(420, 60) + "\n" + digits.mid(480, 60) + "\n" +
                                                digits.mid(540, 60) + "\nThe 32-bit result wraps";
  QTest::newRow("601 digits: too long") << digits.left(601) << QByteArray("65536 0\n0 65536\n")
                                        << "Exact value, 601 digits: " + digits.left(20) + "..." +
                                               digits.left(601).right(20) + "\n" + copyHint;
}

// A long exact value is shown in a form that can be read, on the screen: in
// the tooltip and the accessible description alike; the label's menu copies
// all of it.
void Unit1Test::longExactValue() {
  QFETCH(QString, exact);
  QFETCH(QByteArray, content);
  QFETCH(QString, line);
  Fixture f;
  if (!exact.isEmpty())
    f.form->ExactWorker()->SetComputation(
        [value = exact.toStdString()](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&) {
          return value;
        });
  const QString path = f.write("m.txt", content.toStdString());
  f.open(path);
  f.execute();
  QCOMPARE(f.form->Label1->text(), QString("0"));
  QTRY_VERIFY_WITH_TIMEOUT(f.menuCaptions().contains(kCopyExact), kExactWaitMs);

  // The tooltip as it appears: whole, within the screen.
  QToolTip::showText(f.form->Label1->mapToGlobal(QPoint(2, 2)), f.toolTip(), f.form->Label1);
  QWidget* tip = nullptr;
  QTRY_VERIFY((tip = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->inherits("QTipLabel") && w->isVisible()) return w;
    return static_cast<QWidget*>(nullptr);
  }()) != nullptr);
  const QRect screen = tip->screen()->geometry();
  QVERIFY2(screen.contains(tip->frameGeometry()),
           qPrintable(QString("tooltip at %1,%2 %3x%4 on a screen of %5x%6")
                          .arg(tip->x())
                          .arg(tip->y())
                          .arg(tip->width())
                          .arg(tip->height())
                          .arg(screen.width())
                          .arg(screen.height())));
  QVERIFY(tip->width() >= tip->sizeHint().width());
  QToolTip::hideText();

  QCOMPARE(f.toolTip(), Fixture::note(path, line));
  QCOMPARE(f.accessibleDescription(), f.toolTip());
  const QString whole = exact.isEmpty() ? line.section('\n', 1, -2).remove('\n') : exact;
  QCOMPARE(f.copy(kCopyExact), whole);
  QVERIFY(f.catcher.boxes.empty());
}

// An Open refused because of output.txt says where the file is and why, and
// so does the Execute that follows (code 103), below the table's text.
void Unit1Test::outputTroubleOnOpen_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("why");
  QTest::newRow("another program holds it") << "held" << "I/O error 32." << ": another program holds it";
  QTest::newRow("the folder cannot be written") << "read-only" << "File access denied."
                                                << ": the folder cannot be written";
  QTest::newRow("a folder of that name") << "folder" << "File access denied." << ": a folder has that name";
  QTest::newRow("the file cannot be written") << "device" << "File access denied." << ": the file cannot be written";
}

void Unit1Test::outputTroubleOnOpen() {
  QFETCH(QString, how);
  QFETCH(QString, message);
  QFETCH(QString, why);
  Fixture f;
  const QString path = f.write("m.txt", "1 2\n3 4\n");
  // Another program: a second run of the commands in this folder, which
  // keeps output.txt open as Open leaves it.
  detcalc::MatrixState holder;
  detcalc::HeadlessView holderView;
  if (how == "held") {
    holderView.answer = path.toStdString();
    detcalc::OpenCommand(holder, holderView);
  }
  if (how == "folder") std::filesystem::create_directory(f.cwd.path("output.txt"));
  if (how == "device") std::filesystem::create_symlink("/dev/full", f.cwd.path("output.txt"));
  // Root writes into any folder: it opens as nobody does, for this thread's
  // file access only.
  const bool asNobody = how == "read-only" && ::geteuid() == 0;
  if (how == "read-only") QVERIFY(::chmod(f.cwd.dir().c_str(), 0555) == 0);
  if (asNobody) ::setfsuid(65534);
  f.open(path);
  if (asNobody) ::setfsuid(0);
  if (how == "read-only") ::chmod(f.cwd.dir().c_str(), 0700);
  if (asNobody) QVERIFY(::setfsuid(-1) == 0);

  const QString line = "The trouble is with output.txt in " + QString(f.cwd.dir().c_str()) + why + ".";
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, message + "\n" + line);
  f.execute();
  QCOMPARE(int(f.catcher.boxes.size()), 2);
  QCOMPARE(f.catcher.boxes[1].text, "I/O error 103.\n" + line);
  QCOMPARE(f.form->Label1->text(), kLabelStart);

  // Trouble with the matrix file itself says nothing of output.txt.
  f.open(f.cwd.dir().c_str() + QString("/missing.txt"));
  QCOMPARE(int(f.catcher.boxes.size()), 3);
  QCOMPARE(f.catcher.boxes[2].text, QString("File not found."));
}

void Unit1Test::failedExecuteExplainsNothing_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QString>("message");
  QTest::newRow("disk full") << "disk full" << "Disk full.";
  QTest::newRow("output.txt removed during Execute") << "removed"
                                                     << "output.txt has been removed or replaced since it was opened.";
}

// An Execute that fails once its result is on the label (output.txt cannot
// take it) starts no exact value for it and explains nothing; the box says
// where output.txt is.
void Unit1Test::failedExecuteExplainsNothing() {
  QFETCH(QString, fault);
  QFETCH(QString, message);
  Fixture f;
  std::atomic<bool> computed{false};
  f.form->ExactWorker()->SetComputation(
      [&computed](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor& monitor) -> std::string {
        computed = true;
        while (monitor(detcalc::ExactProgress{detcalc::ExactStage::Lifting, -1}))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw detcalc::ExactCancelled();
      });
  // An earlier result and its note, which the failed Execute's result
  // replaces on the label (a narrower one: the label is resized).
  f.open(f.write("one.txt", "1 2\n3 4\n"));
  f.execute();
  QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(f.cwd.path("one.txt").c_str(), kIsExact), kExactWaitMs);

  f.open(f.write("wraps.txt", "65536 0\n0 65536\n"));
  struct rlimit old {};
  QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // The result reaches the label before the files are closed: output.txt
  // goes right then.
  class RemoveOnResize : public QObject {
   public:
    bool fired = false;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize && !fired) {
        fired = true;
        std::filesystem::remove("output.txt");
      }
      return false;
    }
  } remover;
  if (fault == "disk full") {
    struct rlimit tiny = old;
    tiny.rlim_cur = 1;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
  } else {
    f.form->Label1->installEventFilter(&remover);
  }
  f.execute();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  f.form->Label1->removeEventFilter(&remover);
  if (fault == "removed") QVERIFY(remover.fired);

  QCOMPARE(f.form->Label1->text(), QString("0"));  // shown before the files are closed
  QVERIFY(!f.form->ExactWorker()->Running());
  QCOMPARE(f.toolTip(), QString());
  QCOMPARE(f.accessibleDescription(), QString());
  QCOMPARE(f.menuCaptions(), QStringList{kCopy});
  QTest::qWait(100);
  QVERIFY(!computed);
  QCOMPARE(f.toolTip(), QString());
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text,
           message + "\nThe trouble is with output.txt in " + QString(f.cwd.dir().c_str()) + ".");
}

// A file of 20,000 blank lines is a zero matrix of order 20,000: its exact
// value, 0, is known at once, without the copy of 1.6 GB that a background
// computation would take.
void Unit1Test::blankLinesSettledWithoutCopy() {
  constexpr int64_t kLines = 20000;
  if (detcalc::ExecuteMemoryBytes(kLines) > detcalc::AvailableMemory())
    QSKIP("not enough memory for a matrix of order 20,000");
  Fixture f;
  const QString path = f.write("blank.txt", std::string(kLines, '\n'));
  f.open(path);
  QCOMPARE(f.state.Order, int32_t(kLines));
  f.execute();
  QVERIFY(f.catcher.boxes.empty());
  QCOMPARE(f.form->Label1->text(), QString("0"));
  QVERIFY(!f.form->ExactWorker()->Running());
  QCOMPARE(f.toolTip(), Fixture::note(path, kIsExact));
  QCOMPARE(f.accessibleDescription(), f.toolTip());
  QCOMPARE(f.copy(kCopyExact), QString("0"));
}


void Unit1Test::dialogPosition() {
  QCOMPARE(detcalc::OpenDialogPosition(QRect(0, 0, 1280, 1024), QSize(600, 400)), QPoint(340, 208));
  QCOMPARE(detcalc::OpenDialogPosition(QRect(1920, 30, 1600, 1170), QSize(800, 570)), QPoint(2320, 230));
}

int main(int argc, char** argv) {
  // Headless on a 1280 x 1024 screen, where the window fits at its designed
  // place (the offscreen platform's own screen is 800 x 600).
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
  Unit1Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "Unit1Test.moc"
