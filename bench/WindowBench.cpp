// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Open and Execute through the window, offscreen, with the file dialog
// answered by a stand-in.
//
//   detcalc_bench_window FILE
//     One fresh window: Open (the first thing the process does, so its
//     memory is as fresh as a user's), Execute, one key press in memo1, then
//     the parts of Open on their own. Prints KEY=SECONDS lines for
//     bench/run.sh.
//   detcalc_bench_window --table FILE
//     Side by side, each in fresh processes, best of three: the window's Open
//     and Execute and the whole detcalc-cli process (from the same folder as
//     this program) on FILE and on the same bytes as one line (an order-1
//     matrix), with the ratio window / CLI.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "matrix/MatrixState.h"
#include "matrix/TextLoad.h"
#include "tests/support/MemoTextFromFile.h"
#include "ui/Unit1.h"

namespace {

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int MeasureWindow(QApplication& app, const std::string& path) {
  detcalc::MatrixState state;
  // Answers the dialog with `path`.
  struct Chosen final : detcalc::FileChooser {
    QString name;
    bool Execute(QWidget*) override { return true; }
    QString FileName() const override { return name; }
    void SetFileName(const QString& chosen) override { name = chosen; }
  };
  auto chosen = std::make_unique<Chosen>();
  chosen->name = QString::fromStdString(path);
  detcalc::TForm1 form(state, std::move(chosen));
  form.show();
  app.processEvents();
  const double open = Seconds([&] {
    form.Button2Click(form.Button2);
    app.processEvents();
  });
  const double execute = Seconds([&] {
    form.Button3Click(form.Button3);
    app.processEvents();
  });
  // One key typed at the start of the text: what a user waits for per key.
  form.memo1->setFocus();
  const double key = Seconds([&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(form.memo1, &press);
    QApplication::sendEvent(form.memo1, &release);
    app.processEvents();
  });

  // The parts of Open on their own, after the window (memory no longer fresh).
  struct KeepingSink final : detcalc::LoadSink {
    std::string bytes;
    void Size(uint64_t size) override { bytes.reserve(static_cast<size_t>(size)); }
    void Chunk(const char* data, size_t size) override { bytes.append(data, size); }
  } sink;
  const double loadFile = Seconds([&] { detcalc::LoadFile(path, &sink); });
  const std::string& text = sink.bytes;
  const double memoText = Seconds([&] { (void)detcalc::testing::MemoTextFromFile(text); });
  std::printf(
      "WIN_OPEN_S=%.6f\nWIN_EXEC_S=%.6f\nWIN_KEY_S=%.6f\nWIN_LOADFILE_S=%.6f\nWIN_MEMOTEXT_S=%.6f\n"
      "WIN_RESULT=%s\n",
      open, execute, key, loadFile, memoText, form.Label1->text().toStdString().c_str());
  return 0;
}

// KEY=VALUE lines of one run of this program on `file`, in a fresh process.
std::map<QString, QString> RunWindow(const QString& self, const QString& file, const QString& cwd) {
  QProcess p;
  p.setWorkingDirectory(cwd);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(self, {file});
  p.waitForFinished(-1);
  std::map<QString, QString> values;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) values[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
  }
  return values;
}

// Wall time of the whole detcalc-cli process on `file`.
double RunCli(const QString& cli, const QString& file, const QString& cwd, QString& result) {
  QProcess p;
  p.setWorkingDirectory(cwd);
  QElapsedTimer timer;
  timer.start();
  p.start(cli, {file});
  p.waitForFinished(-1);
  const double s = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  result = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return s;
}

int Table(const QString& file) {
  const QString self = QCoreApplication::applicationFilePath();
  const QString cli = QDir(QCoreApplication::applicationDirPath()).filePath("detcalc-cli");
  QTemporaryDir work;
  // The same bytes as one line: every line break becomes a blank.
  const QString oneLine = work.filePath("one-line.txt");
  {
    QFile in(file);
    QFile out(oneLine);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
      std::fprintf(stderr, "cannot read %s or write %s\n", qPrintable(file), qPrintable(oneLine));
      return 1;
    }
    QByteArray bytes = in.readAll();
    bytes.replace('\r', ' ').replace('\n', ' ');
    out.write(bytes);
  }

  std::printf(
      "Window (offscreen, fresh process each) against the whole detcalc-cli process, best of 3,\n"
      "measured side by side in this run:\n\n");
  std::printf("%-22s %10s %10s %10s %10s %9s %10s  %s\n", "file", "Open", "Execute", "Open+Exec", "CLI proc",
              "win/CLI", "key press", "results (window, CLI)");
  for (const auto& [name, path] :
       {std::pair<const char*, QString>{"as generated", file}, {"one line", oneLine}}) {
    double open = 1e9, exec = 1e9, key = 1e9, cliBest = 1e9;
    QString winResult, cliResult;
    for (int i = 0; i < 3; ++i) {
      auto v = RunWindow(self, path, work.path());
      if (v["WIN_OPEN_S"].toDouble() + v["WIN_EXEC_S"].toDouble() < open + exec) {
        open = v["WIN_OPEN_S"].toDouble();
        exec = v["WIN_EXEC_S"].toDouble();
      }
      key = std::min(key, v["WIN_KEY_S"].toDouble());
      winResult = v["WIN_RESULT"];
      cliBest = std::min(cliBest, RunCli(cli, path, work.path(), cliResult));
    }
    std::printf("%-22s %9.3fs %9.3fs %9.3fs %9.3fs %8.2fx %9.4fs  %s, %s\n", name, open, exec, open + exec,
                cliBest, (open + exec) / cliBest, key, qPrintable(winResult), qPrintable(cliResult));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool table = argc == 3 && std::string(argv[1]) == "--table";
  if (argc != 2 && !table) {
    std::fprintf(stderr, "usage: %s [--table] FILE\n", argv[0]);
    return 2;
  }
  if (table) {
    QCoreApplication app(argc, argv);
    return Table(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
  }
  const std::string path = detcalc::FullPath(argv[1]);
  int qargc = 1;
  QApplication app(qargc, argv);
  return MeasureWindow(app, path);
}
