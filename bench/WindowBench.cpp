// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Open and Execute through the window, offscreen, with the file dialog
// answered by a hook: the time of each command and where Open's time goes.
// Prints KEY=SECONDS lines for bench/run.sh.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "matrix/MatrixState.h"
#include "matrix/TextLoad.h"
#include "ui/Unit1.h"

namespace {

template <class F>
double Seconds(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::string path = detcalc::FullPath(argv[1]);
  int qargc = 1;
  QApplication app(qargc, argv);

  // The parts of Open, measured on their own first.
  std::string text;
  const double loadFile = Seconds([&] { detcalc::LoadFile(path, &text); });
  const double memoText = Seconds([&] { (void)detcalc::MemoTextFromFile(text); });
  text = std::string();

  detcalc::MatrixState state;
  detcalc::TForm1 form(&state);
  form.setOpenDialogHook([&] { return std::optional<QString>(QString::fromStdString(path)); });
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
  std::printf("WIN_LOADFILE_S=%.6f\nWIN_MEMOTEXT_S=%.6f\nWIN_OPEN_S=%.6f\nWIN_EXEC_S=%.6f\nWIN_RESULT=%s\n",
              loadFile, memoText, open, execute, form.Label1->text().toStdString().c_str());
  return 0;
}
