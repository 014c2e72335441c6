// Determinant by elimination over the integers modulo 2^32, in O(n^3).
#pragma once

#include "engine/Det.h"

namespace detcalc {

// Same value as DetByExpansion for every matrix and order n >= 1.
int32_t DetByElimination(const Tmatr& m, int32_t n);

}  // namespace detcalc
