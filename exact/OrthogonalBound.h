// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// A proven upper bound on |det(A)| far closer than Hadamard's for most
// matrices, from floating-point orthogonalisation (OrthogonalBound.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact/ExactTypes.h"
#include "platform/InstructionSet.h"

namespace detcalc::bound {

// B with |det(A)| <= 2^B for the n x n integers a (rows n apart), or -1 when
// the floating-point work broke down (a singular or badly conditioned A);
// Hadamard's bound must serve then. `poll` is asked between blocks of the
// products, so that a stop lands within one of them.
int64_t OrthogonalBits(const int32_t* a, size_t n, InstructionSet set, const modular::Poll& poll = {});

}  // namespace detcalc::bound
