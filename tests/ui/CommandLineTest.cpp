// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's command line (ui/CommandLine.cpp): the options answered
// without a display, and FILE, which is opened as if chosen in the dialog.
#include <QProcess>
#include <QProcessEnvironment>

#include "detcalc/detcalc.h"
#include "tests/ui/WindowFixture.h"
#include "ui/CommandLine.h"

using namespace detcalc::testing;

// Checks what the program makes of its arguments, from two sides. Two of the tests start the built
// program as a child process and judge it by its exit status, its output streams or what becomes
// of output.txt. The others call FullPathOf and the form's OpenFile in this process, where the
// state, the label and the error boxes can be inspected. A slot with a _data partner runs once for
// each row, and its QFETCH names must match the columns added there.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void fullPath_data();
  void fullPath();
  void commandLine_data();
  void commandLine();
  void fileArgument();
  void openFileLikeTheDialog_data();
  void openFileLikeTheDialog();
};

void CommandLineTest::initTestCase() { KeepSizeHintWarningsOut(); }

// CWD stands for the test's temporary folder, whose name is known only at run time; fullPath puts
// it in. The absolute row has no CWD and must come out the same whatever the current folder is.
void CommandLineTest::fullPath_data() {
  QTest::addColumn<QString>("given");
  QTest::addColumn<QString>("full");
  QTest::newRow("plain name") << "m.txt"
                              << "CWD/m.txt";
  QTest::newRow("dot and dot-dot") << "./a/../m.txt"
                                   << "CWD/m.txt";
  QTest::newRow("absolute") << "/tmp/x/../m.txt"
                            << "/tmp/m.txt";
  QTest::newRow("dash is a name") << "-"
                                  << "CWD/-";
}

void CommandLineTest::fullPath() {
  QFETCH(QString, given);
  QFETCH(QString, full);
  // Needed before FullPathOf is called, because the relative names are expected to resolve inside
  // this folder.
  detcalc::testing::TempCwd cwd;
  full.replace("CWD", QString::fromStdString(cwd.dir().string()));
  QCOMPARE(QString::fromStdString(detcalc::FullPathOf(given.toStdString())), full);
}

void CommandLineTest::commandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");
  QTest::newRow("--version") << QStringList{"--version"} << 0
                             << "detcalc " DETCALC_VERSION_STRING "\nCopyright (C)"
                             << "";
  QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: detcalc [FILE]\n"
                          << "";
  QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: detcalc [FILE]\n"
                      << "";
  // An option is honoured even when a file name comes before it.
  QTest::newRow("after a file") << QStringList{"m.txt", "--version"} << 0 << "detcalc " DETCALC_VERSION_STRING
                                << "";
  QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                  << "detcalc: unknown option --bogus\nUsage: detcalc [FILE]\n";
  // Options that Qt would normally take for itself are refused like any other unknown one, and the
  // message names the first offender.
  QTest::newRow("Qt's own option") << QStringList{"-platform", "offscreen"} << 2 << ""
                                   << "detcalc: unknown option -platform\n";
  QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << 2 << ""
                             << "detcalc: only one FILE can be opened\n";
  // After -- the word --help is a file name, so with x there are two files and the status is 2,
  // not the 0 of a help request.
  QTest::newRow("help after --") << QStringList{"--", "--help", "x"} << 2 << ""
                                 << "detcalc: only one FILE can be opened\n";
}

// Answered without a display: nothing of the window is started.
void CommandLineTest::commandLine() {
  QFETCH(QStringList, args);
  QFETCH(int, status);
  QFETCH(QString, out);
  QFETCH(QString, err);
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With no display to reach and the xcb platform forced, a program that started its GUI first
  // would abort instead of giving the expected status.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  process.setProcessEnvironment(env);
  process.start(DETCALC_WINDOW_PROGRAM, args);
  QVERIFY(process.waitForFinished(30000));
  // Comes before the exit code, which means nothing after a crash.
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), status);
  const QString stdOut = QString::fromUtf8(process.readAllStandardOutput());
  const QString stdErr = QString::fromUtf8(process.readAllStandardError());
  // Every string starts with the empty string, so startsWith alone would let unexpected output
  // pass in rows that expect none.
  QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
  QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
}

