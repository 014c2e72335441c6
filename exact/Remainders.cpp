// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Remainders.h"

#include <flint/fmpz.h>

#include <atomic>
#include <bit>
#include <optional>

namespace detcalc::exact {

// det(A) mod q, in [0, q), factored in lu's storage. A thread that runs
// through many primes keeps one: fresh memory for each would cost its page
// faults again every time.
uint32_t DetModPrime(const Source& s, modular::Lu& lu, uint32_t q, const modular::Poll& poll) {
  lu.p = q;
  modular::Load(s.a.data(), s.n, lu);
  return modular::Factor(lu, poll);
}

DetModQ SourceModPrime(const Source& s) {
  return [&s](modular::Lu& lu, uint32_t q, const modular::Poll& poll) { return DetModPrime(s, lu, q, poll); };
}

// Adds the residue r modulo q to (res, mod) by the Chinese remainder theorem.
namespace {

void AddResidue(FlintInteger& res, FlintInteger& mod, uint32_t r, uint32_t q) {
  fmpz_CRT_ui(res.get(), res.get(), mod.get(), r, q, 0);
  fmpz_mul_ui(mod.get(), mod.get(), q);
}

}  // namespace

void Symmetric(FlintInteger& res, FlintInteger& mod) {
  FlintInteger half;
  fmpz_fdiv_q_2exp(half.get(), mod.get(), 1);
  if (fmpz_cmp(res.get(), half.get()) > 0) fmpz_sub(res.get(), res.get(), mod.get());
}

void DetByRemainders(const Source& s, int64_t h, Primes& primes, FlintInteger& det, Watch& watch) {
  DetByRemainders(s.n, s.isa, SourceModPrime(s), h, primes, det, watch);
}

void DetByRemainders(size_t n, InstructionSet isa, const DetModQ& detModQ, int64_t h, Primes& primes,
                     FlintInteger& det, Watch& watch) {
  FlintInteger res, mod;
  fmpz_one(mod.get());
  modular::Lu lu(n, 0, isa);
  while (static_cast<int64_t>(fmpz_bits(mod.get())) < h + 3) {
    watch.Check(ExactStage::Remaindering,
                static_cast<double>(fmpz_bits(mod.get())) / static_cast<double>(h + 3));
    const uint32_t q = primes.Next(23);
    AddResidue(res, mod, detModQ(lu, q, watch.Poll()), q);
  }
  Symmetric(res, mod);
  fmpz_set(det.get(), res.get());
}

// det(A) = den * cofactor, the cofactor by remaindering over primes until
// their product exceeds 2 H / den. `residues` holds det(A) mod q for primes
// already eliminated (the lifting primes); the rest are shared with a helper
// thread.
void DetWithDivisor(const Source& s, int64_t hBits, const FlintInteger& den,
                    std::vector<std::pair<uint32_t, uint32_t>> residues, Primes& primes, FlintInteger& det,
                    Watch& watch) {
  DetWithDivisor(s.n, s.isa, SourceModPrime(s), hBits, den, std::move(residues), primes, det, watch);
}

void DetWithDivisor(size_t n, InstructionSet isa, const DetModQ& detModQ, int64_t hBits,
                    const FlintInteger& den, std::vector<std::pair<uint32_t, uint32_t>> residues,
                    Primes& primes, FlintInteger& det, Watch& watch) {
  // Product of primes >= 2^(sum of (width - 1)) must exceed 2^(hBits + 1) / den.
  const int64_t denBits = static_cast<int64_t>(fmpz_bits(den.get())) - 1;
  int64_t have = 0;
  for (const auto& r : residues) have += std::bit_width(r.first) - 1;
  std::vector<uint32_t> more;
  while (have + denBits < hBits + 2) {
    const uint32_t q = primes.Next(23);
    if (fmpz_fdiv_ui(den.get(), q) == 0) continue;
    more.push_back(q);
    have += std::bit_width(q) - 1;
  }
  std::vector<uint32_t> detMod(more.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> helperFailed{false};
  // Many primes share well at any order (the remaindering of wide entries).
  const bool helper = more.size() > 1 && (HelperWanted(n) || (more.size() >= 64 && HelperWanted(64)));
  WithHelper(helper, watch, [&](int who) {
    std::optional<modular::Lu> lu;
    for (size_t k = next++; k < more.size(); k = next++) {
      watch.Check(ExactStage::Remaindering, static_cast<double>(k) / double(more.size()));
      if (who == 0) {
        try {
          if (!lu) lu.emplace(n, more[k], isa);
          detMod[k] = detModQ(*lu, more[k], watch.Poll());
        } catch (const std::bad_alloc&) {
          helperFailed = true;
          detMod[k] = 0;
          more[k] = 0;  // redone below
          return;
        }
      } else {
        if (!lu) lu.emplace(n, more[k], isa);
        detMod[k] = detModQ(*lu, more[k], watch.Poll());
      }
    }
  });
  for (size_t k = 0; k < more.size(); ++k) {
    if (more[k] == 0) continue;
    residues.emplace_back(more[k], detMod[k]);
  }
  if (helperFailed) {
    // The helper ran out of memory on one prime: finish on this thread.
    return DetWithDivisor(n, isa, detModQ, hBits, den, residues, primes, det, watch);
  }
  FromResidues(residues, den, det);
}

void FromResidues(const std::vector<std::pair<uint32_t, uint32_t>>& residues, const FlintInteger& den,
                  FlintInteger& det) {
  FlintInteger res, mod;
  fmpz_one(mod.get());
  for (const auto& [q, detModQ] : residues) {
    const uint32_t denModQ = static_cast<uint32_t>(fmpz_fdiv_ui(den.get(), q));
    AddResidue(res, mod, modular::MulMod(detModQ, modular::InvMod(denModQ, q), q), q);
  }
  Symmetric(res, mod);
  fmpz_mul(det.get(), res.get(), den.get());
}

}  // namespace detcalc::exact
