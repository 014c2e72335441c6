// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <istream>
#include <new>

#include "cli/Cli.h"
#include "cli/StdStreams.h"
#include "matrix/OsFiles.h"

namespace {

constexpr char kOutOfMemory[] = "detcalc-cli: Out of memory.\n";

// Throwing std::bad_alloc takes memory for the exception itself. The C++
// runtime keeps a reserve for that, made when it starts; when even that
// could not be had, the first failed allocation would abort instead of
// throwing. A reserve of our own, given back the first time memory runs
// out, lets that throw succeed.
void* gReserve = nullptr;

void GiveBackReserve() {
  std::free(gReserve);
  gReserve = nullptr;
  std::set_new_handler(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  detcalc::ReserveStandardDescriptors();
  detcalc::IgnoreFileSizeSignal();
  gReserve = std::malloc(64 * 1024);
  if (gReserve == nullptr) {
    [[maybe_unused]] const ssize_t written = ::write(2, kOutOfMemory, sizeof kOutOfMemory - 1);
    return 1;
  }
  std::set_new_handler(&GiveBackReserve);
  // Everything that may allocate stays inside: under a tight memory limit
  // even the input buffer may not be had, and that is "Out of memory.", not
  // an abort.
  try {
    detcalc::FdInputBuffer stdinBuffer(0);
    std::istream in(&stdinBuffer);
    const auto columns = [] {
      struct winsize size {};
      return ::ioctl(2, TIOCGWINSZ, &size) == 0 ? static_cast<int>(size.ws_col) : 0;
    };
    return detcalc::RunCli(argc, argv, in, std::cout, std::cerr, ::isatty(2) == 1, columns);
  } catch (const std::bad_alloc&) {
    [[maybe_unused]] const ssize_t written = ::write(2, kOutOfMemory, sizeof kOutOfMemory - 1);
    return 1;
  }
}
