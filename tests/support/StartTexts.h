// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the window's text box holds before the first command, as Unit1.ui
// sets it: the tests compare against it; no program code reads it.
#pragma once

namespace detcalc::testing {

inline constexpr const char* kMemoStartText = "Memo1\n";

}  // namespace detcalc::testing
