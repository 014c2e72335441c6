// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the window and the open-file dialog go on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace detcalc {

// Top-left corner of a dialog whose outer size (frame included) is
// `dialogFrame` on a monitor whose usable area is `monitorArea`: centred
// horizontally, a third of the spare height above it.
QPoint OpenDialogPosition(const QRect& monitorArea, const QSize& dialogFrame);

// Top-left corner of the main window's frame: `designed` when the window of
// outer size `outer` fits the usable area there, else moved just enough to
// fit (to the area's top-left corner when it is larger than the area).
QPoint FormStartPosition(const QRect& availableArea, const QSize& outer, const QPoint& designed);

}  // namespace detcalc
