// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Exact.h"

#include <flint/fmpz.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/Hadamard.h"
#include "exact/Divisor.h"
#include "exact/Flint.h"
#include "exact/Lifting.h"
#include "exact/ModularKernel.h"
#include "exact/OrthogonalBound.h"
#include "exact/Remainders.h"
#include "exact/Singular.h"
#include "exact/Source.h"
#include "exact/Watch.h"

namespace detcalc {
namespace exact {
namespace {

// The exact determinant: the dispatch between the stages, each in a file of
// its own.
//
// 0. Common factors of whole rows and columns are taken out, and a
//    triangular matrix gives the product of its diagonal at once
//    (Source.cpp).
// 1. A random system A x = b is solved by p-adic lifting (Dixon) modulo a
//    prime p: with one factorisation of A mod p, each step finds the next
//    base-p digit vector of x and the exact integer residual. After k steps
//    the integers X = sum of digits * p^i satisfy A X = b - p^k r exactly,
//    so A X = b (mod p^k). A random combination c . x is then rebuilt as a
//    fraction num/den from its residue modulo p^k. With a second core, a
//    helper thread lifts the same system modulo a second prime q, and the
//    two residues combine modulo p^k q^l by the Chinese remainder theorem
//    (Lifting.h, Divisor.cpp).
// 2. The cofactor det / den is found by Chinese remaindering: modulo each
//    further prime q, det(A) mod q (one elimination) times den^-1 mod q,
//    the lifting primes first (Remainders.cpp). The bound it must pass is
//    the closer of Hadamard's (engine/Hadamard.cpp) and the one from floating-point
//    orthogonalisation (OrthogonalBound.cpp), which is usually within a bit of |det(A)|, so one or
//    two primes suffice where Hadamard's bound would need dozens.
//
// Why the value is proven, not merely likely:
// - The lifting never trusts the factorisation mod p: every residual step
//   r' = (r - A x_k) / p is an exact integer division whose remainder is
//   checked, so A X = b - p^k r holds by integer arithmetic alone.
// - The true c . x = c . adj(A) b / det(A) has a numerator below N and a
//   denominator below D, bounds from Hadamard's inequality (below; D the
//   closer bound once the helper has it, since den <= |det(A)|). Once
//   p^k > 2 N D, there is exactly one fraction with those bounds congruent
//   to c . X mod p^k, so rational reconstruction returns the true value,
//   and its denominator den, in lowest terms, divides det(A).
// - Then det(A) / den is an integer of magnitude at most B / den, B the
//   bound above (each one proven); once the product M of the primes q
//   exceeds 2 B / den, the symmetric residue modulo M is that integer.
// Randomness (b, c and the primes) only affects the time: an unlucky draw
// makes den a smaller divisor and the remaindering longer, never wrong.
//
// Singular matrices (Singular.cpp): when A is singular mod p, the rank profile mod p gives
// a nonsingular r x r submatrix; the same lifting solves it for a kernel
// vector v of A (with the non-pivot column c as right-hand side), and each
// remaining row is checked against v in exact integers. A v = 0 with v != 0
// proves det(A) = 0. If a check fails, p divided a minor, and another prime
// is tried; after a few, plain remaindering over 2 H decides.

// Below this order remaindering alone is as fast as the lifting.
constexpr int32_t kLiftingMinOrder = 8;

// Unlucky primes tried before plain remaindering takes over.
constexpr int kPrimeAttempts = 3;

void DetOfSource(const Source& s, FlintInteger& det, Watch& watch);

// The exact determinant of the n x n values at a, rows lda apart (n >= 1),
// into det.
void ExactDet(const int32_t* a, size_t lda, size_t n, FlintInteger& det, const ExactMonitor& monitor,
              InstructionSet set) {
  Watch watch(monitor);
  watch.Check(ExactStage::Preparing);
  const Source s(a, lda, n, set);
  if (s.zeroLine) {
    fmpz_zero(det.get());
    return;
  }
  DetOfSource(s, det, watch);
  for (const uint64_t g : s.factors) fmpz_mul_ui(det.get(), det.get(), g);
}

// The determinant of s's matrix, without the factors taken out.
void DetOfSource(const Source& s, FlintInteger& det, Watch& watch) {
  const auto n = static_cast<int32_t>(s.n);
  if (Triangular(s)) {
    // The product of the diagonal: no bound or prime helps more than that.
    fmpz_one(det.get());
    for (size_t i = 0; i < s.n; ++i) fmpz_mul_si(det.get(), det.get(), s.row(i)[i]);
    return;
  }
  watch.Check(ExactStage::Bounding);
  int64_t hBits = std::min(hadamard::Log2NormProduct(SquaredNorms(s, false)),
                           hadamard::Log2NormProduct(SquaredNorms(s, true)));
  // Both generators hold 2.5 KiB of state each: on the heap, since a thread
  // may have little stack.
  const auto generator = std::make_unique<std::mt19937_64>(0x6a09e667f3bcc908ull ^ static_cast<uint64_t>(n));
  std::mt19937_64& rng = *generator;
  const auto primeSource = std::make_unique<Primes>(rng());
  Primes& primes = *primeSource;
  const int liftBits = LiftingPrimeBits(s.n, s.maxAbs, static_cast<int64_t>(s.n) * s.maxAbs + kRhs);
  if (n >= kLiftingMinOrder && n < kLiftingMaxOrder && liftBits > 0) {
    for (int attempt = 0; attempt < kPrimeAttempts; ++attempt) {
      const uint32_t p = primes.Next(liftBits);
      watch.Check(ExactStage::Lifting, 0);
      modular::Lu lu(s.n, p, s.isa);
      // Fresh pages for lu take a while at large orders.
      const modular::Poll poll = watch.Poll();
      poll();
      modular::Load(s.a.data(), s.n, lu);
      const uint32_t detModP = modular::Factor(lu, poll);
      if (detModP == 0) {
        lu.a = modular::Matrix(0);  // the proof factors matrices of its own
        if (ProvenSingular(s, p, watch)) {
          fmpz_zero(det.get());
          return;
        }
        continue;
      }
      FlintInteger den;
      std::vector<std::pair<uint32_t, uint32_t>> residues{{p, detModP}};
      std::optional<int64_t> closer;
      if (!Divisor(s, lu, hBits, rng, primes, residues, closer, den, watch)) break;
      lu.a = modular::Matrix(0);
      // A nonsingular matrix: a closer bound than Hadamard's, usually within
      // a bit of |det(A)|, shortens the remaindering.
      if (!closer) {
        watch.Check(ExactStage::Bounding);
        closer = bound::OrthogonalBits(s.a.data(), s.n, s.isa, watch.Poll());
      }
      if (*closer >= 0 && *closer < hBits) hBits = *closer;
      DetWithDivisor(s, hBits, den, std::move(residues), primes, det, watch);
      return;
    }
  }
  DetByRemainders(s, hBits, primes, det, watch);
}

}  // namespace
}  // namespace exact

std::string exact::DetDecimal(const int32_t* a, size_t lda, size_t n, const ExactMonitor& monitor,
                              InstructionSet set) {
  if (n < 1) return "0";
  FlintInteger det;
  ExactDet(a, lda, n, det, monitor, set);
  return Decimal(det);
}

std::string exact::DetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor, InstructionSet set) {
  if (n < 1) return "0";
  return DetDecimal(m.Block(), m.Stride(), static_cast<size_t>(n), monitor, set);
}

std::string ExactDetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor) {
  return exact::DetDecimal(m, n, monitor, InstructionSet::Auto);
}

}  // namespace detcalc
