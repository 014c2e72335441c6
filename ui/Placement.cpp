// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/Placement.h"

#include <algorithm>

namespace detcalc {

// Works out top-left corners in integer arithmetic, adding the area's own origin so that the
// result lies on that monitor.
QPoint OpenDialogPosition(const QRect& monitorArea, const QSize& dialogFrame) {
  return {monitorArea.x() + (monitorArea.width() - dialogFrame.width()) / 2,
          monitorArea.y() + (monitorArea.height() - dialogFrame.height()) / 3};
}

QPoint FormStartPosition(const QRect& availableArea, const QSize& outer, const QPoint& designed) {
  auto fit = [](int at, int size, int areaStart, int areaSize) {
    const int last = areaStart + areaSize - size;  // the last start that still fits
    // The lower bound is applied last, so it wins for an oversized window: 231 with size 594
    // becomes 206 in 0..800, but 0 in 0..500.
    return std::max(areaStart, std::min(at, last));
  };
  return {fit(designed.x(), outer.width(), availableArea.x(), availableArea.width()),
          fit(designed.y(), outer.height(), availableArea.y(), availableArea.height())};
}

}  // namespace detcalc
