// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether this process has mapped FLINT, for the tests that show which
// runs never load it.
#pragma once

#include <fstream>
#include <string>

namespace detcalc::testing {

inline bool FlintLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libflint") != std::string::npos) return true;
  return false;
}

}  // namespace detcalc::testing
