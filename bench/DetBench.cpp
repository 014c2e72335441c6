// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The determinant and the reading path against their peers and against the
// machine's limit, in one run, ending in one table. bench/run.sh measures the
// whole processes first and passes their figures in through the environment
// (DETCALC_BENCH_FILE, DETCALC_BENCH_CLI_S, ...), so that the table can put
// every ratio side by side.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "FloatLu.h"
#include "PlainParse.h"
#include "engine/Det.h"
#include "engine/DetElimination.h"
#include "engine/Tmatr.h"
#include "platform/InstructionSet.h"
#include "tests/support/FlintDet.h"
#include "matrix/TextFile.h"
#include "matrix/TextLoad.h"
#include "tests/support/InstructionSetName.h"

namespace {

using detcalc::InstructionSet;
using detcalc::Tmatr;
using detcalc::bench::Collector;
using detcalc::bench::Env;
using detcalc::bench::Result;

Tmatr RandomMatrix(int n, uint32_t seed) {
  std::mt19937 rng(seed);
  Tmatr m = Tmatr::Zero(static_cast<size_t>(n), static_cast<size_t>(n));
  for (auto& row : m)
    for (auto& x : row) x = static_cast<int32_t>(rng());
  return m;
}

const Tmatr& Matrix(int n) {
  static std::map<int, Tmatr> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, RandomMatrix(n, 1000u + static_cast<uint32_t>(n))).first;
  return it->second;
}

// Results the table needs beyond the timings, by benchmark name.
std::map<std::string, std::string> g_notes;

// ---- determinant ---------------------------------------------------------

void BM_Expansion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Tmatr& m = Matrix(n);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::DetByExpansion(m, n));
}

void BM_Elimination(benchmark::State& state, InstructionSet instructionSet, int threads) {
  const int n = static_cast<int>(state.range(0));
  const Tmatr& m = Matrix(n);
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::DetByElimination(m, n, {instructionSet, threads}));
}

void BM_Flint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Tmatr& m = Matrix(n);
  int32_t value = 0;
  for (auto _ : state) value = detcalc::testing::FlintDetWrapped(m, static_cast<int32_t>(m.size()));
  g_notes["BM_Flint/" + std::to_string(n)] = value == detcalc::Det(m, n) ? "agrees" : "DIFFERS";
}

std::vector<double> ToDouble(const Tmatr& m) {
  std::vector<double> a;
  a.reserve(m.size() * m.size());
  for (const auto& row : m)
    for (int32_t x : row) a.push_back(x);
  return a;
}

void BM_OpenBlasLu(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a0 = ToDouble(Matrix(n));
  for (auto _ : state) {
    std::vector<double> a = a0;
    benchmark::DoNotOptimize(detcalc::bench::FloatLuDet(a, n));
  }
}

// How often the rounded floating-point determinant is wrong modulo 2^32, on
// matrices of small entries (-99..99, as in the generated file).
std::string FloatWrongRate(int n, int samples) {
  std::mt19937 rng(static_cast<uint32_t>(n) * 31u);
  int wrong = 0;
  for (int s = 0; s < samples; ++s) {
    Tmatr m = Tmatr::Zero(static_cast<size_t>(n), static_cast<size_t>(n));
    for (auto& row : m)
      for (auto& x : row) x = static_cast<int32_t>(rng() % 199) - 99;
    std::vector<double> a = ToDouble(m);
    wrong += detcalc::bench::FloatLuDet(a, n) != detcalc::Det(m, n);
  }
  return std::to_string(wrong) + "/" + std::to_string(samples);
}

// The compute floor: uint32 multiply-adds in registers, in the form and
// instruction mix of engine/DetKernelImpl.inc's MicroKernel for the same set
// (the same vector code and target, so the same instructions), with no memory
// traffic beyond L1. Per step k it loads NV vectors of a panel of B,
// broadcasts one value of A per row (vpbroadcastd) and does one vpmulld and
// one vpaddd per row and vector into MR x NV accumulators: AVX-512 MR 8,
// NV 2 of 16 lanes; AVX2 MR 6, NV 2 of 8 lanes. Returns a checksum of the
// accumulators, so that none is dropped.
constexpr int kMaddSteps = 64;  // steps k per sweep, as a slice of the kernel

typedef uint32_t MaddVec16 __attribute__((vector_size(64)));
typedef uint32_t MaddVec8 __attribute__((vector_size(32)));

