// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application's title, and its identity on the desktop.
#pragma once

#include <QString>

namespace detcalc {

// The application title: the executable's file name without its folder, cut
// at the first ".", every character after the first in lower case. Error boxes
// carry it as their caption.
QString ApplicationTitleFor(const QString& executablePath);
QString ApplicationTitle();

// Ties the running program to its desktop entry: desktop file name, window
// class and icon. Call once, right after the QApplication is made.
void SetUpDesktopIdentity();

}  // namespace detcalc
