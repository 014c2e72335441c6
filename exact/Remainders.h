// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Remaindering over primes: det(A) modulo primes q, joined by the Chinese
// remainder theorem until their product exceeds twice the bound.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "exact/Flint.h"
#include "exact/ModularKernel.h"
#include "exact/Source.h"
#include "exact/Watch.h"

namespace detcalc::exact {

// Random primes of a given size, never the same one twice.
class Primes {
 public:
  explicit Primes(uint64_t seed) : rng_(seed) {}

  // A prime in [2^(bits-1), 2^bits), 14 <= bits <= 23.
  uint32_t Next(int bits) {
    std::uniform_int_distribution<uint32_t> pick(1u << (bits - 1), (1u << bits) - 1);
    for (;;) {
      const uint32_t q = pick(rng_) | 1u;
      if (q < (1u << bits) && n_is_prime(q) && used_.insert(q).second) return q;
    }
  }

 private:
  std::mt19937_64 rng_;
  std::set<uint32_t> used_;
};

// det(A) mod q, in [0, q), factored in lu's storage (see Remainders.cpp);
// poll as for modular::Factor.
uint32_t DetModPrime(const Source& s, modular::Lu& lu, uint32_t q, const modular::Poll& poll = {});

// det(A) mod q in [0, q) for whichever form A's entries take, factored in
// lu's storage (of A's order); poll as for modular::Factor.
using DetModQ = std::function<uint32_t(modular::Lu& lu, uint32_t q, const modular::Poll& poll)>;
DetModQ SourceModPrime(const Source& s);

// res into the symmetric range (-mod/2, mod/2].
void Symmetric(FlintInteger& res, FlintInteger& mod);

// det(A) by remaindering alone: primes until their product exceeds 2^(h+1),
// h bits bounding |det(A)|.
void DetByRemainders(const Source& s, int64_t h, Primes& primes, FlintInteger& det, Watch& watch);
void DetByRemainders(size_t n, InstructionSet isa, const DetModQ& detModQ, int64_t h, Primes& primes,
                     FlintInteger& det, Watch& watch);

// det(A) = den * cofactor, the cofactor by remaindering over primes until
// their product exceeds 2 H / den, H = 2^hBits. `residues` holds det(A) mod
// q for primes already eliminated (the lifting primes).
void DetWithDivisor(const Source& s, int64_t hBits, const FlintInteger& den,
                    std::vector<std::pair<uint32_t, uint32_t>> residues, Primes& primes, FlintInteger& det,
                    Watch& watch);
void DetWithDivisor(size_t n, InstructionSet isa, const DetModQ& detModQ, int64_t hBits,
                    const FlintInteger& den, std::vector<std::pair<uint32_t, uint32_t>> residues,
                    Primes& primes, FlintInteger& det, Watch& watch);

// det(A) = den * cofactor from det(A) mod q for each (q, det mod q), once
// the primes' product exceeds twice the cofactor's magnitude; no prime may
// divide den.
void FromResidues(const std::vector<std::pair<uint32_t, uint32_t>>& residues, const FlintInteger& den,
                  FlintInteger& det);

}  // namespace detcalc::exact
