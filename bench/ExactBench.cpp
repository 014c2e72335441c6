// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact determinant beside FLINT's fmpz_mat_det, measured in the same
// run on the same matrices, by order, entry range and the shapes that take
// the longest paths; then the whole-process figures that bench/run.sh
// measured (DETCALC_BENCH_EXACT_* variables), and the targets. Every pair of
// values is compared: a difference is reported and fails the run.
// The "window note" rows time the bound check and exact value that the
// window works out in the background after Execute.
#include <benchmark/benchmark.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/MayWrap.h"
#include "exact/Exact.h"
#include "exact/ModularKernel.h"
#include "platform/InstructionSet.h"
#include "tests/support/FlintDet.h"
#include "tests/support/InstructionSetName.h"
#include "tests/support/KnownMatrices.h"

namespace {

using detcalc::Tmatr;
using detcalc::bench::Collector;
using detcalc::bench::Env;
using detcalc::testing::FlintDet;
using detcalc::testing::Random;
using detcalc::testing::Rng;
using detcalc::testing::ShuffleRows;
using detcalc::testing::UpperTriangular;

// Fixes the last argument at INT32_MAX, which leaves the (n, rng) signature that Shape::make
// needs. Shapes() can then hold the function directly, and BM_Note can call it the same way.
Tmatr Unimodular(int32_t n, Rng& rng) { return detcalc::testing::Unimodular(n, rng, INT32_MAX); }
Tmatr PowerOfTwo(int32_t n, Rng& rng) { return detcalc::testing::PowerDeterminant(n, rng, 2); }

// The name does three jobs: it labels the table row, seeds the shape's generator in main, and
// forms part of the key in Values() and Matrices(). Two shapes with the same name and order would
// overwrite each other's entries.
struct Shape {
  const char* name;
  std::vector<int32_t> orders;
  std::function<Tmatr(int32_t, Rng&)> make;
};

// main walks this list twice, once to register the benchmarks and once to print the table, and
// rebuilds the same keys from it both times.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"entries -100..100", {100, 200, 500, 1000}, [](int32_t n, Rng& r) { return Random(n, r, -100, 100); }},
      {"full 32-bit range",
       {100, 200, 500},
       [](int32_t n, Rng& r) { return Random(n, r, INT32_MIN, INT32_MAX); }},
      {"singular (repeated row, full range)",
       {100, 200, 500},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, INT32_MIN, INT32_MAX);
         // Two equal rows make the determinant 0 while the other entries stay random. This needs n
         // of at least 2, since at n = 1 the row would only be copied onto itself.
         m[n - 1] = m[0];
         return m;
       }},
      {"det 1, entries near 2^31", {100, 200}, Unimodular},
      {"det 2^n, small entries", {100, 200, 500}, PowerOfTwo},
      {"common factor 65521",
       {100, 200},
       [](int32_t n, Rng& r) {
         // The narrow range keeps the products below inside int32_t: -32768 * 65521 = -2146992128
         // and 32767 * 65521 = 2146926607. Every entry is then a multiple of 65521, so the
         // determinant is divisible by 65521^n.
         Tmatr m = Random(n, r, -32768, 32767);
         for (auto& row : m)
           for (auto& v : row) v *= 65521;
         return m;
       }},
      {"upper triangular, full range", {100, 200}, UpperTriangular},
      // The same with its rows shuffled: badly conditioned, and no longer
      // recognisably triangular.
      {"shuffled triangular, full range",
       {100, 200},
       [](int32_t n, Rng& r) { return ShuffleRows(UpperTriangular(n, r), r); }},
  };
  return shapes;
}

// Values by benchmark name, to compare ours with FLINT's.
std::map<std::string, std::string>& Values() {
  static std::map<std::string, std::string> values;
  return values;
}

std::map<std::string, Tmatr>& Matrices() {
  // main fills this before any benchmark runs. The benchmarks look matrices up with operator[],
  // which would insert an empty matrix for an unknown key instead of failing.
  static std::map<std::string, Tmatr> matrices;
  return matrices;
}

// For example "full 32-bit range n=200". Registration and report both build their keys here, with
// "ours " or "flint " put in front, so the two must not drift apart.
std::string Key(const Shape& s, int32_t n) { return std::string(s.name) + " n=" + std::to_string(n); }

