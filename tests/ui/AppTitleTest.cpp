// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application's title (ui/AppTitle.cpp): the error boxes' caption.
#include "tests/ui/WindowFixture.h"
#include "ui/AppTitle.h"

using namespace detcalc::testing;

// Checks ApplicationTitleFor against a table of program paths: Qt Test pairs titleRule with
// titleRule_data by the suffix and runs it once per row, so a new case needs only a new row.
class AppTitleTest : public QObject {
  Q_OBJECT

 private slots:
  void titleRule_data();
  void titleRule();
};

void AppTitleTest::titleRule_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain") << "/usr/bin/detcalc"
                         << "detcalc";
  QTest::newRow("capital kept, rest lowered") << "/opt/DetCalc"
                                              << "Detcalc";
  QTest::newRow("cut at first dot") << "/opt/Project1.exe"
                                    << "Project1";
  // Only dots after the last slash count: a.b in the folder is passed over, MY.APP.BIN is cut to
  // MY, and lowering the rest gives My.
  QTest::newRow("dots in the folder") << "/home/a.b/MY.APP.BIN"
                                      << "My";
  QTest::newRow("no folder") << "TOOL"
                             << "Tool";
  // Nothing stands before the first dot here, so the expected title is empty.
  QTest::newRow("leading dot") << "/tmp/.hidden"
                               << "";
  QTest::newRow("one letter") << "/x/Q.run"
                              << "Q";
  QTest::newRow("non-ASCII") << "/x/ПРОГРАММА"
                             << "Программа";
}

void AppTitleTest::titleRule() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(detcalc::ApplicationTitleFor(path), title);
}

int main(int argc, char** argv) { return RunWindowTests<AppTitleTest>(argc, argv); }

#include "AppTitleTest.moc"
