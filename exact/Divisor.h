// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// p-adic lifting of one random system and rational reconstruction of one
// random combination of its solution: a divisor of det(A), found without
// knowing det(A) (see Divisor.cpp).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "exact/Flint.h"
#include "exact/ModularKernel.h"
#include "exact/Remainders.h"
#include "exact/Source.h"
#include "exact/Watch.h"

namespace detcalc::exact {

// Random right-hand side entries lie in [-kRhs, kRhs], combination
// coefficients in [-kComb, kComb].
constexpr int32_t kRhs = 1 << 15;
constexpr int32_t kComb = 1 << 10;

// The base-p digits of c . x gathered by one lifting, as plain integers: a
// helper thread makes no big integers, which are built on the thread that
// started the computation alone (Reconstruct).
struct LiftedPart {
  uint32_t p = 0;
  std::vector<int64_t> digits;  // c . x_k for k = 0, 1, ...
  bool failed = false;
};

// Steps `lifting` (a Lifting, or any type with its Step and digit) modulo p
// until the parts together hold `target` bits, counted in `bits` that every
// lifting adds to. The target may fall while they run (a closer bound came
// in); a failed step stops every part.
template <typename AnyLifting>
void LiftPart(AnyLifting& lifting, uint32_t p, const std::vector<int64_t>& c,
              const std::atomic<int64_t>& target, std::atomic<int64_t>& bits, LiftedPart& part,
              Watch& watch) {
  part.p = p;
  // log2 p is at least this; one bit less than p's width.
  const int64_t stepBits = static_cast<int64_t>(std::bit_width(p)) - 1;
  while (bits.load(std::memory_order_relaxed) < target.load(std::memory_order_relaxed)) {
    watch.Check(ExactStage::Lifting, static_cast<double>(bits.load(std::memory_order_relaxed)) /
                                         double(target.load(std::memory_order_relaxed)));
    if (!lifting.Step()) {
      part.failed = true;
      bits.store(std::numeric_limits<int64_t>::max() / 2);
      return;
    }
    int64_t t = 0;
    const auto& digit = lifting.digit();
    for (size_t i = 0; i < c.size(); ++i) t += c[i] * digit[i];
    part.digits.push_back(t);
    bits.fetch_add(stepBits, std::memory_order_relaxed);
  }
}

// The denominator den of c . x rebuilt from the two parts' residues modulo
// p^k q^l, for a numerator below 2^nBits and a denominator below 2^dBits;
// `target` is the bits the liftings were asked for. False if a part failed
// its check or the reconstruction found no fraction.
bool Reconstruct(const LiftedPart (&parts)[2], int64_t nBits, int64_t dBits, int64_t target,
                 FlintInteger& den);

// For nonsingular A with factorisation lu modulo p: a divisor den of det(A)
// (why it is one: the top of Exact.cpp). A helper thread lifts modulo a second prime q at the same
// time when there is a core for it: A X = b modulo p^k and modulo q^l give
// it modulo p^k q^l, so the two liftings share the precision needed. The
// helper's det(A) mod q joins the remaindering (added to `residues`). The
// helper first computes the closer bound on |det(A)| (bound::OrthogonalBits)
// into `closer`. False if the lifting failed its check.
bool Divisor(const Source& s, modular::Lu& lu, int64_t hBits, std::mt19937_64& rng, Primes& primes,
             std::vector<std::pair<uint32_t, uint32_t>>& residues, std::optional<int64_t>& closer,
             FlintInteger& den, Watch& watch);

}  // namespace detcalc::exact
