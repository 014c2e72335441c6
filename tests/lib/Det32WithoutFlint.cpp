// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A program that asks libdetcalc for 32-bit determinants does not load
// FLINT; its first exact call does. Exit status 0 when both hold.
#include <detcalc/detcalc.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/FlintLoaded.h"

using detcalc::testing::FlintLoaded;

int main() {
  const int32_t a[9] = {2, 0, 1, 1, 3, 2, 1, 1, 2};
  const int32_t det = detcalc_det32(a, 3, 3);
  const bool before = FlintLoaded();
  char* text = nullptr;
  const int status = detcalc_det_exact(a, 3, 3, &text);
  const bool after = FlintLoaded();
  std::printf("det32 %d, FLINT loaded after it: %s; exact %s, FLINT loaded after it: %s\n", det,
              before ? "yes" : "no", status == DETCALC_OK ? text : detcalc_strerror(status),
              after ? "yes" : "no");
  const bool right = det == 6 && status == DETCALC_OK && std::string(text) == "6";
  detcalc_free(text);
  return right && !before && after ? 0 : 1;
}