template <class Vec, int kMR, int kNV>
__attribute__((always_inline)) inline uint32_t MaddLoop(int sweeps) {
  constexpr int kW = sizeof(Vec) / sizeof(uint32_t);
  alignas(64) uint32_t a[kMaddSteps * kMR];
  alignas(64) uint32_t b[kMaddSteps * kW * kNV];
  for (uint32_t i = 0; i < kMaddSteps * kMR; ++i) a[i] = i * 2654435761u;
  for (uint32_t i = 0; i < kMaddSteps * kW * kNV; ++i) b[i] = i * 40503u;
  Vec acc[kMR][kNV] = {};
  for (int sweep = 0; sweep < sweeps; ++sweep) {
    const uint32_t* pa = a;
    const uint32_t* pb = b;
    for (int k = 0; k < kMaddSteps; ++k) {
      Vec bv[kNV];
#pragma GCC unroll 8
      for (int v = 0; v < kNV; ++v) bv[v] = *reinterpret_cast<const Vec*>(pb + v * kW);
#pragma GCC unroll 16
      for (int i = 0; i < kMR; ++i) {
        const uint32_t s = pa[i];
#pragma GCC unroll 8
        for (int v = 0; v < kNV; ++v) acc[i][v] += bv[v] * s;
      }
      pa += kMR;
      pb += kW * kNV;
    }
    // The operands are read again on every sweep, as the kernel reads its
    // panels.
    benchmark::ClobberMemory();
  }
  Vec sum = {};
  for (auto& row : acc)
    for (auto& v : row) sum += v;
  uint32_t total = 0;
  for (int l = 0; l < kW; ++l) total += sum[l];
  return total;
}

__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,bmi,bmi2"))) uint32_t MaddLoopAvx512(int sweeps) {
  return MaddLoop<MaddVec16, 8, 2>(sweeps);
}

__attribute__((target("avx2,bmi,bmi2"))) uint32_t MaddLoopAvx2(int sweeps) {
  return MaddLoop<MaddVec8, 6, 2>(sweeps);
}

// Multiply-adds per sweep, and sweeps per timed round (some 10 ms at a
// core's peak).
double MaddsPerSweep(InstructionSet set) {
  return set == InstructionSet::Avx512 ? kMaddSteps * 8.0 * 32 : kMaddSteps * 6.0 * 16;
}
int SweepsPerRound(InstructionSet set) { return set == InstructionSet::Avx512 ? 60000 : 120000; }

// One timed round: `threads` threads (this one and threads - 1 more) each run
// the loop for `set` on their own operands and accumulators, released
// together once all are running; the time runs from the release to the last
// one's end. Returns multiply-adds per second, all threads together.
double MaddRound(InstructionSet set, int threads) {
  using Clock = std::chrono::steady_clock;
  const int sweeps = SweepsPerRound(set);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<Clock::time_point> ends(static_cast<size_t>(threads));
  std::vector<uint32_t> sums(static_cast<size_t>(threads));
  auto work = [&](int t) {
    ready.fetch_add(1);
    while (!go.load(std::memory_order_acquire)) {
    }
    sums[static_cast<size_t>(t)] =
        set == InstructionSet::Avx512 ? MaddLoopAvx512(sweeps) : MaddLoopAvx2(sweeps);
    ends[static_cast<size_t>(t)] = Clock::now();
  };
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) others.emplace_back(work, t);
  while (ready.load() < threads - 1) std::this_thread::yield();
  const Clock::time_point start = Clock::now();
  go.store(true, std::memory_order_release);
  ready.fetch_add(1);
  work(0);
  for (auto& t : others) t.join();
  benchmark::DoNotOptimize(sums.data());
  const Clock::time_point end = *std::max_element(ends.begin(), ends.end());
  const double seconds = std::chrono::duration<double>(end - start).count();
  return MaddsPerSweep(set) * sweeps * threads / seconds;
}

// The peak multiply-add rate of `threads` cores on the set the elimination
// kernel takes here (`forced`: on that set instead, where it runs). The
// counter "madd" is the best round: the peak, which other work on the
// machine can only lower.
void BM_MaddRate(benchmark::State& state, int threads, InstructionSet forced) {
  const InstructionSet set = forced == InstructionSet::Auto ? detcalc::BestInstructionSet() : forced;
  if (set == InstructionSet::Baseline || !detcalc::InstructionSetSupported(set)) {
    state.SkipWithError("the kernel has no vector multiply-add on this processor");
    return;
  }
  double best = 0;
  for (auto _ : state) best = std::max(best, MaddRound(set, threads));
  state.counters["madd"] = best;
  state.SetLabel(detcalc::InstructionSetName(set));
}

