// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/MayWrap.h"

namespace detcalc {
namespace {

using Wide = unsigned __int128;

// |det| < 2^31 holds when the product of the squared norms is below 2^62.
constexpr Wide kSquaredLimit = Wide{1} << 62;

// The squared Euclidean norm of a line of n values, saturated at
// kSquaredLimit. Each square is at most 2^62, and the sum stops growing once
// it reaches the limit, so it never exceeds 2^63.
Wide SquaredNorm(const Tmatr& m, int32_t n, int32_t line, bool column) {
  Wide sum = 0;
  for (int32_t k = 0; k < n && sum < kSquaredLimit; ++k) {
    const int64_t v = column ? m[k][line] : m[line][k];
    sum += static_cast<Wide>(v * v);
  }
  return sum < kSquaredLimit ? sum : kSquaredLimit;
}

// Whether the product of the n squared line norms is below 2^62, i.e. the
// Hadamard bound over rows (or columns) is below 2^31. A zero line makes the
// determinant 0 whatever the other lines hold.
bool HadamardBelow2To31(const Tmatr& m, int32_t n, bool columns) {
  bool saturated = false;
  Wide product = 1;
  for (int32_t line = 0; line < n; ++line) {
    const Wide squared = SquaredNorm(m, n, line, columns);
    if (squared == 0) return true;
    if (saturated) continue;  // keep looking for a zero line
    // Both factors are below 2^62, so the product fits in 124 bits; every
    // nonzero factor is at least 1, so the running product never shrinks.
    product = squared >= kSquaredLimit ? kSquaredLimit : product * squared;
    if (product >= kSquaredLimit) saturated = true;
  }
  return !saturated;
}

}  // namespace

bool MayWrap(const Tmatr& m, int32_t n) {
  if (n < 1) return false;
  return !HadamardBelow2To31(m, n, false) && !HadamardBelow2To31(m, n, true);
}

}  // namespace detcalc
