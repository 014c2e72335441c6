// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <iostream>
#include <istream>

#include "cli/Cli.h"
#include "cli/StdStreams.h"

int main(int argc, char** argv) {
  detcalc::ReserveStandardDescriptors();
  detcalc::FdInputBuffer stdinBuffer(0);
  std::istream in(&stdinBuffer);
  return detcalc::RunCli(argc, argv, in, std::cout, std::cerr);
}
