// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <istream>
#include <new>

#include "cli/Cli.h"
#include "cli/StdStreams.h"

int main(int argc, char** argv) {
  detcalc::ReserveStandardDescriptors();
  // Everything that may allocate stays inside: under a tight memory limit
  // even the input buffer may not be had, and that is "Out of memory.", not
  // an abort.
  try {
    detcalc::FdInputBuffer stdinBuffer(0);
    std::istream in(&stdinBuffer);
    const auto columns = [] {
      struct winsize size{};
      return ::ioctl(2, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
    };
    return detcalc::RunCli(argc, argv, in, std::cout, std::cerr, ::isatty(2) == 1, columns);
  } catch (const std::bad_alloc&) {
    static constexpr char kMessage[] = "detcalc-cli: Out of memory.\n";
    [[maybe_unused]] const ssize_t written = ::write(2, kMessage, sizeof kMessage - 1);
    return 1;
  }
}
