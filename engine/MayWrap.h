// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether the wrapped determinant can differ from the true one: the quick
// check that spares most results the exact method, which needs no big
// integers and so never loads them.
#pragma once

#include <cstdint>

#include "engine/Tmatr.h"

namespace detcalc {

// False only when the exact determinant is certain to lie in
// [-2^31 + 1, 2^31 - 1], so that Det's value is already exact. It uses
// Hadamard's bound (the product of the row norms, or of the column norms,
// bounds |det|), evaluated in exact integer arithmetic. Costs O(n^2).
bool MayWrap(const Tmatr& m, int32_t n);

}  // namespace detcalc
