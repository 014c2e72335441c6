// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop program: the window Form1 until it closes.
#include <QApplication>
#include <QTimer>
#include <iostream>

#include "matrix/MatrixState.h"
#include "matrix/OsFiles.h"
#include "ui/AppTitle.h"
#include "ui/CommandLine.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
  detcalc::IgnoreFileSizeSignal();
  // Answered before Qt starts, so they need no display.
  const detcalc::WindowArguments args = detcalc::ParseWindowArguments(argc, argv);
  switch (args.action) {
    case detcalc::WindowArguments::Action::Help:
      detcalc::PrintWindowHelp(std::cout);
      return std::cout.flush() ? 0 : 1;
    case detcalc::WindowArguments::Action::Version:
      detcalc::PrintWindowVersion(std::cout);
      return std::cout.flush() ? 0 : 1;
    case detcalc::WindowArguments::Action::BadUsage:
      std::cerr << "detcalc: " << args.problem << '\n';
      detcalc::PrintWindowUsage(std::cerr);
      return detcalc::kWindowUsageStatus;
    case detcalc::WindowArguments::Action::Run:
      break;
  }

  // Qt gets no arguments to interpret: the window has no use for its options.
  char fallbackName[] = "detcalc";
  char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  int qtArgc = 1;
  QApplication app(qtArgc, qtArgv);
  detcalc::SetUpDesktopIdentity();
  // The commands' state for the whole run; it outlives the window.
  detcalc::MatrixState state;
  int rc = 0;
  {
    detcalc::TForm1 Form1(state);
    Form1.show();
    // Once the window is up, so that an error box has it for its owner.
    if (!args.file.empty()) {
      const std::string path = detcalc::FullPathOf(args.file);
      QTimer::singleShot(0, &Form1, [&Form1, path] { Form1.OpenFile(path); });
    }
    rc = QApplication::exec();
  }
  // The state goes as main returns, closing any file still open.
  return rc;
}
