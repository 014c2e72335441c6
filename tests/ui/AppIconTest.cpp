// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application's icon (ui/AppIcon.cpp), drawn and on the window.
#include <QColor>
#include <QImage>

#include "tests/ui/WindowFixture.h"
#include "ui/AppIcon.h"

using namespace detcalc::testing;

class AppIconTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void desktopFace();
};

void AppIconTest::initTestCase() { KeepSizeHintWarningsOut(); }

void AppIconTest::desktopFace() {
  Fixture f;
  // The window carries the application icon: the tile and the warm diagonal
  // of the installed SVG.
  QVERIFY(!f.form->windowIcon().isNull());
  const QImage icon = f.form->windowIcon().pixmap(QSize(128, 128)).toImage();
  QVERIFY(!icon.isNull());
  const QImage drawn = detcalc::DrawnApplicationIcon(128);
  QCOMPARE(drawn.pixelColor(64, 64).rgb(), QColor(0xffc940).rgb());   // middle entry of the diagonal
  QCOMPARE(drawn.pixelColor(82, 64).rgb(), QColor(0xc9d8f5).rgb());   // an entry off it
  QCOMPARE(drawn.pixelColor(28, 64).rgb(), QColor(Qt::white).rgb());  // a bar
  QCOMPARE(drawn.pixelColor(1, 1).alpha(), 0);                        // outside the tile
  const QColor tile = drawn.pixelColor(64, 14);
  QVERIFY(tile.blue() > 150 && tile.red() < 100);
}

int main(int argc, char** argv) { return RunWindowTests<AppIconTest>(argc, argv); }

#include "AppIconTest.moc"
