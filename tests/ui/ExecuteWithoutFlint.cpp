// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's Execute asks only whether the value may have wrapped, which
// needs no big integers: a result that cannot have wrapped leaves FLINT
// unloaded; one that may have wrapped loads it for its exact value. Exit
// status 0 when both hold. A process of its own, so that nothing else has
// loaded FLINT before.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "matrix/MatrixState.h"
#include "tests/support/FlintLoaded.h"
#include "ui/Unit1.h"

namespace {

// Opens and executes `text`; the label's text once the exact value, if
// any, has been worked out.
std::string OpenAndExecute(detcalc::TForm1& form, const std::string& text) {
  { std::ofstream("m.txt") << text; }
  form.OpenFile("m.txt");
  form.Button3->click();
  QElapsedTimer waited;
  waited.start();
  while (form.Label1->accessibleDescription().endsWith(QStringLiteral("being computed...")) &&
         waited.elapsed() < 30000)
    QTest::qWait(10);
  QTest::qWait(50);
  return form.Label1->text().toStdString();
}

}  // namespace

using detcalc::testing::FlintLoaded;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid() || ::chdir(folder.path().toLocal8Bit().constData()) != 0) return 2;
  detcalc::MatrixState state;
  detcalc::TForm1 form(state);
  const std::string small = OpenAndExecute(form, "2 0 1\n1 3 2\n1 1 2\n");
  const bool before = FlintLoaded();
  const std::string wraps = OpenAndExecute(form, "65536 0\n0 65536\n");
  const bool after = FlintLoaded();
  std::printf("Execute gave %s, FLINT loaded after it: %s; a wrapping result gave %s, FLINT loaded: %s\n",
              small.c_str(), before ? "yes" : "no", wraps.c_str(), after ? "yes" : "no");
  return small == "6" && wraps == "0" && !before && after ? 0 : 1;
}