void BM_Ours(benchmark::State& state, std::string key) {
  const Tmatr& m = Matrices()[key];
  const auto n = static_cast<int32_t>(m.size());
  std::string v;
  for (auto _ : state) v = detcalc::ExactDetDecimal(m, n);
  // Stored after the timed loop, so the map access costs no measured time. If the library calls
  // the function again to settle its iteration count, the same key is simply overwritten.
  Values()["ours " + key] = v;
}

void BM_Flint(benchmark::State& state, std::string key) {
  const Tmatr& m = Matrices()[key];
  std::string v;
  for (auto _ : state) v = FlintDet(m);
  Values()["flint " + key] = v;
}

// What the window's note computes below its order limit (the bound check,
// then the exact value), for full-range entries, whose bound always allows
// wrapping, and for the slowest shape (determinant 1 with entries near
// 2^31), at orders around the limit.
void BM_Note(benchmark::State& state, bool unimodular) {
  const auto n = static_cast<int32_t>(state.range(0));
  // Seeding with the order gives the same matrix each time the library calls this function for
  // that order. The matrix is built before the timed loop.
  Rng rng(static_cast<uint64_t>(n));
  const Tmatr m = unimodular ? Unimodular(n, rng) : Random(n, rng, INT32_MIN, INT32_MAX);
  for (auto _ : state) {
    // Both steps run in every iteration whatever the bound check returns, so the time is their
    // sum. DoNotOptimize keeps the compiler from dropping the unused results.
    benchmark::DoNotOptimize(detcalc::MayWrap(m, n));
    benchmark::DoNotOptimize(detcalc::ExactDetDecimal(m, n));
  }
}

