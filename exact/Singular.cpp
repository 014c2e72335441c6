// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Singular.h"

#include <flint/fmpq.h>
#include <flint/fmpz.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "exact/Flint.h"
#include "engine/Hadamard.h"
#include "exact/Lifting.h"
#include "exact/ModularKernel.h"
#include "exact/Remainders.h"

namespace detcalc::exact {

// Whether A is proven singular, from its rank profile modulo p (the method:
// the top of Exact.cpp).
bool ProvenSingular(const Source& s, uint32_t p, Watch& watch) {
  const size_t n = s.n;
  watch.Check(ExactStage::ProvingSingular);
  std::vector<int32_t> rows(n), cols(n);
  size_t rank;
  {
    modular::Lu residues(n, p, s.isa);
    modular::Load(s.a.data(), n, residues);
    rank = modular::RankProfile(residues.a, p, rows.data(), cols.data(), watch.Poll());
  }
  if (rank == n) return false;
  std::vector<uint8_t> pivotColumn(n, 0), pivotRow(n, 0);
  for (size_t k = 0; k < rank; ++k) {
    pivotColumn[static_cast<size_t>(cols[k])] = 1;
    pivotRow[static_cast<size_t>(rows[k])] = 1;
  }
  size_t free = 0;
  while (pivotColumn[free]) ++free;

  // B = A[rows, cols], rhs = -A[rows, free]; B y = den * rhs.
  std::vector<int32_t> b(rank * rank);
  std::vector<int64_t> rhs(rank);
  std::vector<int32_t> freeColumn(rank);
  int64_t maxB = 0, maxRhs = 0;
  for (size_t i = 0; i < rank; ++i) {
    const int32_t* src = s.row(static_cast<size_t>(rows[i]));
    for (size_t j = 0; j < rank; ++j) {
      b[i * rank + j] = src[cols[j]];
      maxB = std::max<int64_t>(maxB, std::abs(int64_t{src[cols[j]]}));
    }
    freeColumn[i] = src[free];
    rhs[i] = -int64_t{src[free]};
    maxRhs = std::max<int64_t>(maxRhs, std::abs(rhs[i]));
  }
  std::vector<FlintInteger> y(rank);
  FlintInteger den;
  fmpz_one(den.get());
  if (rank > 0) {
    const int bits = LiftingPrimeBits(rank, maxB, maxRhs);
    if (bits == 0 || p >= (1u << bits) || rank >= size_t{kLiftingMaxOrder}) return false;
    modular::Lu lu(rank, p, s.isa);
    modular::Load(b.data(), rank, lu);
    if (modular::Factor(lu, watch.Poll()) == 0) return false;
    // Numerators: Cramer's rule with Hadamard's bound over B's columns and
    // the right-hand side (all norms at least 1); denominators: det(B).
    std::vector<hadamard::Wide> squared = hadamard::SquaredNorms(b.data(), rank, rank, rank, true);
    squared.push_back(hadamard::SquaredNorms(freeColumn.data(), 1, rank, 1, true)[0]);
    const int64_t nBits = hadamard::Log2NormProduct(hadamard::AtLeastOne(squared));
    const int64_t dBits = nBits;
    Lifting lifting(b.data(), rank, rank, std::move(lu), rhs, watch.Poll());
    std::vector<std::vector<int32_t>> digits;
    FlintInteger power;
    fmpz_one(power.get());
    while (static_cast<int64_t>(fmpz_bits(power.get())) < nBits + dBits + 3) {
      watch.Check(ExactStage::ProvingSingular);
      if (!lifting.Step()) return false;
      digits.push_back(lifting.digit());
      fmpz_mul_ui(power.get(), power.get(), p);
    }
    FlintInteger bigN, bigD, x, t, num, e;
    fmpz_one(bigN.get());
    fmpz_mul_2exp(bigN.get(), bigN.get(), static_cast<ulong>(nBits));
    fmpz_set(bigD.get(), bigN.get());
    for (size_t i = 0; i < rank; ++i) {
      FromDigits(
          digits.size(), p, [&digits, i](size_t k) { return int64_t{digits[k][i]}; }, x);
      // den * x_i: an integer (accepted when within N) or a fraction whose
      // denominator joins den.
      fmpz_mul(t.get(), x.get(), den.get());
      fmpz_mod(t.get(), t.get(), power.get());
      Symmetric(t, power);
      if (fmpz_cmpabs(t.get(), bigN.get()) <= 0) {
        fmpz_set(y[i].get(), t.get());
        continue;
      }
      fmpz_mod(t.get(), t.get(), power.get());
      if (!_fmpq_reconstruct_fmpz_2(num.get(), e.get(), t.get(), power.get(), bigN.get(), bigD.get()))
        return false;
      for (size_t k = 0; k < i; ++k) fmpz_mul(y[k].get(), y[k].get(), e.get());
      fmpz_mul(den.get(), den.get(), e.get());
      fmpz_set(y[i].get(), num.get());
    }
  }
  // v: y on the pivot columns, den on the free one. The pivot rows hold by
  // construction; every other row must give exactly 0.
  FlintInteger acc;
  for (size_t i = 0; i < n; ++i) {
    if (pivotRow[i]) continue;
    const int32_t* src = s.row(i);
    fmpz_mul_si(acc.get(), den.get(), src[free]);
    for (size_t k = 0; k < rank; ++k) fmpz_addmul_si(acc.get(), y[k].get(), src[cols[k]]);
    if (!fmpz_is_zero(acc.get())) return false;
  }
  return true;
}

}  // namespace detcalc::exact
