// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The library's exact arithmetic lives in a module of its own, loaded on the
// first exact call, so that FLINT and what it brings are never loaded by a
// program that only asks for the 32-bit value. Library and module meet
// through this one C function: no C++ exception and no C++ type crosses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "detcalc/detcalc.h"

extern "C" {

// The exact determinant of a checked argument (n >= 1, n <= INT32_MAX,
// row_stride >= n): a detcalc_status, with *decimal from malloc on success.
using DetcalcModuleExact = int (*)(const int32_t* a, size_t n, size_t row_stride,
                                   detcalc_progress_fn progress, void* user_data,
                                   char** decimal);

}  // extern "C"

// The module's entry, looked up by this name.
#define DETCALC_MODULE_EXACT_SYMBOL "detcalc_module_det_exact"