// ---- reading ---------------------------------------------------------------

std::string BenchFile() {
  const char* f = std::getenv("DETCALC_BENCH_FILE");
  return f != nullptr ? f : "";
}

size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

void BM_ReadIntegers(benchmark::State& state) {
  const std::string path = BenchFile();
  const auto buffer = static_cast<size_t>(state.range(0));
  const int64_t n = detcalc::LoadFile(path);
  for (auto _ : state) {
    detcalc::TextFile f(nullptr, buffer);
    if (f.Assign(path) != detcalc::kOk || f.Reset() != detcalc::kOk)
      state.SkipWithError("cannot open the bench file");
    int code = 0;
    uint32_t sum = 0;
    for (int64_t i = 0; i < n * n; ++i) sum += static_cast<uint32_t>(f.ReadInteger(code));
    benchmark::DoNotOptimize(sum);
    static_cast<void>(f.Close());  // read only: nothing to lose
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(path)));
}

// What Execute does: ReadIntegers a row at a time into the matrix, with its
// quick path and, for a large file, its second thread (`threads` as in
// ReadAheadOptions: 0 when a core is free, 1 never, 2 always); `shape`: with
// the shape check that the command line asks for. The matrix is touched
// once, before the timed reads.
void ReadRows(benchmark::State& state, bool shape, int threads) {
  const std::string path = BenchFile();
  const int64_t n = detcalc::LoadFile(path);
  detcalc::Tmatr m = detcalc::Tmatr::Zero(static_cast<size_t>(n), static_cast<size_t>(n));
  detcalc::ReadAheadOptions ahead;
  ahead.threads = threads;
  for (auto _ : state) {
    detcalc::TextFile f(nullptr, detcalc::TextFile::kDefaultBufferSize, InstructionSet::Auto, ahead);
    if (f.Assign(path) != detcalc::kOk || f.Reset() != detcalc::kOk)
      state.SkipWithError("cannot open the bench file");
    if (shape) f.ExpectSquare(n, false);
    f.ReadAheadInto(m.Block(), m.Stride(), m.size(), m.Cols());
    uint32_t sum = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      int code = 0;
      f.ReadIntegers(m[i].data(), m[i].size(), code);
      sum += static_cast<uint32_t>(m[i][0]);
    }
    f.EndReadAhead();
    benchmark::DoNotOptimize(sum);
    static_cast<void>(f.Close());  // read only: nothing to lose
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(path)));
}

