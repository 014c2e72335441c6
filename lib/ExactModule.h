// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The one loader of the exact module (exact/Module.cpp), which holds the
// exact method and FLINT with it: loaded on the first exact call, so that a
// program that only asks for 32-bit values never maps FLINT.
#pragma once

#include "exact/ModuleAbi.h"

namespace detcalc::lib {

// The module's entry into `entry`, loading the module on the first call
// that succeeds. DETCALC_OK; DETCALC_ERROR_NO_MEMORY when the address space
// had no room for it; DETCALC_ERROR_UNAVAILABLE when it is missing, damaged
// or of another version (detcalc_error_detail says which). A failure is not
// kept: the next call tries again.
int LoadExactModule(DetcalcModuleExact& entry);

}  // namespace detcalc::lib
