// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Hadamard's bound: |det(A)| is at most the product of the Euclidean norms
// of A's rows, and of its columns. The squared norms are exact integers;
// two forms read them: the bound in whole bits, for the exact method, and
// the quick check below 2^31 behind MayWrap, which loads no big integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace detcalc::hadamard {

using Wide = unsigned __int128;

// The squared Euclidean norm of `count` integers, exact: the core every
// form of the bound reads.
Wide SquaredNorm(const int32_t* v, size_t count);

// The squared Euclidean norms of the rows (or columns) of the rows x cols
// integers at a, rows lda apart, exact.
std::vector<Wide> SquaredNorms(const int32_t* a, size_t lda, size_t rows, size_t cols, bool columns);

// An upper bound, in whole bits, of the sum of the halves of the given
// log2 of squared norms (each taken in doubles).
int64_t BitsOfProduct(const std::vector<double>& log2Squared);

// An upper bound, in whole bits, of the sum of log2 of the square roots of
// the given exact squared norms.
int64_t Log2NormProduct(const std::vector<Wide>& squared);

// Whether the product of the square roots of the given squared norms is
// below 2^31, i.e. the product of the squared norms below 2^62. A zero norm
// makes it 0.
bool ProductBelow2To31(const std::vector<Wide>& squared);

// Squared norms clamped below at 1, so that dropping any one of them from
// the product can only lower it.
std::vector<Wide> AtLeastOne(std::vector<Wide> v);

}  // namespace detcalc::hadamard
