// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The name of an instruction set, for the names and messages of tests and
// benchmarks that run each set in turn.
#pragma once

#include "platform/InstructionSet.h"

namespace detcalc {

inline const char* InstructionSetName(InstructionSet set) {
  switch (set) {
    case InstructionSet::Auto:
      return "auto";
    case InstructionSet::Avx512:
      return "avx512";
    case InstructionSet::Avx2:
      return "avx2";
    case InstructionSet::Baseline:
      return "baseline";
  }
  return "?";
}

}  // namespace detcalc
