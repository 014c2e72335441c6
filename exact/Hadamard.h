// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Hadamard's bound: |det(A)| is at most the product of the Euclidean norms
// of A's rows, and of its columns. Exact integer arithmetic throughout.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Tmatr.h"
#include "exact/Source.h"

namespace detcalc::exact {

using Wide = unsigned __int128;

// An upper bound, in whole bits, of the sum of log2 of the square roots of
// the given exact squared norms (values below 2^128).
int64_t Log2NormProduct(const std::vector<Wide>& squared);

// Squared Euclidean norms of the columns (or rows) of s, exact.
std::vector<Wide> SquaredNorms(const Source& s, bool columns);

// Squared norms clamped below at 1, so that dropping any one of them from
// the product can only lower it.
std::vector<Wide> AtLeastOne(std::vector<Wide> v);

}  // namespace detcalc::exact
