// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// FLINT, and the exact module that uses it, are loaded only when an exact
// value is first asked for: loading them costs more than a small run of the
// whole program. The module (Exact.cpp built as a shared library) hands out
// its functions through one table; the functions of Exact.h in the programs
// load the module and call through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "exact/Exact.h"
#include "engine/Tmatr.h"

namespace detcalc {

struct ExactFunctions {
  std::string (*detDecimal)(const Tmatr& m, int32_t n, const ExactMonitor& monitor);
  bool (*mayWrap)(const Tmatr& m, int32_t n);
};

}  // namespace detcalc

// The module's one entry point, looked up by this name.
extern "C" const detcalc::ExactFunctions* detcalc_exact_functions();
