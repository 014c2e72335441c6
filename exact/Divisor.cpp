// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Divisor.h"

#include <flint/fmpq.h>
#include <flint/fmpz.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <new>
#include <utility>

#include "engine/Hadamard.h"
#include "exact/Lifting.h"
#include "exact/OrthogonalBound.h"

namespace detcalc::exact {

namespace {

// sum = sum over k of digits[k] p^k, power = p^k for k steps.
void Combine(const LiftedPart& part, FlintInteger& sum, FlintInteger& power) {
  FromDigits(
      part.digits.size(), part.p, [&part](size_t k) { return part.digits[k]; }, sum);
  fmpz_set_ui(power.get(), part.p);
  fmpz_pow_ui(power.get(), power.get(), static_cast<ulong>(part.digits.size()));
}

}  // namespace

// For nonsingular A with factorisation lu modulo p: a divisor den of det(A)
// (why it is one: the top of Exact.cpp). A helper thread lifts modulo a second prime q at the same
// time when there is a core for it: A X = b modulo p^k and modulo q^l give
// it modulo p^k q^l, so the two liftings share the precision needed. The
// helper's det(A) mod q joins the remaindering (added to `residues`). The
// helper first computes the closer bound on |det(A)| (bound::OrthogonalBits)
// into `closer`. False if the lifting failed its check.
bool Divisor(const Source& s, modular::Lu& lu, int64_t hBits, std::mt19937_64& rng, Primes& primes,
             std::vector<std::pair<uint32_t, uint32_t>>& residues, std::optional<int64_t>& closer,
             FlintInteger& den, Watch& watch) {
  const size_t n = s.n;
  std::uniform_int_distribution<int32_t> rhsValue(-kRhs, kRhs), combValue(-kComb, kComb);
  std::vector<int64_t> b(n);
  std::vector<int64_t> c(n);
  for (size_t i = 0; i < n; ++i) {
    b[i] = rhsValue(rng);
    c[i] = combValue(rng);
  }
  // |c . adj(A) b| <= n kComb max_i |det(A with column i replaced by b)|,
  // and each such determinant is at most the product of the column norms
  // (each at least 1) times |b| <= sqrt(n) kRhs.
  const int64_t nBits = hadamard::Log2NormProduct(hadamard::AtLeastOne(SquaredNorms(s, true))) +
                        static_cast<int64_t>(std::ceil(1.5 * std::log2(double(n)))) + 26;
  const int64_t dBits = hBits;
  // p^k q^l >= 2^target > 2 N D; a closer bound on |det(A)| bounds D too,
  // and lowers the target once the helper has it.
  std::atomic<int64_t> target{nBits + dBits + 2};
  std::atomic<int64_t> bits{0};
  LiftedPart parts[2];
  const auto liftPart = [&](modular::Lu&& with, LiftedPart& part) {
    const uint32_t p = with.p;
    Lifting lifting(s.a.data(), n, n, std::move(with), b, watch.Poll());
    LiftPart(lifting, p, c, target, bits, part, watch);
  };
  const uint32_t q = primes.Next(static_cast<int>(std::bit_width(lu.p)));
  uint32_t detModQ = 0;
  WithHelper(HelperWanted(n), watch, [&](int who) {
    if (who == 1) {
      liftPart(std::move(lu), parts[1]);
      return;
    }
    try {
      closer = bound::OrthogonalBits(s.a.data(), n, s.isa, watch.Poll());
      if (*closer >= 0 && *closer < dBits) target.store(nBits + *closer + 2);
      if (bits.load() >= target.load()) return;
      modular::Lu second(n, q, s.isa);
      modular::Load(s.a.data(), n, second);
      detModQ = modular::Factor(second, watch.Poll());
      if (detModQ != 0) liftPart(std::move(second), parts[0]);
    } catch (const std::bad_alloc&) {
      detModQ = 0;  // the main lifting goes on alone
      closer.reset();
    }
  });
  if (detModQ != 0) residues.emplace_back(q, detModQ);
  // The target the liftings ended with, and the bound on D it stands for.
  const int64_t reached = target.load();
  return Reconstruct(parts, nBits, reached - nBits - 2, reached, den);
}

bool Reconstruct(const LiftedPart (&parts)[2], int64_t nBits, int64_t dBits, int64_t target,
                 FlintInteger& den) {
  if (parts[0].failed || parts[1].failed) return false;
  FlintInteger residue, modulus, num, bigN, bigD, sum[2], power[2];
  for (int k = 0; k < 2; ++k) {
    Combine(parts[k], sum[k], power[k]);
    fmpz_mod(sum[k].get(), sum[k].get(), power[k].get());
  }
  if (fmpz_is_one(power[0].get())) {  // the helper took no step
    fmpz_set(residue.get(), sum[1].get());
  } else {
    fmpz_CRT(residue.get(), sum[1].get(), power[1].get(), sum[0].get(), power[0].get(), 0);
  }
  fmpz_mul(modulus.get(), power[0].get(), power[1].get());
  fmpz_one(bigN.get());
  fmpz_mul_2exp(bigN.get(), bigN.get(), static_cast<ulong>(nBits));
  fmpz_one(bigD.get());
  fmpz_mul_2exp(bigD.get(), bigD.get(), static_cast<ulong>(dBits));
  if (static_cast<int64_t>(fmpz_bits(modulus.get())) < target + 1) return false;
  return _fmpq_reconstruct_fmpz_2(num.get(), den.get(), residue.get(), modulus.get(), bigN.get(),
                                  bigD.get()) != 0;
}

}  // namespace detcalc::exact
