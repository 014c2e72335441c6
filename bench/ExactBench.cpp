// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Time of the exact determinant by order and entry size; kExactMaxOrder in
// engine/Exact.h is chosen from these numbers.
#include <benchmark/benchmark.h>

#include <climits>
#include <random>

#include "engine/Exact.h"

namespace {

using detcalc::Tmatr;

Tmatr RandomMatrix(int32_t n, int32_t lo, int32_t hi) {
  std::mt19937 rng(static_cast<uint32_t>(n));
  std::uniform_int_distribution<int32_t> value(lo, hi);
  Tmatr m(n, std::vector<int32_t>(n));
  for (auto& row : m)
    for (auto& v : row) v = value(rng);
  return m;
}

// Full-range entries: the slowest case, the exact value has about 32n bits.
void BM_ExactFullRange(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Tmatr m = RandomMatrix(n, INT32_MIN, INT32_MAX);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// Single-digit entries, as hand-written matrix files usually hold.
void BM_ExactSmall(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Tmatr m = RandomMatrix(n, -9, 9);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// Every entry a multiple of one large prime: the determinant has a large
// factor in every invariant factor, the hard case for the exact method, with
// entries still spanning the full range.
void BM_ExactCommonFactor(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Tmatr m = RandomMatrix(n, -32768, 32767);
  for (auto& row : m)
    for (auto& v : row) v *= 65521;
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// Upper triangular with full-range entries: every invariant factor can be
// large, so almost all of the value's 31n bits come from the slow path.
void BM_ExactTriangular(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Tmatr m = RandomMatrix(n, INT32_MIN, INT32_MAX);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < i; ++j) m[i][j] = 0;
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// Determinant 1 with entries grown by row operations towards the full
// range: the bound is large and no divisor helps, so every bit of the bound
// is paid for.
void BM_ExactUnimodular(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::mt19937 rng(static_cast<uint32_t>(n));
  std::uniform_int_distribution<int32_t> pick(0, n - 1), factor(-3, 3);
  std::vector<std::vector<int64_t>> w(n, std::vector<int64_t>(n, 0));
  for (int32_t i = 0; i < n; ++i) w[i][i] = 1;
  for (int64_t step = 0, failures = 0; failures < 20 * int64_t{n} * n; ++step) {
    const int32_t i = pick(rng), j = pick(rng), c = factor(rng);
    if (i == j || c == 0) continue;
    bool fits = true;
    for (int32_t k = 0; k < n && fits; ++k) {
      const int64_t v = w[i][k] + c * w[j][k];
      fits = v >= INT32_MIN && v <= INT32_MAX;
    }
    if (!fits) {
      ++failures;
      continue;
    }
    for (int32_t k = 0; k < n; ++k) w[i][k] += c * w[j][k];
  }
  Tmatr m(n, std::vector<int32_t>(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t k = 0; k < n; ++k) m[i][k] = static_cast<int32_t>(w[i][k]);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// A repeated row among full-range ones: the value is 0.
void BM_ExactSingular(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Tmatr m = RandomMatrix(n, INT32_MIN, INT32_MAX);
  m[n - 1] = m[0];
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
}

// The cheap check that decides whether the exact value is needed at all.
void BM_MayWrap(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Tmatr m = RandomMatrix(n, -9, 9);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::MayWrap(m, n));
}

// The whole note at the order limit, the longest the window waits for it.
void BM_ExactNoteAtLimit(benchmark::State& state) {
  const int32_t n = detcalc::kExactMaxOrder;
  const Tmatr m = RandomMatrix(n, INT32_MIN, INT32_MAX);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactNote(m, n, 0));
}

BENCHMARK(BM_ExactFullRange)->Arg(10)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(300)->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSmall)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Arg(400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactCommonFactor)->Arg(10)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactTriangular)->Arg(10)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactUnimodular)->Arg(10)->Arg(50)->Arg(100)->Arg(150)->Arg(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSingular)->Arg(10)->Arg(50)->Arg(100)->Arg(150)->Arg(200)->Arg(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MayWrap)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactNoteAtLimit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
