// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ExactDetDecimal with the instruction set chosen at the call: the
// public functions pass Auto (the best this processor has); tests and
// benchmarks pass each set in turn.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Tmatr.h"
#include "exact/Exact.h"
#include "platform/InstructionSet.h"

namespace detcalc::exact {

std::string DetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor, InstructionSet set);
// The n x n values at a, rows lda apart.
std::string DetDecimal(const int32_t* a, size_t lda, size_t n, const ExactMonitor& monitor,
                       InstructionSet set);

}  // namespace detcalc::exact
