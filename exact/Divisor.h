// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// p-adic lifting of one random system and rational reconstruction of one
// random combination of its solution: a divisor of det(A), found without
// knowing det(A) (see Divisor.cpp).
#pragma once

#include <cstdint>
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

// For nonsingular A with factorisation lu modulo p: a divisor den of det(A)
// (see above). A helper thread lifts modulo a second prime q at the same
// time when there is a core for it: A X = b modulo p^k and modulo q^l give
// it modulo p^k q^l, so the two liftings share the precision needed. The
// helper's det(A) mod q joins the remaindering (added to `residues`). The
// helper first computes the closer bound on |det(A)| (bound::OrthogonalBits)
// into `closer`. False if the lifting failed its check.
bool Divisor(const Source& s, modular::Lu& lu, int64_t hBits, std::mt19937_64& rng,
             Primes& primes, std::vector<std::pair<uint32_t, uint32_t>>& residues,
             std::optional<int64_t>& closer, FlintInteger& den, Watch& watch);

}  // namespace detcalc::exact
