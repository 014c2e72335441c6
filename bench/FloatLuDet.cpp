// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floating-point way to the same answer, as a whole process: read the
// file (order = number of lines, then n*n numbers), LU-factorise with
// OpenBLAS's dgetrf, multiply U's diagonal, round, reduce modulo 2^32. The
// yardstick for detcalc-cli's whole-process time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "FloatLu.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> text;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
    text.insert(text.end(), chunk, chunk + got);
  std::fclose(in);
  text.push_back('\0');

  long lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\n') ++lines;
  if (text.size() > 1 && text[text.size() - 2] != '\n') ++lines;
  const int n = static_cast<int>(lines);

  std::vector<double> a(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  const char* p = text.data();
  for (double& x : a) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    x = static_cast<double>(v);
    p = end;
  }

  const std::optional<int32_t> det = detcalc::bench::FloatLuDet(a, n);
  if (!det) {
    std::printf("overflow\n");
    return 0;
  }
  std::printf("%d\n", *det);
  return 0;
}
