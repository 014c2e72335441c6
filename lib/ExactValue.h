// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The programs' way to the exact value: the library's C entry, which is the
// only door to the exact method, seen from C++ (a monitor for the progress
// callback, exceptions for the statuses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Tmatr.h"
#include "exact/ExactTypes.h"

namespace detcalc {

// The exact determinant of m's top-left n x n block, in plain signed
// decimal; an order below 1 gives "0", as Det does. `memoryLimit` as the
// options' memory_limit (0: the memory the process can still be given).
// Throws std::bad_alloc when the computation does not fit, ExactCancelled
// when the monitor stopped it, std::runtime_error on any other failure.
std::string ExactDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor = {},
                         uint64_t memoryLimit = 0);

// The same for the n x n integers given in decimal (an optional '-', then
// digits), row after row; entries past the end of `decimals` count as 0.
std::string ExactDecimalOfDecimals(const std::vector<std::string>& decimals, size_t n,
                                   const ExactMonitor& monitor = {});

}  // namespace detcalc
