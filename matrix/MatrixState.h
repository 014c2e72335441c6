// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The state that the Open and Execute commands share for the whole run.
#pragma once

#include <cstdint>

#include "engine/Det.h"
#include "matrix/TextFile.h"

namespace detcalc {

// Invariant: Matrix always holds Order rows of Order values, whatever failed.
struct MatrixState {
  TextFile InputFile;
  TextFile OutputFile;
  int32_t Order = 0;
  Tmatr Matrix;
  int32_t LastResult = 0;
};

// Sets Order and Matrix to order n together: the overlapping top-left block
// keeps its values, new elements are 0. Raises EOutOfMemory, leaving both
// unchanged, when n x n values cannot be held.
void ResizeMatrix(MatrixState& state, int64_t n);

// Largest number of matrix bytes ResizeMatrix will allocate (a quarter of
// the physical memory).
uint64_t MatrixMemoryLimit();

}  // namespace detcalc
