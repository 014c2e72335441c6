// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Determinant of a square integer matrix in 32-bit two's-complement arithmetic.
//
// The value is defined by the cofactor expansion along the first column with
// every product and sum wrapping modulo 2^32. Since those are ring operations,
// that value is the exact integer determinant reduced into [-2^31, 2^31 - 1];
// any method that computes exactly that residue gives the same answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Tmatr.h"

namespace detcalc {

// Determinant of the top-left n x n block of m. An order below 1 gives 0.
// Never changes m. Picks the fastest method for the order.
int32_t Det(const Tmatr& m, int32_t n);

// The same value, computed in m's own block where m is exactly n x n: m's
// values are lost (it still holds n rows of n values), and no copy is made.
int32_t DetInPlace(Tmatr& m, int32_t n);

// Bytes that Det allocates, at most, for a matrix of order n (beyond the
// caller's matrix, which it only reads).
size_t DetMemoryBytes(int32_t n);
// The same for DetInPlace.
size_t DetInPlaceMemoryBytes(int32_t n);

// The cofactor expansion along column 0, recursive on the order: the method
// that defines the result. Cost grows as n!, so only small orders use it.
int32_t DetByExpansion(const Tmatr& m, int32_t n);

}  // namespace detcalc
