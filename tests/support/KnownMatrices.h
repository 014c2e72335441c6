// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Matrices of the shapes that matter to a determinant, several with their
// determinant known by construction: shared by the engine's tests and the
// exact determinant's benchmark.
#pragma once

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/Tmatr.h"

namespace detcalc::testing {

using Rng = std::mt19937_64;

inline Tmatr Random(int32_t n, Rng& rng, int64_t lo, int64_t hi) {
  std::uniform_int_distribution<int64_t> value(lo, hi);
  Tmatr m = Tmatr::Zero(n, n);
  for (auto& row : m)
    for (auto& v : row) v = static_cast<int32_t>(value(rng));
  return m;
}

// Row operations on the identity, each kept only while every entry stays
// within `limit`: determinant 1, entries grown towards the limit.
inline Tmatr Unimodular(int32_t n, Rng& rng, int64_t limit) {
  std::vector<std::vector<int64_t>> w(n, std::vector<int64_t>(n, 0));
  for (int32_t i = 0; i < n; ++i) w[i][i] = 1;
  std::uniform_int_distribution<int32_t> pick(0, n - 1), factor(-3, 3);
  for (int64_t failures = 0; n > 1 && failures < 20 * int64_t{n} * n;) {
    const int32_t i = pick(rng), j = pick(rng), c = factor(rng);
    if (i == j || c == 0) continue;
    bool fits = true;
    for (int32_t k = 0; k < n && fits; ++k) fits = std::llabs(w[i][k] + c * w[j][k]) <= limit;
    if (!fits) {
      ++failures;
      continue;
    }
    for (int32_t k = 0; k < n; ++k) w[i][k] += c * w[j][k];
  }
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < n; ++k) m[i][k] = static_cast<int32_t>(w[i][k]);
  return m;
}

// L U with small random off-diagonal entries and `pivot` on U's diagonal:
// determinant pivot^n.
inline Tmatr PowerDeterminant(int32_t n, Rng& rng, int32_t pivot) {
  std::uniform_int_distribution<int32_t> small(-2, 2);
  std::vector<std::vector<int64_t>> l(n, std::vector<int64_t>(n, 0)), u = l;
  for (int32_t i = 0; i < n; ++i) {
    l[i][i] = 1;
    u[i][i] = pivot;
    for (int32_t j = 0; j < i; ++j) l[i][j] = small(rng);
    for (int32_t j = i + 1; j < n; ++j) u[i][j] = small(rng);
  }
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      int64_t s = 0;
      for (int32_t k = 0; k < n; ++k) s += l[i][k] * u[k][j];
      m[i][j] = static_cast<int32_t>(s);
    }
  return m;
}

// Full-range entries on and above the diagonal: the determinant is the
// product of the diagonal.
inline Tmatr UpperTriangular(int32_t n, Rng& rng) {
  Tmatr m = Random(n, rng, INT32_MIN, INT32_MAX);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) m[i][j] = 0;
  return m;
}

// The rows in a random order. Rows are places in one block, so their values
// are swapped.
inline Tmatr ShuffleRows(Tmatr m, Rng& rng) {
  for (int32_t i = static_cast<int32_t>(m.size()) - 1; i > 0; --i) {
    const int32_t k = std::uniform_int_distribution<int32_t>(0, i)(rng);
    if (k != i) std::swap_ranges(m[i].begin(), m[i].end(), m[k].begin());
  }
  return m;
}

// P L U: U unit upper triangular with entries -100..100 above the
// diagonal (2 on its first `twos` diagonal places), L adding +-1 times
// three earlier rows of U to each row, P a shuffle of the rows. An ordinary
// matrix whose determinant, +-2^twos, is tiny next to its entries.
inline Tmatr SmallDeterminant(int32_t n, Rng& rng, int32_t twos) {
  std::uniform_int_distribution<int32_t> entry(-100, 100), sign(0, 1);
  std::vector<std::vector<int32_t>> u(n, std::vector<int32_t>(n, 0));
  for (int32_t i = 0; i < n; ++i) {
    u[i][i] = i < twos ? 2 : 1;
    for (int32_t j = i + 1; j < n; ++j) u[i][j] = entry(rng);
  }
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i) {
    std::copy(u[i].begin(), u[i].end(), m[i].begin());
    for (int32_t added = 0; added < std::min(i, 3); ++added) {
      const int32_t k = std::uniform_int_distribution<int32_t>(0, i - 1)(rng);
      const int32_t s = sign(rng) ? 1 : -1;
      for (int32_t j = 0; j < n; ++j) m[i][j] += s * u[k][j];
    }
  }
  return ShuffleRows(std::move(m), rng);
}

}  // namespace detcalc::testing