// The real program given a file runs Open on it at start: output.txt is
// created in its current folder and the file stays shared-locked.
void CommandLineTest::fileArgument() {
  detcalc::testing::TempCwd cwd;
  cwd.write("m.txt", "1 2\n3 4\n");
  // The old text keeps the wait for an empty output.txt from succeeding before the program has
  // acted.
  cwd.write("output.txt", "stale\n");
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(cwd.dir().string()));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.start(DETCALC_WINDOW_PROGRAM, {"m.txt"});
  QVERIFY(process.waitForStarted(10000));
  // Polled, because a started process may not have reached the file yet.
  QTRY_COMPARE_WITH_TIMEOUT(detcalc::testing::ReadAll(cwd.path("output.txt")), std::string(), 20000);
  // The program must stay open after loading the file, not empty output.txt and quit.
  QCOMPARE(process.state(), QProcess::Running);
  process.terminate();
  QVERIFY(process.waitForFinished(10000));
}

void CommandLineTest::openFileLikeTheDialog_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("error");
  QTest::addColumn<int>("order");
  QTest::newRow("matrix") << "m.txt"
                          << "" << 2;
  QTest::newRow("missing") << "missing.txt"
                           << "File not found." << 0;
  QTest::newRow("folder on the path missing") << "no/m.txt"
                                              << "Invalid filename." << 0;
  // Order 1, not 0: the single number in output.txt has already been read as a matrix when the
  // error is reported.
  QTest::newRow("output.txt itself") << "output.txt"
                                     << "I/O error 32.\nThe trouble is with output.txt in {dir}: "
                                        "it is the matrix file itself."
                                     << 1;
}

// What the command line's FILE runs: Open with the dialog's answer given, its
// errors in an error box, output.txt in the current folder.
void CommandLineTest::openFileLikeTheDialog() {
  QFETCH(QString, file);
  QFETCH(QString, error);
  QFETCH(int, order);
  Fixture f;
  f.write("m.txt", "1 2\n3 4\n");
  // Serves two rows: old text that opening m.txt must clear, and a matrix of order 1 when
  // output.txt itself is opened.
  f.write("output.txt", "7\n");
  f.form->OpenFile(detcalc::FullPathOf(file.toStdString()));
  QCOMPARE(f.dialogRuns, 0);
  QCOMPARE(f.state.Order, order);
  if (error.isEmpty()) {
    QVERIFY(f.catcher.boxes.empty());
    // Opening alone empties output.txt; the result arrives only with Execute, here 1 * 4 - 2 * 3 =
    // -2.
    QCOMPARE(detcalc::testing::ReadAll(f.cwd.path("output.txt")), std::string());
    f.execute();
    QCOMPARE(f.form->Label1->text(), QString("-2"));
    QCOMPARE(detcalc::testing::ReadAll(f.cwd.path("output.txt")), std::string("-2\n"));
  } else {
    QCOMPARE(int(f.catcher.boxes.size()), 1);
    QCOMPARE(f.catcher.boxes[0].text, QString(error).replace("{dir}", f.cwd.dir().c_str()));
    QCOMPARE(f.catcher.boxes[0].icon, QMessageBox::Critical);
  }
  // Holds for failed opens too: no wait cursor may be left behind on an error path.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  // The dialog then offers the same name, as after a choice in it.
  f.dialog->answer = nullptr;
  QString offered;
  // Notes the preselected name, then cancels, so that no second Open runs. The names that failed
  // to open must be offered as well.
  f.catcher.onFileDialog = [&offered](QFileDialog* dialog) {
    const QStringList selected = dialog->selectedFiles();
    offered = selected.isEmpty() ? QString() : selected.first();
    dialog->reject();
  };
  f.form->Button2->click();
  QCOMPARE(offered, QString::fromStdString(f.cwd.path(file.toStdString())));
}

int main(int argc, char** argv) { return RunWindowTests<CommandLineTest>(argc, argv); }

#include "CommandLineTest.moc"
