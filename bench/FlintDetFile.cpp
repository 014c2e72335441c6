// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reads a matrix file (n lines of n integers) into FLINT and prints
// fmpz_mat_det: the whole-process reference that bench/run.sh times beside
// detcalc-cli --exact on the same file.
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FlintDet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::vector<long>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    rows.emplace_back();
    for (long v; fields >> v;) rows.back().push_back(v);
  }
  const auto n = static_cast<slong>(rows.size());
  fmpz_t d;
  fmpz_init(d);
  detcalc::testing::FlintDetOf(
      d, n, [&rows](slong i, slong j) { return j < static_cast<slong>(rows[i].size()) ? rows[i][j] : 0; });
  fmpz_print(d);
  std::printf("\n");
  fmpz_clear(d);
  return 0;
}
