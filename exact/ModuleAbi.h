// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the library meets its exact module: one C function, looked up by
// name, that takes a checked call and gives a status. No C++ exception and
// no C++ type crosses, so the two may be built apart as long as they agree
// on kDetcalcModuleAbi.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "detcalc/detcalc.h"

extern "C" {

enum DetcalcEntries {
  kDetcalcEntriesInt32 = 0,  // int32_t
  kDetcalcEntriesInt64 = 1,  // int64_t
  kDetcalcEntriesBig = 2     // detcalc_integer, every one checked
};

// One exact determinant, its arguments checked by the library: n >= 1,
// n <= INT32_MAX, row_stride >= n, every entry's place within the address
// space, no zero row or column. `limbs` is the most 32-bit limbs any entry
// takes in two's complement (1 when every entry fits in 32 bits).
struct DetcalcModuleCall {
  int entries;  // a DetcalcEntries
  const void* a;
  size_t n;
  size_t row_stride;
  size_t limbs;
  detcalc_progress_fn progress;  // may be NULL
  void* user_data;
  char* decimal;  // out: from malloc, on DETCALC_OK
};

using DetcalcModuleExact = int (*)(DetcalcModuleCall* call);

}  // extern "C"

// The module's entry and the version of this interface it speaks, looked up
// by these names.
#define DETCALC_MODULE_EXACT_SYMBOL "detcalc_module_det_exact"
#define DETCALC_MODULE_ABI_SYMBOL "detcalc_module_abi"
constexpr int kDetcalcModuleAbi = 2;
