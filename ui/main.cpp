// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop program: the window Form1 until it closes.
#include <QApplication>

#include "ui/Unit1.h"

int main(int argc, char** argv) {
  // The program takes no arguments, so Qt gets none to interpret either.
  char fallbackName[] = "detcalc";
  char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
  int qtArgc = 1;
  QApplication app(qtArgc, qtArgv);
  detcalc::SetUpDesktopIdentity();
  int rc = 0;
  {
    detcalc::TForm1 Form1;
    Form1.show();
    rc = QApplication::exec();
  }
  // The matrix goes with Unit1State() when the process ends; the two text
  // files are left for the system to close.
  return rc;
}
