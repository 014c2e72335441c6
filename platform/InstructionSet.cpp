// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "platform/InstructionSet.h"

namespace detcalc {

// Checks the processor's feature flags and turns a requested set into one it can run. Resolve
// keeps a supported request and sends anything else to BestInstructionSet, which tries the widest
// set first and ends at Baseline.
bool InstructionSetSupported(InstructionSet set) {
  switch (set) {
    case InstructionSet::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    case InstructionSet::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    case InstructionSet::Auto:
    case InstructionSet::Baseline:
      return true;
  }
  return false;
}

InstructionSet BestInstructionSet() {
  // Initialised once, on the first call, even with several threads; later calls skip the checks.
  static const InstructionSet best = InstructionSetSupported(InstructionSet::Avx512) ? InstructionSet::Avx512
                                     : InstructionSetSupported(InstructionSet::Avx2)
                                         ? InstructionSet::Avx2
                                         : InstructionSet::Baseline;
  return best;
}

InstructionSet Resolve(InstructionSet set) {
  // Auto needs its own test because it counts as supported: without it, Auto would come back
  // unresolved and ForInstructionSet would take the baseline table.
  return set == InstructionSet::Auto || !InstructionSetSupported(set) ? BestInstructionSet() : set;
}

}  // namespace detcalc