// The parse floor: the file read in one go, then the tight decimal loop.
void BM_ParseFloor(benchmark::State& state) {
  const std::string path = BenchFile();
  const int64_t n = detcalc::LoadFile(path);
  const size_t size = FileSize(path);
  std::unique_ptr<char[]> text(new char[size]);
  std::vector<int32_t> values(static_cast<size_t>(n * n));
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    in.read(text.get(), static_cast<std::streamsize>(size));
    const char* p = text.get();
    benchmark::DoNotOptimize(detcalc::bench::ParsePlain(p, p + size, values.data(), values.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_CountLines(benchmark::State& state) {
  const std::string path = BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(detcalc::LoadFile(path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(path)));
}

// Every chunk handed on and kept, as the window's text box takes it.
struct KeepingSink final : detcalc::LoadSink {
  std::string bytes;
  void Size(uint64_t size) override { bytes.reserve(static_cast<size_t>(size)); }
  void Chunk(const char* data, size_t size) override { bytes.append(data, size); }
};

void BM_LoadText(benchmark::State& state) {
  const std::string path = BenchFile();
  for (auto _ : state) {
    KeepingSink sink;
    benchmark::DoNotOptimize(detcalc::LoadFile(path, &sink));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileSize(path)));
}

// ---- the table -------------------------------------------------------------

std::string Fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

void Row(const std::string& what, const std::string& value, const std::string& ratio = "") {
  std::printf("| %-52s | %14s | %-44s |\n", what.c_str(), value.c_str(), ratio.c_str());
}

// What the table reads: the timings by name and the compute floor.
struct Figures {
  const std::map<std::string, Result>& results;
  double maddRate;   // one core; 0 when not measured
  double maddRate2;  // two cores together; 0 when not measured

  // Seconds per iteration; 0 when not measured.
  double T(const std::string& name) const {
    auto it = results.find(name);
    return it == results.end() ? 0.0 : it->second.seconds;
  }
  double BytesRate(const std::string& name) const {
    auto it = results.find(name);
    return it == results.end() ? 0.0 : it->second.Counter("bytes_per_second");
  }
  // n^3/3 multiply-adds at the measured rate, one core.
  double Floor(int n) const { return maddRate == 0 ? 0.0 : std::pow(n, 3) / 3.0 / maddRate; }
  // The same at the two-core rate.
  double Floor2(int n) const { return maddRate2 == 0 ? 0.0 : std::pow(n, 3) / 3.0 / maddRate2; }
};

std::string Secs(double s) {
  if (s == 0) return std::string("-");
  if (s < 1e-3) return Fmt("%.2f us", s * 1e6);
  return Fmt(s < 0.01 ? "%.6f s" : "%.4f s", s);
}

std::string Ratio(double a, double b) { return (a == 0 || b == 0) ? std::string("-") : Fmt("%.2f", a / b); }

const char* Verdict(bool ok) { return ok ? "met" : "NOT met"; }

// One whole-process measurement from run.sh, for the targets.
// One whole-process comparison: ref1 is the ring reference on one thread
// (the yardstick of the 0.8 target), ref the same with a second core.
struct Whole {
  int n;
  double cli, ref1, ref, floors, kb;
};

void PrintDeterminantRows(const Figures& f) {
  const std::string set = detcalc::InstructionSetName(detcalc::BestInstructionSet());
  Row("uint32 multiply-add rate, one core (" + set + ")", Fmt("%.1f G/s", f.maddRate / 1e9),
      "floor(n) = n^3/3 / rate");
  Row("uint32 multiply-add rate, two cores (" + set + ")", Fmt("%.1f G/s", f.maddRate2 / 1e9),
      "x one core " + Ratio(f.maddRate2, f.maddRate) + "; floor2(n) = n^3/3 / rate");
  if (f.T("BM_MaddRateAvx2") > 0)
    Row("uint32 multiply-add rate, one core (avx2)",
        Fmt("%.1f G/s", f.results.at("BM_MaddRateAvx2").Counter("madd") / 1e9), "");
  Row("Det instruction set chosen here", detcalc::InstructionSetName(detcalc::BestInstructionSet()),
      std::to_string(std::thread::hardware_concurrency()) + " hardware threads");
  Row("Det by elimination (below): helper thread only when a core is idle", "", "");
  for (int n = 6; n <= 11; ++n)
    Row("Det by expansion, n=" + std::to_string(n), Secs(f.T("BM_Expansion/" + std::to_string(n))),
        n == 10 ? "elimination is " + Ratio(f.T("BM_Expansion/10"), f.T("BM_Elimination/10")) + "x faster"
                : "");
  for (int n : {10, 100, 500, 1000, 2000, 4000}) {
    const std::string s = std::to_string(n);
    const double e = f.T("BM_Elimination/" + s);
    Row("Det by elimination, n=" + s, Secs(e),
        n >= 500 ? "x floor " + Ratio(e, f.Floor(n)) + "; dgetrf/Det " + Ratio(f.T("BM_OpenBlasLu/" + s), e)
                 : "");
  }
  for (int n : {2000, 4000}) {
    const std::string s = std::to_string(n);
    const double e = f.T("BM_Elimination1T/" + s);
    Row("Det by elimination, one core, n=" + s, Secs(e), "x floor " + Ratio(e, f.Floor(n)));
  }
  for (int n : {2000, 4000}) {
    const std::string s = std::to_string(n);
    const double e = f.T("BM_Elimination2T/" + s);
    Row("Det by elimination, helper thread forced, n=" + s, Secs(e),
        "x floor(one core) " + Ratio(e, f.Floor(n)) + ", x floor(two) " + Ratio(e, f.Floor2(n)));
  }
  Row("Det, AVX2 path, one core, n=1000", Secs(f.T("BM_EliminationAvx2/1000")),
      "x AVX-512 path " + Ratio(f.T("BM_EliminationAvx2/1000"), f.T("BM_Elimination1T/1000")));
  Row("Det, baseline x86-64 path, one core, n=1000", Secs(f.T("BM_EliminationBaseline/1000")),
      "x AVX-512 path " + Ratio(f.T("BM_EliminationBaseline/1000"), f.T("BM_Elimination1T/1000")));
  Row("compute floor, n=2000 (one core / two cores)", Secs(f.Floor(2000)), Secs(f.Floor2(2000)));
  Row("compute floor, n=4000, one core", Secs(f.Floor(4000)), "");
  for (int n : {10, 100, 500}) {
    const std::string s = std::to_string(n);
    const std::string name = "BM_Flint/" + s;
    auto note = g_notes.find(name);
    Row("FLINT fmpz_mat_det (exact), n=" + s, Secs(f.T(name)),
        "FLINT/Det " + Ratio(f.T(name), f.T("BM_Elimination/" + s)) + "; mod 2^32 " +
            (note == g_notes.end() ? "-" : note->second));
  }
  for (int n : {100, 500, 1000, 2000, 4000}) {
    const std::string s = std::to_string(n);
    Row("OpenBLAS dgetrf (float LU), n=" + s, Secs(f.T("BM_OpenBlasLu/" + s)),
        "Det is " + Ratio(f.T("BM_OpenBlasLu/" + s), f.T("BM_Elimination/" + s)) + "x faster");
  }
  for (int n : {3, 6, 10, 16, 25, 100}) {
    Row("float LU wrong mod 2^32, entries -99..99, n=" + std::to_string(n),
        FloatWrongRate(n, n <= 25 ? 200 : 20), "wrong/samples");
  }
}

void PrintReadingRows(const Figures& f) {
  for (int size : {128, 4096, 65536, 1 << 20}) {
    auto it = f.results.find("BM_ReadIntegers/" + std::to_string(size));
    if (it != f.results.end())
      Row("ReadInteger (whole file), buffer " + std::to_string(size) + " bytes",
          Fmt("%.0f MB/s", it->second.Counter("bytes_per_second") / 1e6),
          static_cast<size_t>(size) == detcalc::TextFile::kDefaultBufferSize ? "(the default)" : "");
  }
  if (f.BytesRate("BM_ReadRows") > 0) {
    Row("ReadIntegers by rows (Execute's reader)", Fmt("%.0f MB/s", f.BytesRate("BM_ReadRows") / 1e6),
        "target >= 450 MB/s; x ReadInteger " +
            Ratio(f.BytesRate("BM_ReadRows"), f.BytesRate("BM_ReadIntegers/65536")));
    Row("parse floor (read in one go, tight decimal loop)",
        Fmt("%.0f MB/s", f.BytesRate("BM_ParseFloor") / 1e6),
        "reader / floor " + Ratio(f.BytesRate("BM_ReadRows"), f.BytesRate("BM_ParseFloor")));
  }
  if (f.BytesRate("BM_ReadRowsShape") > 0)
    Row("ReadIntegers by rows with the shape check (detcalc-cli)",
        Fmt("%.0f MB/s", f.BytesRate("BM_ReadRowsShape") / 1e6),
        "x without " + Ratio(f.BytesRate("BM_ReadRowsShape"), f.BytesRate("BM_ReadRows")));
  for (const char* name : {"BM_CountLines", "BM_LoadText"}) {
    auto it = f.results.find(name);
    if (it != f.results.end())
      Row(std::string(name) == "BM_CountLines" ? "LoadFile, counting lines only"
                                               : "LoadFile with the bytes kept",
          Fmt("%.0f MB/s", it->second.Counter("bytes_per_second") / 1e6), "");
  }
}

// detcalc-cli and its peers as whole processes, at the order of the bench
// file (measured by run.sh); returns the figures for the targets.
std::vector<Whole> PrintProcessRows(const Figures& f) {
  std::vector<Whole> wholes;
  const double fileMb = Env("DETCALC_BENCH_FILE_BYTES") / 1e6;
  const double n = Env("DETCALC_BENCH_ORDER");
  const double cli = Env("DETCALC_BENCH_CLI_S");
  const double lu = Env("DETCALC_BENCH_LU_S");
  if (cli > 0) {
    const std::string o = std::to_string(static_cast<int>(n));
    Row("detcalc-cli whole process, n=" + o + ", " + Fmt("%.1f MB", fileMb), Secs(cli),
        "float-LU process / cli " + Ratio(lu, cli) + " (target >= 2)");
    Row("float LU whole process (read + dgetrf), same file", Secs(lu),
        "cli / float-LU process " + Ratio(cli, lu) + " (target <= 0.35 at n=2000)");
    const double ref1 = Env("DETCALC_BENCH_REF1_S");
    Row("ring reference, one thread (read, tight parse, kernel)", Secs(ref1),
        "cli / reference " + Ratio(cli, ref1) + " (target <= 0.8)");
    const double ref = Env("DETCALC_BENCH_REF_S");
    Row("ring reference, second core as detcalc takes it", Secs(ref),
        "cli / reference " + Ratio(cli, ref) + " (the cost around the kernel)");
    const double parseFloor = f.T("BM_ParseFloor");
    const double floors = parseFloor + f.Floor(static_cast<int>(n));
    Row("parse floor + compute floor (one core), same n", Secs(floors),
        "cli / floors " + Ratio(cli, floors) + " (target <= 1.3)");
    const double rss = Env("DETCALC_BENCH_CLI_RSS_KB") / 1024.0;
    Row("detcalc-cli peak memory", Fmt("%.1f MiB", rss),
        "limit 1.3 x 4n^2 + 8 MiB = " + Fmt("%.1f MiB", 1.3 * 4 * n * n / (1 << 20) + 8));
    Row("ring reference process peak memory", Fmt("%.1f MiB", Env("DETCALC_BENCH_REF_RSS_KB") / 1024.0), "");
    Row("float LU process peak memory", Fmt("%.1f MiB", Env("DETCALC_BENCH_LU_RSS_KB") / 1024.0), "");
    Row("detcalc-cli whole process, 4x4 file (start-up)", Secs(Env("DETCALC_BENCH_SMALL_CLI_S")),
        "x reference process " + Ratio(Env("DETCALC_BENCH_SMALL_CLI_S"), Env("DETCALC_BENCH_SMALL_REF_S")));
  }
  if (cli > 0)
    wholes.push_back({static_cast<int>(n), cli, Env("DETCALC_BENCH_REF1_S"), Env("DETCALC_BENCH_REF_S"),
                      f.T("BM_ParseFloor") + f.Floor(static_cast<int>(n)), Env("DETCALC_BENCH_CLI_RSS_KB")});
  return wholes;
}

// The same at larger orders: "bytes cli_s cli_kb ref_s ref_kb ref1_s" from
// run.sh.
// The parse floor there is the file size at the floor's rate on the file
// above.
void PrintLargerOrderRows(const Figures& f, std::vector<Whole>& wholes) {
  const double floorRate = f.BytesRate("BM_ParseFloor");
  for (int more : {4000, 8000, 16000}) {
    const char* v = std::getenv(("DETCALC_BENCH_AT_" + std::to_string(more)).c_str());
    if (v == nullptr) continue;
    double bytes = 0, cs = 0, ckb = 0, rs = 0, rkb = 0, r1s = 0;
    if (std::sscanf(v, "%lf %lf %lf %lf %lf %lf", &bytes, &cs, &ckb, &rs, &rkb, &r1s) != 6) continue;
    const std::string o = std::to_string(more);
    const double m = more;
    Row("detcalc-cli whole process, n=" + o + ", " + Fmt("%.1f MB", bytes / 1e6), Secs(cs),
        "cli / reference, one thread " + Ratio(cs, r1s) + " (target <= 0.8); second core " + Ratio(cs, rs));
    const double floorsAt = (floorRate > 0 ? bytes / floorRate : 0) + f.Floor(more);
    Row("parse floor + compute floor (one core), n=" + o, Secs(floorsAt),
        "cli / floors " + Ratio(cs, floorsAt) + " (target <= 1.3)");
    Row("detcalc-cli peak memory, n=" + o, Fmt("%.1f MiB", ckb / 1024.0),
        "limit 1.3 x 4n^2 + 8 MiB = " + Fmt("%.1f MiB", 1.3 * 4 * m * m / (1 << 20) + 8) + "; reference " +
            Fmt("%.1f MiB", rkb / 1024.0));
    wholes.push_back({more, cs, r1s, rs, floorsAt, ckb});
  }
}

// The window's figures, from WindowBench through run.sh.
void PrintWindowRows() {
  const double winOpen = Env("DETCALC_BENCH_WIN_OPEN_S");
  if (winOpen <= 0) return;
  Row("window Open (Button2Click), offscreen", Secs(winOpen),
      "LoadFile " + Secs(Env("DETCALC_BENCH_WIN_LOADFILE_S")) + ", memo text " +
          Secs(Env("DETCALC_BENCH_WIN_MEMOTEXT_S")));
  Row("window Execute (Button3Click)", Secs(Env("DETCALC_BENCH_WIN_EXEC_S")), "");
  Row("window whole process (start, Open, Execute, exit)", Secs(Env("DETCALC_BENCH_WIN_PROCESS_S")),
      "peak " + Fmt("%.1f MiB", Env("DETCALC_BENCH_WIN_RSS_KB") / 1024.0));
}

void PrintTargets(const Figures& f, const std::vector<Whole>& wholes) {
  std::printf("\nTargets:\n");
  const double e2000 = f.T("BM_Elimination/2000");
  const double e4000 = f.T("BM_Elimination1T/4000");
  std::printf(
      "  n=2000: dgetrf/Det = %s (>= 5: %s); Det/floor(one core) = %s (<= 2: %s), "
      "Det/floor(two cores) = %s\n",
      Ratio(f.T("BM_OpenBlasLu/2000"), e2000).c_str(),
      Verdict(e2000 > 0 && f.T("BM_OpenBlasLu/2000") / e2000 >= 5), Ratio(e2000, f.Floor(2000)).c_str(),
      Verdict(e2000 > 0 && e2000 / f.Floor(2000) <= 2), Ratio(e2000, f.Floor2(2000)).c_str());
  std::printf("  n=4000, one core: Det/floor = %s (<= 2: %s)\n", Ratio(e4000, f.Floor(4000)).c_str(),
              Verdict(e4000 > 0 && e4000 / f.Floor(4000) <= 2));
  const double n = Env("DETCALC_BENCH_ORDER");
  const double cli = Env("DETCALC_BENCH_CLI_S");
  const double lu = Env("DETCALC_BENCH_LU_S");
  if (cli > 0) {
    const double rssBytes = Env("DETCALC_BENCH_CLI_RSS_KB") * 1024.0;
    const double limitBytes = 3 * 4 * n * n + Env("DETCALC_BENCH_FILE_BYTES");
    std::printf(
        "  detcalc-cli: float-LU process / cli = %s (>= 2: %s); peak %.1f MiB vs limit %.1f MiB (%s)\n",
        Ratio(lu, cli).c_str(), Verdict(lu / cli >= 2), rssBytes / (1 << 20), limitBytes / (1 << 20),
        Verdict(rssBytes < limitBytes));
    std::printf("  n=%d: cli / float-LU process = %s (<= 0.35: %s)\n", static_cast<int>(n),
                Ratio(cli, lu).c_str(), Verdict(cli / lu <= 0.35));
  }
  for (const Whole& w : wholes) {
    const double limit = 1.3 * 4.0 * w.n * w.n + 8.0 * (1 << 20);
    std::printf(
        "  n=%d whole process: cli / reference on one thread = %s (<= 0.8: %s), with a second core %s; "
        "cli / (parse + compute floor) = %s (<= 1.3: %s); peak %.1f MiB vs 1.3 x 4n^2 + 8 MiB = %.1f MiB "
        "(%s)\n",
        w.n, Ratio(w.cli, w.ref1).c_str(), Verdict(w.ref1 > 0 && w.cli / w.ref1 <= 0.8),
        Ratio(w.cli, w.ref).c_str(), Ratio(w.cli, w.floors).c_str(),
        Verdict(w.floors > 0 && w.cli / w.floors <= 1.3), w.kb / 1024.0, limit / (1 << 20),
        Verdict(w.kb * 1024.0 <= limit));
  }
  if (f.BytesRate("BM_ReadRows") > 0)
    std::printf(
        "  number reader: %.0f MB/s (>= 450: %s; stretch 1000: %s); %.2f x the parse floor\n",
        f.BytesRate("BM_ReadRows") / 1e6, Verdict(f.BytesRate("BM_ReadRows") >= 450e6),
        Verdict(f.BytesRate("BM_ReadRows") >= 1000e6),
        f.BytesRate("BM_ParseFloor") > 0 ? f.BytesRate("BM_ReadRows") / f.BytesRate("BM_ParseFloor") : 0.0);
  if (Env("DETCALC_BENCH_SMALL_CLI_S") > 0)
    std::printf("  start-up (4x4 file): cli %s, reference process %s, ratio %s\n",
                Secs(Env("DETCALC_BENCH_SMALL_CLI_S")).c_str(),
                Secs(Env("DETCALC_BENCH_SMALL_REF_S")).c_str(),
                Ratio(Env("DETCALC_BENCH_SMALL_CLI_S"), Env("DETCALC_BENCH_SMALL_REF_S")).c_str());
}

void PrintTable(const Collector& c) {
  auto madd = [&c](const char* name) {
    auto it = c.results.find(name);
    return it == c.results.end() ? 0.0 : it->second.Counter("madd");
  };
  const Figures f{c.results, madd("BM_MaddRate"), madd("BM_MaddRate2C")};

  std::printf("\n");
  Row("measure", "value", "ratio");
  std::printf("|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(16, '-').c_str(),
              std::string(46, '-').c_str());
  PrintDeterminantRows(f);
  PrintReadingRows(f);
  std::vector<Whole> wholes = PrintProcessRows(f);
  PrintLargerOrderRows(f, wholes);
  PrintWindowRows();
  PrintTargets(f, wholes);
}

}  // namespace

int main(int argc, char** argv) {
  using benchmark::RegisterBenchmark;
  const auto ms = benchmark::kMillisecond;
  // --madd-rates: the two peak rates alone, "ONE_CORE TWO_CORES SET" on
  // standard output, for bench/run.sh's whole-process floors.
  bool maddOnly = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--madd-rates")
      maddOnly = true;
    else
      args.push_back(argv[i]);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  RegisterBenchmark("BM_MaddRate", BM_MaddRate, 1, InstructionSet::Auto)->Unit(ms)->UseRealTime();
  RegisterBenchmark("BM_MaddRate2C", BM_MaddRate, 2, InstructionSet::Auto)->Unit(ms)->UseRealTime();
  if (maddOnly) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto rate = [&collector](const char* name) {
      auto it = collector.results.find(name);
      return it == collector.results.end() ? 0.0 : it->second.Counter("madd");
    };
    std::printf("%.6g %.6g %s\n", rate("BM_MaddRate"), rate("BM_MaddRate2C"),
                detcalc::InstructionSetName(detcalc::BestInstructionSet()));
    benchmark::Shutdown();
    return 0;
  }
  if (detcalc::BestInstructionSet() == InstructionSet::Avx512)
    RegisterBenchmark("BM_MaddRateAvx2", BM_MaddRate, 1, InstructionSet::Avx2)->Unit(ms)->UseRealTime();
  RegisterBenchmark("BM_Expansion", BM_Expansion)->DenseRange(6, 11)->Unit(ms);
  RegisterBenchmark("BM_Elimination", BM_Elimination, InstructionSet::Auto, 0)
      ->ArgsProduct({{10, 100, 500, 1000, 2000, 4000}})
      ->Unit(ms)
      ->UseRealTime();
  RegisterBenchmark("BM_Elimination1T", BM_Elimination, InstructionSet::Auto, 1)
      ->ArgsProduct({{1000, 2000, 4000}})
      ->Unit(ms)
      ->UseRealTime();
  RegisterBenchmark("BM_Elimination2T", BM_Elimination, InstructionSet::Auto, 2)
      ->ArgsProduct({{2000, 4000}})
      ->Unit(ms)
      ->UseRealTime();
  RegisterBenchmark("BM_EliminationAvx2", BM_Elimination, InstructionSet::Avx2, 1)->Arg(1000)->Unit(ms);
  RegisterBenchmark("BM_EliminationBaseline", BM_Elimination, InstructionSet::Baseline, 1)
      ->Arg(1000)
      ->Unit(ms);
  RegisterBenchmark("BM_Flint", BM_Flint)->Arg(10)->Arg(100)->Unit(ms);
  RegisterBenchmark("BM_Flint", BM_Flint)->Arg(500)->Unit(ms)->Iterations(1);
  RegisterBenchmark("BM_OpenBlasLu", BM_OpenBlasLu)
      ->ArgsProduct({{100, 500, 1000, 2000, 4000}})
      ->Unit(ms)
      ->UseRealTime();
  if (!BenchFile().empty()) {
    RegisterBenchmark("BM_ReadIntegers", BM_ReadIntegers)
        ->ArgsProduct({{128, 4096, 65536, 1 << 20}})
        ->Unit(ms)
        ->UseRealTime();
    // What Execute does, with the thread count the reading may take (0: a
    // second thread when a core is free).
    struct ReadRowsCase {
      const char* name;
      bool shape;
      int threads;
    };
    for (const ReadRowsCase c :
         {ReadRowsCase{"BM_ReadRows", false, 0}, ReadRowsCase{"BM_ReadRowsShape", true, 0},
          ReadRowsCase{"BM_ReadRowsAlone", false, 1}, ReadRowsCase{"BM_ReadRowsTwoThreads", false, 2}})
      RegisterBenchmark(c.name, [c](benchmark::State& s) { ReadRows(s, c.shape, c.threads); })
          ->Unit(ms)
          ->UseRealTime();
    RegisterBenchmark("BM_ParseFloor", BM_ParseFloor)->Unit(ms)->UseRealTime();
    RegisterBenchmark("BM_CountLines", BM_CountLines)->Unit(ms)->UseRealTime();
    RegisterBenchmark("BM_LoadText", BM_LoadText)->Unit(ms)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintTable(collector);
  benchmark::Shutdown();
  return 0;
}
