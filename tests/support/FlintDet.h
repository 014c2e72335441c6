// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// FLINT's own determinant: the independent check of ours, for the tests and
// the benchmarks that link FLINT. The one place that calls fmpz_mat_det.
#pragma once

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <cstdint>
#include <string>

#include "engine/Tmatr.h"

namespace detcalc::testing {

// The determinant of the n x n matrix whose entries entry(i, j) gives, into
// d (initialised by the caller).
template <typename Entry>
void FlintDetOf(fmpz_t d, slong n, Entry entry) {
  fmpz_mat_t a;
  fmpz_mat_init(a, n, n);
  for (slong i = 0; i < n; ++i)
    for (slong j = 0; j < n; ++j) fmpz_set_si(fmpz_mat_entry(a, i, j), entry(i, j));
  fmpz_mat_det(d, a);
  fmpz_mat_clear(a);
}

// The determinant of a, in decimal.
inline std::string FlintDetDecimal(const fmpz_mat_t a) {
  fmpz_t d;
  fmpz_init(d);
  fmpz_mat_det(d, a);
  char* text = fmpz_get_str(nullptr, 10, d);
  std::string out(text);
  flint_free(text);
  fmpz_clear(d);
  return out;
}

// The determinant of the top-left n x n block of m, into d.
inline void FlintDetOf(fmpz_t d, const Tmatr& m, int32_t n) {
  FlintDetOf(d, n,
             [&m](slong i, slong j) { return slong{m[static_cast<size_t>(i)][static_cast<size_t>(j)]}; });
}

// FLINT's determinant of the whole matrix, in decimal.
inline std::string FlintDet(const Tmatr& m) {
  fmpz_t d;
  fmpz_init(d);
  FlintDetOf(d, m, static_cast<int32_t>(m.size()));
  char* text = fmpz_get_str(nullptr, 10, d);
  std::string out(text);
  flint_free(text);
  fmpz_clear(d);
  return out;
}

// The determinant of the top-left n x n block reduced into the signed 32-bit
// range: the value Det must give.
inline int32_t FlintDetWrapped(const Tmatr& m, int32_t n) {
  if (n < 1) return 0;
  fmpz_t d;
  fmpz_init(d);
  FlintDetOf(d, m, n);
  fmpz_fdiv_r_2exp(d, d, 32);  // the residue in [0, 2^32)
  const auto value = static_cast<int32_t>(static_cast<uint32_t>(fmpz_get_ui(d)));
  fmpz_clear(d);
  return value;
}

}  // namespace detcalc::testing
