// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window (ui/Unit1.cpp) driven as a user would: through its
// buttons, keys, drops and the label's menu, with the file dialog answered
// where the test chooses the file, and every modal box caught and closed so
// that no test can hang on one. The window's parts have tests of their own
// beside this one, one file for each file of ui/.
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "exact/ExactTypes.h"
#include "matrix/Commands.h"
#include "matrix/HeadlessView.h"
#include "platform/SystemMemory.h"
#include "tests/ui/WindowFixture.h"
#include "ui/MemoText.h"

using namespace detcalc::testing;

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
  void exactInBackground_data();
  void exactInBackground();
  void copyMenu();
  void dropFile_data();
  void dropFile();
  void reloadChangesNothing();
  void cancelChangesNothing();
  void scrollingAfterOpen_data();
  void scrollingAfterOpen();
  void repaintAfterDialog();
  void accessibleNames_data();
  void accessibleNames();
  void longExactValue_data();
  void longExactValue();
  void outputTroubleOnOpen_data();
  void outputTroubleOnOpen();
  void failedExecuteExplainsNothing_data();
  void failedExecuteExplainsNothing();
  void blankLinesSettledWithoutCopy();
};

void Unit1Test::initTestCase() { KeepSizeHintWarningsOut(); }

void Unit1Test::formValues_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("className");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  QTest::newRow("Form1") << "Form1"
                         << "detcalc::TForm1" << QRect(231, 169, 594, 317) << "Form1";
  QTest::newRow("Button1") << "Button1"
                           << "QPushButton" << QRect(496, 248, 75, 25) << "Выход";
  QTest::newRow("Button2") << "Button2"
                           << "QPushButton" << QRect(8, 16, 75, 25) << "Открыть";
  QTest::newRow("Button3") << "Button3"
                           << "QPushButton" << QRect(8, 48, 75, 25) << "Выполнить";
  // The form description writes the start texts out; they are the ones the
  // commands and the companion take for "nothing shown yet".
  QTest::newRow("memo1") << "memo1"
                         << "QPlainTextEdit" << QRect(96, 16, 209, 137) << kMemoStart;
  // Label1 sizes itself to its text: only its corner is fixed.
  QTest::newRow("Label1") << "Label1"
                          << "QLabel" << QRect(8, 176, -1, -1) << kLabelStart;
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
  QTest::newRow("3x3 no final break")
      << QByteArray("2 0 1\r\n1 3 2\r\n1 1 2") << "2 0 1\n1 3 2\n1 1 2" << 3 << "6";
  QTest::newRow("lone CR") << QByteArray("1 2\r3") << "1 2\n3" << 2 << "-6";
  QTest::newRow("empty") << QByteArray() << "" << 0 << "0";
  QTest::newRow("widest result") << QByteArray("-2147483648") << "-2147483648" << 1 << "-2147483648";
  QTest::newRow("extra empty line") << QByteArray("1\n\n") << "1\n\n" << 2 << "0";
  QTest::newRow("not UTF-8 after the numbers")
      << QByteArray("1 2\n3 4 \xE9t\xE9") << "1 2\n3 4 été" << 2 << "-2";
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
  QTest::newRow("above memo capacity")
      << QByteArray() << "huge.txt" << false << "Text exceeds memo capacity." << kMemoStart;
  QTest::newRow("line breaks double past capacity")
      << QByteArray() << "breaks.txt" << false << "Text exceeds memo capacity." << kMemoStart;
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
  QTest::newRow("beyond order 180")
      << diagonal << "0"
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
  QTest::newRow("markup") << "<b>bold<b> &amp;.txt"
                          << "<b>bold<b> &amp;.txt";
  QTest::newRow("line breaks") << "a\nExact value: 5\r.txt"
                               << "a\\x0aExact value: 5\\x0d.txt";
  QTest::newRow("escape and C1") << "\x1B[2J\u0085.txt"
                                 << "\\x1b[2J\\xc2\\x85.txt";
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
  const QString rendered =
      Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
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
  std::atomic<bool> release{false};
  std::atomic<bool> stopped{false};
  std::atomic<int> asked{0};
  std::atomic<bool> onWindowThread{false};
  std::atomic<bool> inFlight{false};
  // While deaf, the computation is in a long step and does not look at its
  // monitor: the window must not wait for it.
  const auto deaf = std::make_shared<std::atomic<bool>>(false);
  const std::thread::id windowThread = std::this_thread::get_id();
  // Stands in for a long computation: asks its monitor until the test lets
  // it finish or the monitor says stop.
  Fixture f(
      [&](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor& monitor, uint64_t) -> std::string {
        if (std::this_thread::get_id() == windowThread) onWindowThread = true;
        // Out again however it ends.
        struct InFlight {
          std::atomic<bool>& flag;
          ~InFlight() { flag = false; }
        } inFlightUntilOut{inFlight};
        inFlight = true;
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
  QVERIFY(inFlight);
  QVERIFY(!onWindowThread);

  if (then == "finish") {
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(
        f.toolTip(), Fixture::note(path, "Exact value: 4294967296; the 32-bit result wraps"), kExactWaitMs);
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
    f.execute();     // the file is closed: this Execute fails, the label stays
    QVERIFY(*deaf);  // it returned without waiting
    *deaf = false;
    QCOMPARE(int(f.catcher.boxes.size()), 1);
    QCOMPARE(f.catcher.boxes[0].text, QString("I/O error 104."));
    QCOMPARE(f.form->Label1->text(), QString("0"));
    // The computation goes on for the result still shown, and ends with it.
    const int before = asked;
    QTRY_VERIFY(asked > before + 3);
    QVERIFY(!stopped);
    QVERIFY(inFlight);
    QCOMPARE(f.toolTip(), Fixture::note(path, kComputing));
    release = true;
    QTRY_COMPARE_WITH_TIMEOUT(
        f.toolTip(), Fixture::note(path, "Exact value: 4294967296; the 32-bit result wraps"), kExactWaitMs);
    QVERIFY(!stopped);
    QCOMPARE(f.menuCaptions(), (QStringList{kCopy, kCopyExact}));
  } else {
    *deaf = true;
    f.form->Button1->click();
    QVERIFY(!f.form->isVisible());  // gone at once
    *deaf = false;
    QTRY_VERIFY(stopped);
  }
  QTRY_VERIFY(!inFlight);
  // Nothing arrives late from a stopped computation.
  const QString settled = f.toolTip();
  QTest::qWait(50);
  QCOMPARE(f.toolTip(), settled);
  if (then != "execute") QVERIFY(f.catcher.boxes.empty());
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
  QTest::newRow("on the form") << "form"
                               << "m.txt"
                               << "";
  QTest::newRow("on the text box") << "memo1"
                                   << "m.txt"
                                   << "";
  QTest::newRow("on the label") << "Label1"
                                << "m.txt"
                                << "";
  QTest::newRow("missing file") << "form"
                                << "missing.txt"
                                << "File not found.";
  QTest::newRow("folder") << "memo1"
                          << "."
                          << "File access denied.";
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
  f.dialog->answer = [&]() -> std::optional<QString> {
    dialogClosed = true;
    return path;
  };
  f.form->Button2->click();
  QVERIFY(loaded);
  // The whole client area and the controls on it.
  for (const char* name : {"client", "Button1", "Button2", "Button3", "memo1", "Label1"})
    QVERIFY2(painted.contains(name), name);
}

void Unit1Test::accessibleNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("accessible");
  QTest::newRow("memo1") << "memo1"
                         << "Matrix file text";
  QTest::newRow("Label1") << "Label1"
                          << "Determinant";
  QTest::newRow("Button2") << "Button2"
                           << "Открыть";  // a button is named by its caption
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
                               << "Exact value, 4000 digits: " + digits.left(20) + "..." + digits.right(20) +
                                      "\n" + copyHint;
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
  QTest::newRow("121 digits, computed")
      << QString() << diagonal
      << "Exact value, 121 digits:\n" + power.left(60) + "\n" + power.mid(60, 60) + "\n" + power.mid(120) +
             "\nThe 32-bit result wraps";
  QTest::newRow("600 digits: ten lines")
      << digits.left(600) << QByteArray("65536 0\n0 65536\n")
      << "Exact value, 600 digits:\n" + digits.left(60) + "\n" + digits.mid(60, 60) + "\n" +
             digits.mid(120, 60) + "\n" + digits.mid(180, 60) + "\n" + digits.mid(240, 60) + "\n" +
             digits.mid(300, 60) + "\n" + digits.mid(360, 60) + "\n" + digits.mid(420, 60) + "\n" +
             digits.mid(480, 60) + "\n" + digits.mid(540, 60) + "\nThe 32-bit result wraps";
  QTest::newRow("601 digits: too long")
      << digits.left(601) << QByteArray("65536 0\n0 65536\n")
      << "Exact value, 601 digits: " + digits.left(20) + "..." + digits.left(601).right(20) + "\n" + copyHint;
}

