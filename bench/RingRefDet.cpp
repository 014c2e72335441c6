// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The ring reference as a whole process: read the file in one go, count its
// lines, parse n*n plain decimals with the tight loop, and eliminate with the
// same blocked kernel detcalc uses. No file rules, no commands, no FLINT.
// With THREADS 1 the kernel runs on one thread: a plain blocked program as a
// first version of this job would be. Without it, the kernel takes a second
// core as detcalc does, and the ratio measures only what the program around
// the kernel costs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "PlainParse.h"
#include "engine/DetElimination.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FILE [THREADS]\n", argv[0]);
    return 2;
  }
  const int threads = argc == 3 ? std::atoi(argv[2]) : 0;
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // The whole file in one buffer sized from fstat, filled by read() alone.
  struct stat info {};
  const size_t size = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  std::unique_ptr<char[]> text(new char[size + 1]);
  size_t used = 0;
  while (used < size) {
    const ssize_t got = ::read(fd, text.get() + used, size - used);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  const char* begin = text.get();
  const char* end = begin + used;

  size_t lines = 0;
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
    ++lines;
  if (used > 0 && end[-1] != '\n') ++lines;
  const size_t n = lines;

  detcalc::Tmatr m = detcalc::Tmatr::Zero(n, n);
  const char* p = begin;
  for (auto& row : m) detcalc::bench::ParsePlain(p, end, row.data(), n);
  std::printf("%d\n", detcalc::DetByElimination(m, static_cast<int32_t>(n),
                                                {detcalc::InstructionSet::Auto, threads}));
  return 0;
}
