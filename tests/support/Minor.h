// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The step of the cofactor expansion (DetByExpansion) from one order to the
// next, defined in engine/Det.cpp, which alone uses it.
#pragma once

#include <cstdint>

#include "engine/Tmatr.h"

namespace detcalc {

// m without row `row` and without column 0: a matrix of order n - 1.
Tmatr Minor(const Tmatr& m, int32_t row, int32_t n);

}  // namespace detcalc
