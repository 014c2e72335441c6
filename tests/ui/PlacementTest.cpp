// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the window and the open-file dialog go on the screen
// (ui/Placement.cpp).
#include "tests/ui/WindowFixture.h"
#include "ui/Placement.h"

using namespace detcalc::testing;

// Checks the placement arithmetic on plain rectangles, without showing a window, so the results
// don't depend on the real screen.
class PlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void formStartPosition_data();
  void formStartPosition();
  void dialogPosition();
};

void PlacementTest::formStartPosition_data() {
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QPoint>("start");
  QTest::newRow("fits") << QRect(0, 0, 1280, 1024) << QPoint(231, 169);
  // Exactly enough room: 231 + 594 = 825 and 169 + 317 = 486.
  QTest::newRow("just fits") << QRect(0, 0, 825, 486) << QPoint(231, 169);
  // 1280 x 1024 at scale 2 is 640 x 512 device-independent pixels.
  QTest::newRow("scale 2") << QRect(0, 0, 640, 512) << QPoint(46, 169);
  // Only y moves, to 400 - 317 = 83.
  QTest::newRow("too low") << QRect(0, 0, 1024, 400) << QPoint(231, 83);
  QTest::newRow("panel on the left") << QRect(300, 0, 1000, 1000) << QPoint(300, 169);
  // When neither side fits, the area's top left corner wins, keeping the window's own top left
  // visible.
  QTest::newRow("smaller than the window") << QRect(10, 20, 500, 300) << QPoint(10, 20);
  // x rises to the area's left edge, while y drops back to 480 - 317 = 163.
  QTest::newRow("second monitor") << QRect(1920, 0, 640, 480) << QPoint(1920, 163);
}

void PlacementTest::formStartPosition() {
  QFETCH(QRect, area);
  QFETCH(QPoint, start);
  QCOMPARE(detcalc::FormStartPosition(area, QSize(594, 317), QPoint(231, 169)), start);
}

void PlacementTest::dialogPosition() {
  // Centred across, a third of the spare height down: (1280 - 600) / 2 = 340, (1024 - 400) / 3 =
  // 208.
  QCOMPARE(detcalc::OpenDialogPosition(QRect(0, 0, 1280, 1024), QSize(600, 400)), QPoint(340, 208));
  QCOMPARE(detcalc::OpenDialogPosition(QRect(1920, 30, 1600, 1170), QSize(800, 570)), QPoint(2320, 230));
}

int main(int argc, char** argv) { return RunWindowTests<PlacementTest>(argc, argv); }

#include "PlacementTest.moc"
