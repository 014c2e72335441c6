// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "ui/AppId.h"

namespace detcalc {

QImage DrawnApplicationIcon(int size) {
  // The shapes of packaging/io.github.detcalc.Detcalc.svg, on its 128 x 128
  // grid: a rounded tile, the two bars of |A|, a 3 x 3 grid of entries with
  // its main diagonal in a warm colour.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 128.0, size / 128.0);
  QLinearGradient tile(0, 8, 0, 120);
  tile.setColorAt(0, QColor(0x3b, 0x6f, 0xd1));
  tile.setColorAt(1, QColor(0x1f, 0x3f, 0x8a));
  p.setPen(QPen(QColor(0x15, 0x30, 0x6b), 2));
  p.setBrush(tile);
  p.drawRoundedRect(QRectF(8, 8, 112, 112), 20, 20);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(24, 26, 8, 76), 3, 3);
  p.drawRoundedRect(QRectF(96, 26, 8, 76), 3, 3);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      p.setBrush(row == col ? QColor(0xff, 0xc9, 0x40) : QColor(0xc9, 0xd8, 0xf5));
      p.drawRoundedRect(QRectF(40 + 18 * col, 32 + 26 * row, 12, 12), 3, 3);
    }
  }
  return image;
}

QIcon ApplicationIcon() {
  const QString id = QString::fromLatin1(kAppId);
  QIcon themed = QIcon::fromTheme(id);
  // A theme entry that this Qt cannot render (an SVG without the SVG plugin)
  // gives an icon without pixels.
  if (!themed.isNull() && !themed.pixmap(32, 32).isNull()) return themed;
  QIcon drawn;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    drawn.addPixmap(QPixmap::fromImage(DrawnApplicationIcon(size)));
  return drawn;
}

}  // namespace detcalc
