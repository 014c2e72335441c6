// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The file each Open creates for the result.
#pragma once

namespace detcalc {

// The fixed name of the output file, relative to the current directory.
inline constexpr const char* kOutputFileName = "output.txt";

}  // namespace detcalc
