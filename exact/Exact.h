// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The exact integer determinant, beside the 32-bit one that Det returns.
//
// Det's value is the true determinant reduced modulo 2^32; this module gives
// the true value itself, in arbitrary precision, and decides whether the two
// can differ at all. The arbitrary-precision library stays behind this
// interface: nothing outside exact/ includes it, and only for its big
// integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Tmatr.h"
#include "exact/ExactTypes.h"
#include "platform/InstructionSet.h"

namespace detcalc {

// The exact determinant of the top-left n x n block of m, in plain signed
// decimal ("0", "-2", "4294967296"). An order below 1 gives "0", as Det does.
// m must hold at least n rows of at least n values; it is never changed.
// No order limit: the cost grows as n^3 times the bits of the entries (a
// p-adic lifting of one system, then a few eliminations modulo primes).
std::string ExactDetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor = {});

namespace exact {

// ExactDetDecimal with the instruction set chosen at the call: the module
// passes Auto (the best this processor has); tests and benchmarks pass each
// set in turn.
std::string DetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor, InstructionSet set);
// The n x n values at a, rows lda apart.
std::string DetDecimal(const int32_t* a, size_t lda, size_t n, const ExactMonitor& monitor,
                       InstructionSet set);

}  // namespace exact

}  // namespace detcalc
