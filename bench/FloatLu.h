// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floating-point determinant: LU with partial pivoting (OpenBLAS's
// dgetrf), the product of U's diagonal, rounded to an integer and reduced
// modulo 2^32. The benchmarks and the float-LU process share it.
#pragma once

#include <lapacke.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace detcalc::bench {

// a: n x n, row-major, factorised in place. Nothing when the product is not
// finite (or dgetrf refuses the arguments); an order below 1 gives 0.
inline std::optional<int32_t> FloatLuDet(std::vector<double>& a, int n) {
  if (n < 1) return 0;
  const auto order = static_cast<size_t>(n);
  std::vector<lapack_int> piv(order);
  if (LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a.data(), n, piv.data()) < 0) return std::nullopt;
  double det = 1;
  for (size_t i = 0; i < order; ++i) {
    det *= a[i * order + i];
    if (piv[i] != static_cast<lapack_int>(i) + 1) det = -det;
  }
  if (!std::isfinite(det)) return std::nullopt;
  double r = std::fmod(std::nearbyint(det), 4294967296.0);
  if (r < 0) r += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

}  // namespace detcalc::bench
