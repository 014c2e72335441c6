// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact integer determinant, beside the 32-bit one that Det returns.
//
// Det's value is the true determinant reduced modulo 2^32; this module gives
// the true value itself, in arbitrary precision, and decides whether the two
// can differ at all. The arbitrary-precision library stays behind this
// interface: nothing outside Exact.cpp includes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Det.h"

namespace detcalc {

// Largest order for which ExactNote computes the exact value; above it the
// note only says the value was not checked. Measured with bench/ExactBench.cpp
// on a 2.1 GHz core: at order 150 random full-range entries take about 30 ms,
// and the slowest shapes found (singular, or determinant 1 with large
// entries, where no divisor shortens the work) about 130-170 ms; at order 200
// those reach 0.4-0.6 s, which the window would feel.
inline constexpr int32_t kExactMaxOrder = 150;

// The exact determinant of the top-left n x n block of m, in plain signed
// decimal ("0", "-2", "4294967296"). An order below 1 gives "0", as Det does.
// m must hold at least n rows of at least n values; it is never changed.
// No order limit: the cost grows roughly as n^4 for full-range entries.
std::string ExactDetDecimal(const Tmatr& m, int32_t n);

// The exact determinant reduced into the signed 32-bit range: the value Det
// must give, computed by an independent method (tests and benchmarks).
int32_t ExactDetWrapped(const Tmatr& m, int32_t n);

// False only when the exact determinant is certain to lie in
// [-2^31 + 1, 2^31 - 1], so that Det's value is already exact. It uses
// Hadamard's bound (the product of the row norms, or of the column norms,
// bounds |det|), evaluated in exact integer arithmetic. Costs O(n^2).
bool MayWrap(const Tmatr& m, int32_t n);

// The text for the result's tooltip after the 32-bit value `shown` was
// computed for the same matrix and order:
// - nothing when the value cannot have wrapped or the exact value equals it;
// - "Exact value: <N>; the 32-bit result wraps" when it differs;
// - "Order <n> is too large to check the exact value" when wrapping is
//   possible and n exceeds kExactMaxOrder.
std::optional<std::string> ExactNote(const Tmatr& m, int32_t n, int32_t shown);

}  // namespace detcalc
