// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the companion in-process, as a shell would run it, and keeps what it
// printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace detcalc::testing {

struct CliRun {
  int exit;
  std::string out;
  std::string err;
};

inline CliRun RunWith(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "detcalc-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit = RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
  return {exit, out.str(), err.str()};
}

}  // namespace detcalc::testing