// A long exact value is shown in a form that can be read, on the screen: in
// the tooltip and the accessible description alike; the label's menu copies
// all of it.
void Unit1Test::longExactValue() {
  QFETCH(QString, exact);
  QFETCH(QByteArray, content);
  QFETCH(QString, line);
  detcalc::BackgroundExact::Computation computation = detcalc::ExactDecimal;
  if (!exact.isEmpty())
    computation = [value = exact.toStdString()](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&,
                                                uint64_t) { return value; };
  Fixture f(computation);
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
  QTest::newRow("another program holds it") << "held"
                                            << "I/O error 32."
                                            << ": another program holds it";
  QTest::newRow("the folder cannot be written") << "read-only"
                                                << "File access denied."
                                                << ": the folder cannot be written";
  QTest::newRow("a folder of that name") << "folder"
                                         << "File access denied."
                                         << ": a folder has that name";
  QTest::newRow("the file cannot be written") << "device"
                                              << "File access denied."
                                              << ": the file cannot be written";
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
  QTest::newRow("disk full") << "disk full"
                             << "Disk full.";
  QTest::newRow("output.txt removed during Execute")
      << "removed"
      << "output.txt has been removed or replaced since it was opened.";
}

// An Execute that fails once its result is on the label (output.txt cannot
// take it) starts no exact value for it and explains nothing; the box says
// where output.txt is.
void Unit1Test::failedExecuteExplainsNothing() {
  QFETCH(QString, fault);
  QFETCH(QString, message);
  std::atomic<bool> computed{false};
  Fixture f([&computed](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor& monitor,
                        uint64_t) -> std::string {
    computed = true;
    while (monitor(detcalc::ExactProgress{detcalc::ExactStage::Lifting, -1}))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw detcalc::ExactCancelled();
  });
  // An earlier result and its note, which the failed Execute's result
  // replaces on the label (a narrower one: the label is resized).
  f.open(f.write("one.txt", "1 2\n3 4\n"));
  f.execute();
  QTRY_COMPARE_WITH_TIMEOUT(f.toolTip(), Fixture::note(f.cwd.path("one.txt").c_str(), kIsExact),
                            kExactWaitMs);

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
  // No computation started: one puts its note up as it starts.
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
  // Settled at once: a computation started would say it is being computed.
  QCOMPARE(f.toolTip(), Fixture::note(path, kIsExact));
  QCOMPARE(f.accessibleDescription(), f.toolTip());
  QCOMPARE(f.copy(kCopyExact), QString("0"));
}

int main(int argc, char** argv) { return RunWindowTests<Unit1Test>(argc, argv); }

#include "Unit1Test.moc"
