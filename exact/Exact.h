// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact integer determinant, beside the 32-bit one that Det returns.
//
// Det's value is the true determinant reduced modulo 2^32; this module gives
// the true value itself, in arbitrary precision, and decides whether the two
// can differ at all. The arbitrary-precision library stays behind this
// interface: nothing outside exact/ includes it, and only for its big
// integers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/Tmatr.h"

namespace detcalc {

// Most bytes the exact determinant of order n takes at its peak, so that a
// caller can refuse an order that would not fit instead of being ended by
// the system. What the method holds at once, in n x n blocks of bytes (the
// padded rows of its double matrices add up to 10% at small orders): the
// prepared source (4), this thread's lifting (its factorisation 8, the
// solver's copy 4, the integer matrix at most 4) and the helper's bound
// (three double matrices, 24) or lifting (16), about 48 in all;
// remaindering and the proof of singularity take less. Every large buffer
// goes back to the system when freed (PageBuffer), so freed memory never
// adds to the peak, whatever the number of primes. Measured peaks of the
// whole process, n = 1000: 63 MB for entries -99..99 and for P L U shapes
// with determinant 1; n = 2000, determinant 2^31: 194 MB.
inline uint64_t ExactMemoryBytes(int64_t n) {
  const uint64_t order = n > 0 ? static_cast<uint64_t>(n) : 0;
  return 64 * order * order + (uint64_t{16} << 20);
}

// The steps of the exact method, in the order they usually come.
enum class ExactStage {
  Preparing,       // common factors, the triangular shortcut
  Bounding,        // the bounds on |det|
  Lifting,         // p-adic lifting, giving a divisor of det
  Remaindering,    // det modulo further primes
  ProvingSingular  // a kernel vector that proves det = 0
};

// Where a computation stands: its stage, and the share of that stage done,
// in [0, 1], or -1 when the stage cannot tell.
struct ExactProgress {
  ExactStage stage = ExactStage::Preparing;
  double done = -1;
};

// Told where the computation stands between its steps, and inside the long
// ones (at most every 10 ms there), always on the thread that started it.
// Returning false asks it to stop: it then ends with ExactCancelled, after
// every thread it started has ended: within a few hundredths of a second
// (measured up to order 3000), except while the source is prepared, which
// has no check and takes up to about 0.2 s at order 3000. An empty monitor
// is never asked.
using ExactMonitor = std::function<bool(const ExactProgress&)>;

// How an exact computation ends when its monitor asked it to stop.
class ExactCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled."; }
};

// The exact determinant of the top-left n x n block of m, in plain signed
// decimal ("0", "-2", "4294967296"). An order below 1 gives "0", as Det does.
// m must hold at least n rows of at least n values; it is never changed.
// No order limit: the cost grows as n^3 times the bits of the entries (a
// p-adic lifting of one system, then a few eliminations modulo primes).
std::string ExactDetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor = {});

// False only when the exact determinant is certain to lie in
// [-2^31 + 1, 2^31 - 1], so that Det's value is already exact. It uses
// Hadamard's bound (the product of the row norms, or of the column norms,
// bounds |det|), evaluated in exact integer arithmetic. Costs O(n^2).
bool MayWrap(const Tmatr& m, int32_t n);

}  // namespace detcalc
