// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The proof of singularity: a kernel vector of A in exact integers.
#pragma once

#include <cstdint>

#include "exact/Source.h"
#include "exact/Watch.h"

namespace detcalc::exact {

// Whether A is proven singular, from its rank profile modulo p (the method:
// the top of Exact.cpp).
bool ProvenSingular(const Source& s, uint32_t p, Watch& watch);

}  // namespace detcalc::exact
