// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The two commands: Open (choose a file, show it, prepare to read) and
// Execute (read the values, compute and show the determinant).
#pragma once

#include <string>

#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
#include "matrix/OutputFile.h"

namespace detcalc {

// Each raises EInOutError, ELoadError or EOutOfMemory on failure; the work done
// before the failure stays done.
void OpenCommand(MatrixState& state, MatrixView& view);
void ExecuteCommand(MatrixState& state, MatrixView& view);

// Plain signed decimal: "0", "-2", "-2147483648".
std::string DecimalText(int32_t value);

}  // namespace detcalc
