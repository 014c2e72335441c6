// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application's icon, for its windows.
#pragma once

#include <QIcon>
#include <QImage>

namespace detcalc {

// The window icon: the icon theme's, else the application icon drawn from the
// same shapes as the installed SVG.
QIcon ApplicationIcon();
// The drawn icon alone, at a given size in pixels.
QImage DrawnApplicationIcon(int size);

}  // namespace detcalc
