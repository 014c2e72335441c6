// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The instruction sets that the vector code is compiled for, and which of
// them this processor runs.
#pragma once

namespace detcalc {

// Auto picks the widest one the processor supports.
enum class InstructionSet { Auto, Avx512, Avx2, Baseline };

// Whether this processor can run code for `set` (Auto and Baseline: always).
bool InstructionSetSupported(InstructionSet set);

// The instruction set that Auto resolves to here.
InstructionSet BestInstructionSet();

// The set that code for `set` runs: `set` itself where this processor
// supports it, the best one otherwise (Auto, or a set a test asked for that
// this machine lacks).
InstructionSet Resolve(InstructionSet set);

// The one way vector code is dispatched: each family of kernels keeps one
// table per instruction set it is compiled for, and this picks the table that
// `set` runs on this processor. A family without an AVX-512 copy passes its
// AVX2 table for both.
template <class Table>
const Table& ForInstructionSet(InstructionSet set, const Table& avx512, const Table& avx2,
                               const Table& baseline) {
  switch (Resolve(set)) {
    case InstructionSet::Avx512:
      return avx512;
    case InstructionSet::Avx2:
      return avx2;
    default:
      return baseline;
  }
}

}  // namespace detcalc
