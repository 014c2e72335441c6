// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What libdetcalc's C interface adds to a determinant: each call copies the
// caller's rows into the engine's padded matrix (and, for the exact value,
// goes through the library's module and returns a malloc'd string). Timed
// side by side with the calls detcalc-cli makes in process on its matrix,
// Det (or DetInPlace on a fresh copy) and ExactDetDecimal.
#include <detcalc/detcalc.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/Det.h"
#include "exact/Exact.h"
#include "engine/Tmatr.h"

namespace {

struct Input {
  std::vector<int32_t> rows;  // n x n, row-major
  detcalc::Tmatr matrix;      // the same values, as the command fills it
};

Input Make(int32_t n, bool fullRange) {
  std::mt19937_64 rng(static_cast<uint64_t>(n) * 2 + fullRange);
  std::uniform_int_distribution<int32_t> value(fullRange ? INT32_MIN : -100, fullRange ? INT32_MAX : 100);
  Input in;
  in.rows.resize(static_cast<size_t>(n) * n);
  for (int32_t& v : in.rows) v = value(rng);
  in.matrix = detcalc::Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i)
    std::memcpy(in.matrix[i].data(), &in.rows[static_cast<size_t>(i) * n], n * sizeof(int32_t));
  return in;
}

void BM_Det32Api(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Input in = Make(n, true);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc_det32(in.rows.data(), n, n));
}

// Det copies the matrix into its working block itself, as the library does.
void BM_Det32Engine(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Input in = Make(n, true);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::Det(in.matrix, n));
}

void BM_ExactApi(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Input in = Make(n, state.range(1) != 0);
  for (auto _ : state) {
    char* text = nullptr;
    if (detcalc_det_exact(in.rows.data(), n, n, &text) != DETCALC_OK) state.SkipWithError("failed");
    detcalc_free(text);
  }
}

void BM_ExactEngine(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  const Input in = Make(n, state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::ExactDetDecimal(in.matrix, n));
}

}  // namespace

int main(int argc, char** argv) {
  using Bench = void (*)(benchmark::State&);
  using Named = std::pair<const char*, Bench>;
  const int32_t orders32[] = {4, 100, 1000};
  const int32_t ordersExact[] = {10, 100, 300};
  // Interleaved, so that a change in the machine's load falls on both.
  for (const int32_t n : orders32)
    for (auto [name, fn] : {Named{"det32 api", BM_Det32Api}, Named{"det32 engine", BM_Det32Engine}})
      benchmark::RegisterBenchmark(name, fn)->Arg(n)->UseRealTime()->MinTime(0.5);
  for (const int32_t n : ordersExact)
    for (const int full : {0, 1})
      for (auto [name, fn] : {Named{"exact api", BM_ExactApi}, Named{"exact engine", BM_ExactEngine}})
        benchmark::RegisterBenchmark(name, fn)->Args({n, full})->UseRealTime()->MinTime(0.5);
  benchmark::Initialize(&argc, argv);
  detcalc::bench::Collector c;
  benchmark::RunSpecifiedBenchmarks(&c);

  std::printf(
      "\nlibdetcalc's C interface against the engine calls detcalc-cli makes in process, "
      "measured side by side in this run (ratio above 1: the library is slower):\n\n");
  std::printf("| %-28s | %12s | %12s | %6s |\n", "call, order, entries", "C interface", "in process",
              "ratio");
  std::printf("|------------------------------|--------------|--------------|--------|\n");
  auto row = [&](const std::string& what, const std::string& api, const std::string& engine) {
    if (!c.results.count(api) || !c.results.count(engine)) return;
    const double a = c.results.at(api).seconds, e = c.results.at(engine).seconds;
    std::printf("| %-28s | %9.3f ms | %9.3f ms | %6.3f |\n", what.c_str(), a * 1e3, e * 1e3, a / e);
  };
  for (const int32_t n : orders32)
    row("det32, " + std::to_string(n) + ", full range", "det32 api/" + std::to_string(n),
        "det32 engine/" + std::to_string(n));
  for (const int32_t n : ordersExact)
    for (const int full : {0, 1}) {
      const std::string order = std::to_string(n);
      std::string args = "/";
      args.append(order).append("/").append(full ? "1" : "0");
      std::string what = "exact, ";
      what.append(order).append(full ? ", full range" : ", -100..100");
      row(what, "exact api" + args, "exact engine" + args);
    }
  return 0;
}