// Switches unit at 10 ms: 0.0042 gives "4.20 ms" and 0.25 gives "0.250 s".
std::string Secs(double s) {
  char buf[32];
  if (s < 0.01)
    std::snprintf(buf, sizeof buf, "%.2f ms", s * 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.3f s", s);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Shape& s : Shapes()) {
    // One generator serves all orders of a shape in turn, so changing an earlier order changes the
    // later matrices too. Other shapes are unaffected, as they have their own seeds.
    Rng rng(std::hash<std::string>{}(s.name));
    for (const int32_t n : s.orders) {
      const std::string key = Key(s, n);
      Matrices()[key] = s.make(n, rng);
      // One run each for the large ones: FLINT takes seconds there.
      const bool large = n >= 500 || (n >= 200 && s.orders.size() <= 3);
      auto* ours = benchmark::RegisterBenchmark(("ours " + key).c_str(), BM_Ours, key);
      auto* flint = benchmark::RegisterBenchmark(("flint " + key).c_str(), BM_Flint, key);
      for (auto* b : {ours, flint}) {
        // Wall-clock time matters here because work done on a helper thread would not show in the
        // main thread's CPU time.
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        // Order 200 is a single run for shapes with at most three orders, but is still repeated
        // for "entries -100..100", which has four. Order 100 is always repeated.
        if (large) b->Iterations(1);
      }
    }
  }
  benchmark::RegisterBenchmark("window note, full range", BM_Note, false)
      ->Arg(150)
      ->Arg(170)
      ->Arg(180)
      ->Arg(190)
      ->Arg(200)
      ->Arg(250)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("window note, det 1 near 2^31", BM_Note, true)
      ->Arg(150)
      ->Arg(180)
      ->Arg(200)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Takes the library's own flags, such as a name filter, out of argv, so it has to come before
  // the run.
  benchmark::Initialize(&argc, argv);
  Collector c;
  benchmark::RunSpecifiedBenchmarks(&c);

  // Cleared by any pair that differs, in either table. Rows skipped for lack of a result leave it
  // unchanged.
  bool allSame = true;
  std::printf(
      "\nExact determinant, ours (%s kernel, helper thread when a second core exists) "
      "and FLINT's fmpz_mat_det, measured side by side in this run:\n\n",
      detcalc::InstructionSetName(detcalc::Resolve(detcalc::InstructionSet::Auto)));
  std::printf("| %-44s | %6s | %11s | %11s | %7s | %-5s |\n", "matrix", "n", "ours", "FLINT", "ratio",
              "same");
  // Each dash count is the column width plus 2 for the spaces beside it, for example 44 + 2 = 46.
  // Change it together with the formats above and below.
  std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(8, '-').c_str(),
              std::string(13, '-').c_str(), std::string(13, '-').c_str(), std::string(9, '-').c_str(),
              std::string(7, '-').c_str());
  for (const Shape& s : Shapes()) {
    for (const int32_t n : s.orders) {
      const std::string key = Key(s, n);
      // A name filter can leave out either side. Skipping here keeps at() below from throwing.
      if (!c.results.count("ours " + key) || !c.results.count("flint " + key)) continue;
      const double ours = c.results.at("ours " + key).seconds, flint = c.results.at("flint " + key).seconds;
      const bool same = Values()["ours " + key] == Values()["flint " + key];
      allSame = allSame && same;
      std::printf("| %-44s | %6d | %11s | %11s | %7.3f | %-5s |\n", s.name, n, Secs(ours).c_str(),
                  Secs(flint).c_str(), ours / flint, same ? "yes" : "NO");
    }
  }
  std::printf("\nWindow note: bound check and exact value\n");
  for (const auto& [name, r] : c.results)
    if (name.rfind("window note", 0) == 0) std::printf("  %-40s %s\n", name.c_str(), Secs(r.seconds).c_str());

  // Whole processes, measured by bench/run.sh on the same files.
  struct Whole {
    // The middle of the variable names: "500_SMALL" leads to DETCALC_BENCH_EXACT_500_SMALL_OURS_S
    // and its siblings.
    const char* tag;
    const char* what;
  };
  const Whole wholes[] = {{"500_SMALL", "n=500, entries -99..99"},
                          {"500_FULL", "n=500, full 32-bit range"},
                          {"1000_SMALL", "n=1000, entries -99..99"}};
  bool any = false;
  for (const Whole& w : wholes) {
    const std::string base = std::string("DETCALC_BENCH_EXACT_") + w.tag + "_";
    const double ours = Env((base + "OURS_S").c_str()), flint = Env((base + "FLINT_S").c_str());
    // A time of zero or less counts as not measured, which also keeps the divisor of the ratio
    // positive.
    if (ours <= 0 || flint <= 0) continue;
    // The heading waits for the first measured row, so no empty table appears when there is none.
    if (!any) {
      std::printf(
          "\nWhole process, best of three (bench/run.sh): detcalc-cli --exact FILE and a "
          "program reading the same file into FLINT's fmpz_mat_det:\n\n");
      std::printf("| %-26s | %9s | %9s | %7s | %-30s | %-5s |\n", "file", "ours", "FLINT", "ratio",
                  "peak memory: --exact / 32-bit", "same");
      std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(11, '-').c_str(),
                  std::string(11, '-').c_str(), std::string(9, '-').c_str(), std::string(32, '-').c_str(),
                  std::string(7, '-').c_str());
      any = true;
    }
    const double rss = Env((base + "OURS_RSS_KB").c_str()), rss32 = Env((base + "CLI_RSS_KB").c_str());
    // Only exactly 1 counts as equal. Anything else prints NO and makes the program exit with 1.
    const bool same = Env((base + "SAME").c_str()) == 1;
    allSame = allSame && same;
    char mem[64];
    // From KB to MiB: 204800 and 102400 print as "200.0 / 100.0 MiB = 2.00". Without a 32-bit
    // figure the ratio prints as 0.00 and the target line says "not measured".
    std::snprintf(mem, sizeof mem, "%.1f / %.1f MiB = %.2f", rss / 1024, rss32 / 1024,
                  rss32 > 0 ? rss / rss32 : 0.0);
    std::printf("| %-26s | %9s | %9s | %7.3f | %-30s | %-5s |\n", w.what, Secs(ours).c_str(),
                Secs(flint).c_str(), ours / flint, mem, same ? "yes" : "NO");
    // Only the 0.33 limit is tested; the stretch figure is just printed. A missed target does not
    // change the exit status.
    std::printf("    target: ratio <= 0.33 (stretch 0.2): %s; memory <= 4x: %s\n",
                ours / flint <= 0.33 ? "met" : "NOT met",
                rss32 > 0 ? (rss <= 4 * rss32 ? "met" : "NOT met") : "not measured");
  }
  std::printf("\nSame value as FLINT on every input: %s\n", allSame ? "yes" : "NO");
  benchmark::Shutdown();
  return allSame ? 0 : 1;
}
