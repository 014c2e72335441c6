// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact module's table of functions (see LazyExact.h).
#include "exact/Exact.h"
#include "exact/LazyExact.h"

extern "C" __attribute__((visibility("default"))) const detcalc::ExactFunctions*
detcalc_exact_functions() {
  static const detcalc::ExactFunctions table{&detcalc::ExactDetDecimal, &detcalc::MayWrap};
  return &table;
}
