// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact determinant of wide entries, one method a process, so that
// bench/run.sh can put each one's peak memory beside its time:
//   detcalc_bench_wide N BITS detcalc|flint
// builds the same N x N matrix of BITS-bit entries of random sign every
// time, computes its determinant through libdetcalc's any-size form or
// FLINT's fmpz_mat_det, and prints the seconds taken and a hash of the
// decimal value. Each method first computes a determinant that takes the
// same path (the whole matrix's up to order 100, where that is quick; the
// top-left 24 x 24 block's above), so that neither pays for loading its
// code and its first allocations.
#include <detcalc/detcalc.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: detcalc_bench_wide N BITS detcalc|flint\n");
    return 2;
  }
  const size_t n = std::strtoul(argv[1], nullptr, 10);
  const int bits = std::atoi(argv[2]);
  const bool flint = std::strcmp(argv[3], "flint") == 0;
  const size_t kWarm = n <= 100 ? n : 24;
  std::mt19937_64 rng(n * 1000 + static_cast<size_t>(bits));
  const size_t limbs = static_cast<size_t>(bits + 31) / 32;
  std::vector<uint32_t> store(n * n * limbs);
  std::vector<detcalc_integer> a(n * n);
  fmpz_mat_t m;
  fmpz_mat_init(m, static_cast<slong>(n), static_cast<slong>(n));
  for (size_t e = 0; e < n * n; ++e) {
    uint32_t* l = &store[e * limbs];
    for (size_t k = 0; k < limbs; ++k) l[k] = static_cast<uint32_t>(rng());
    if (bits % 32 != 0) l[limbs - 1] &= (1u << (bits % 32)) - 1;
    const int sign = (rng() & 1) != 0 ? 1 : -1;
    a[e] = {sign, limbs, l};
    if (flint) {
      fmpz* f = fmpz_mat_entry(m, static_cast<slong>(e / n), static_cast<slong>(e % n));
      for (size_t k = limbs; k-- > 0;) {
        fmpz_mul_2exp(f, f, 32);
        fmpz_add_ui(f, f, l[k]);
      }
      if (sign < 0) fmpz_neg(f, f);
    }
  }
  std::string value;
  double seconds = 0;
  if (flint) {
    fmpz_t d;
    fmpz_init(d);
    if (n >= kWarm) {
      fmpz_mat_t warm;
      fmpz_mat_window_init(warm, m, 0, 0, kWarm, kWarm);
      fmpz_mat_det(d, warm);
      fmpz_mat_window_clear(warm);
    }
    const auto start = std::chrono::steady_clock::now();
    fmpz_mat_det(d, m);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char* text = fmpz_get_str(nullptr, 10, d);
    value = text;
    flint_free(text);
    fmpz_clear(d);
  } else {
    char* text = nullptr;
    if (n >= kWarm && detcalc_det_exact_big(a.data(), kWarm, n, nullptr, &text) == DETCALC_OK)
      detcalc_free(text);
    const auto start = std::chrono::steady_clock::now();
    const int status = detcalc_det_exact_big(a.data(), n, n, nullptr, &text);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != DETCALC_OK) {
      std::fprintf(stderr, "%s %s\n", detcalc_strerror(status), detcalc_error_detail());
      return 1;
    }
    value = text;
    detcalc_free(text);
  }
  fmpz_mat_clear(m);
  std::printf("%.4f %zx\n", seconds, std::hash<std::string>{}(value));
  return 0;
}
