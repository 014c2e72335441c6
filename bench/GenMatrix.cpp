// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes an n x n matrix file of small numbers (-99..99), or with "full"
// of the whole 32-bit range, one row a line: the input of the
// whole-process measurements in bench/run.sh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv) {
  const bool full = argc == 4 && std::string(argv[3]) == "full";
  if (argc != 3 && !full) {
    std::fprintf(stderr, "usage: %s ORDER FILE [full]\n", argv[0]);
    return 2;
  }
  const int n = std::atoi(argv[1]);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || n < 1) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937 rng(2000);
  std::string line;
  for (int i = 0; i < n; ++i) {
    line.clear();
    for (int j = 0; j < n; ++j) {
      if (j > 0) line += ' ';
      line += full ? std::to_string(static_cast<int32_t>(rng()))
                   : std::to_string(static_cast<int>(rng() % 199) - 99);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
