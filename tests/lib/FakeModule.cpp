// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A module that speaks the exact module's interface and answers 42 to every
// call: where the library must never pick it up, a 42 shows that it did.
#include <cstdlib>
#include <cstring>

#include "exact/ModuleAbi.h"

extern "C" __attribute__((visibility("default"))) const int detcalc_module_abi = kDetcalcModuleAbi;

extern "C" __attribute__((visibility("default"))) int detcalc_module_det_exact(DetcalcModuleCall* call) {
  call->decimal = static_cast<char*>(std::malloc(3));
  if (call->decimal == nullptr) return DETCALC_ERROR_NO_MEMORY;
  std::memcpy(call->decimal, "42", 3);
  return DETCALC_OK;
}
