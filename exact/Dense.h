// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Plain floating-point products for the orthogonalisation bound
// (OrthogonalBound.cpp): no residues involved, but the same packed
// micro-kernels as the elimination modulo a prime (ModularImpl.inc),
// compiled per instruction set.
#pragma once

#include <cstddef>

#include "exact/ExactTypes.h"
#include "platform/InstructionSet.h"

namespace detcalc::dense {

// C (m x ncols, rows ldc apart) -= A (m x k) B (k x ncols), ncols a multiple
// of 32 and every row of B readable that far. With `upper`, only C's upper
// triangle is wanted (its origin on the diagonal): rows further below the
// diagonal than one column strip are skipped, and the few below it within
// a strip hold garbage. `poll` is asked once per strip of columns and
// 64 of the inner depth k.
void MulSub(double* c, size_t ldc, const double* a, size_t lda, const double* b, size_t ldb, size_t m,
            size_t ncols, size_t k, bool upper, InstructionSet set, const modular::Poll& poll = {});

// dst[0, len) -= l * src[0, len).
void AxpyRow(double* dst, const double* src, double l, size_t len, InstructionSet set);

}  // namespace detcalc::dense
