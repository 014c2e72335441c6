// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// FLINT's own determinant: the independent check of ours, for the tests and
// the benchmark that link FLINT.
#pragma once

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <string>

#include "engine/Tmatr.h"

namespace detcalc::testing {

// FLINT's determinant of the whole matrix, in decimal.
inline std::string FlintDet(const Tmatr& m) {
  const auto n = static_cast<slong>(m.size());
  fmpz_mat_t a;
  fmpz_mat_init(a, n, n);
  for (slong i = 0; i < n; ++i)
    for (slong j = 0; j < n; ++j) fmpz_set_si(fmpz_mat_entry(a, i, j), m[i][j]);
  fmpz_t d;
  fmpz_init(d);
  fmpz_mat_det(d, a);
  char* text = fmpz_get_str(nullptr, 10, d);
  std::string out(text);
  flint_free(text);
  fmpz_clear(d);
  fmpz_mat_clear(a);
  return out;
}

}  // namespace detcalc::testing
