// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <iostream>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  return detcalc::RunCli(argc, argv, std::cin, std::cout, std::cerr);
}
