// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// What every stage of the exact method, and every caller of it, shares: the
// stages and how a computation reports and stops, and the memory it takes;
// and, for the stages alone, how a long step is asked to stop (Poll).
// No big integers here: the door to the method includes this header
// without loading the method.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace detcalc {

// Most bytes the exact determinant of order n takes at its peak, for
// entries of at most `limbs` 32-bit limbs (1 for 32-bit entries), so that a
// caller can refuse an order that would not fit instead of being ended by
// the system.
//
// 32-bit entries, in n x n blocks of bytes (the padded rows of its double
// matrices add up to 10% at small orders): the prepared source (4), this
// thread's lifting (its factorisation 8, the solver's copy 4, the integer
// matrix at most 4) and the helper's bound (three double matrices, 24) or
// lifting (16), about 48 in all; remaindering and the proof of singularity
// take less. Every large buffer goes back to the system when freed
// (PageBuffer), so freed memory never adds to the peak, whatever the number
// of primes.
//
// Wider entries add, per limb and per n x n block: the caller's entries
// copied into limbs (4), and each of the two liftings' products over the
// limbs (8 each); the residuals and the big integers of the proof grow as n
// times the limbs only.
inline uint64_t ExactMemoryBytes(int64_t n, int64_t limbs = 1) {
  const uint64_t order = n > 0 ? static_cast<uint64_t>(n) : 0;
  const uint64_t wide = limbs > 1 ? static_cast<uint64_t>(limbs) : 0;
  const uint64_t blocks = 64 + 24 * wide;
  return blocks * order * order + 512 * wide * order + (uint64_t{16} << 20);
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
// every thread it started has ended, at its next check. An empty monitor is
// never asked.
using ExactMonitor = std::function<bool(const ExactProgress&)>;

// How an exact computation ends when its monitor asked it to stop.
class ExactCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Cancelled."; }
};

}  // namespace detcalc

namespace detcalc::modular {

// Asked between blocks of a long elimination or product, on whichever
// thread runs it, so that a computation told to stop ends within one
// block: it throws to stop the work. Empty, it is never asked.
struct Poll {
  void (*ask)(void* context) = nullptr;
  void* context = nullptr;
  void operator()() const {
    if (ask != nullptr) ask(context);
  }
};

}  // namespace detcalc::modular
