// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The floating-point way to the same answer, as a whole process: read the
// file (order = number of lines, then n*n numbers), LU-factorise with
// OpenBLAS's dgetrf, multiply U's diagonal, round, reduce modulo 2^32. The
// yardstick for detcalc-cli's whole-process time.
#include <lapacke.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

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
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.insert(text.end(), chunk, chunk + got);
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

  std::vector<lapack_int> piv(static_cast<size_t>(n) + 1);
  double det = n > 0 ? 1.0 : 0.0;
  if (n > 0 && LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, a.data(), n, piv.data()) >= 0) {
    for (int i = 0; i < n; ++i) {
      det *= a[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(i)];
      if (piv[static_cast<size_t>(i)] != i + 1) det = -det;
    }
  }
  if (!std::isfinite(det)) {
    std::printf("overflow\n");
    return 0;
  }
  double r = std::fmod(std::nearbyint(det), 4294967296.0);
  if (r < 0) r += 4294967296.0;
  std::printf("%d\n", static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r))));
  return 0;
}
