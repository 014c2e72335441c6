// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The application's identity on the desktop.
#pragma once

namespace detcalc {

// The reverse-DNS id that names the desktop entry, the icon and the
// metainfo. Its one source is DETCALC_APP_ID in the top CMakeLists.txt,
// which also names the packaging files.
inline constexpr char kAppId[] = DETCALC_APP_ID;

}  // namespace detcalc
