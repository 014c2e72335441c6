// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Helper of scripts/screenshot.sh, which drives the real program under Xvfb:
//   detcalc-screengrab WINDOW-ID OUT.png
//     saves the contents of one X window (by id) as a PNG;
//   detcalc-screengrab --same A.png B.png X Y W H
//     exits 0 when the two images have the same pixels in that rectangle,
//     1 (saying how many differ) when they do not.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

int Same(char** argv) {
  const QImage a(QString::fromLocal8Bit(argv[2]));
  const QImage b(QString::fromLocal8Bit(argv[3]));
  const QRect area(atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), atoi(argv[7]));
  if (a.isNull() || b.isNull() || !a.rect().contains(area) || !b.rect().contains(area)) {
    std::fprintf(stderr, "cannot compare %s and %s in that area\n", argv[2], argv[3]);
    return 2;
  }
  long differ = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
  if (differ == 0) return 0;
  std::fprintf(stderr, "%ld of %lld pixels differ\n", differ,
               static_cast<long long>(area.width()) * area.height());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && QByteArray(argv[1]) == "--same") return Same(argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WINDOW-ID OUT.png | --same A.png B.png X Y W H\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  bool ok = false;
  const WId window = QString::fromLatin1(argv[1]).toULongLong(&ok, 0);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!ok || screen == nullptr) {
    std::fprintf(stderr, "bad window id or no screen\n");
    return 2;
  }
  const QPixmap shot = screen->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
