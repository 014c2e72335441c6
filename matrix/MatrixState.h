// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The state that the Open and Execute commands share for the whole run.
#pragma once

#include <cstdint>

#include "engine/Det.h"
#include "platform/SystemMemory.h"
#include "matrix/TextFile.h"

namespace detcalc {

// Invariant: Matrix always holds Order rows of Order values, whatever failed.
struct MatrixState {
  TextFile InputFile;
  TextFile OutputFile;
  int32_t Order = 0;
  Tmatr Matrix;
  int32_t LastResult = 0;
  // Whether Matrix still holds the values Execute read once the determinant
  // is computed, for whoever looks at them afterwards (the window's tooltip,
  // the exact value). Without, Det works in Matrix itself and no second copy
  // of the matrix is made; Execute reads every value afresh each time anyway.
  bool KeepValues = true;
  // Whether the last Open that was given a file failed after opening it for
  // reading. The input is closed again then, and Execute fails with code 103
  // before reading anything, leaving the label as it is.
  bool OpenFailed = false;
};

// Sets Order and Matrix to order n together: the overlapping top-left block
// keeps its values, new elements are 0. Raises EOutOfMemory, leaving both
// unchanged, when the matrix and everything Execute allocates for it do not
// fit in `available` bytes (by default AvailableMemory(), SystemMemory.h).
void ResizeMatrix(MatrixState& state, int64_t n);
void ResizeMatrix(MatrixState& state, int64_t n, uint64_t available);

// Bytes that a matrix of order n takes, with every copy and buffer that
// Execute makes for it (fewer when Det works in the matrix itself).
uint64_t ExecuteMemoryBytes(int64_t n, bool keepValues = true);

}  // namespace detcalc
