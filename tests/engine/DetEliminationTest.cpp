// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Det.h"
#include "engine/DetElimination.h"
#include "tests/support/FlintDet.h"
#include "tests/support/InstructionSetName.h"

namespace detcalc {
namespace {

// The cofactor expansion along the first column, evaluated over subsets of
// rows instead of by copying minors: the minor on the row set S (in its
// order) and the last |S| columns expands into the minors on S without one
// row, with the same products and sums in the same order. That keeps the
// defining value cheap enough for thousands of order-9 matrices, also in an
// instrumented build; a sample below checks it against DetByExpansion itself.
int32_t ExpansionBySubsets(const Tmatr& m, int32_t order) {
  if (order < 1) return 0;
  const auto n = static_cast<size_t>(order);
  std::vector<uint32_t> det(size_t{1} << n, 0);
  for (size_t s = 1; s < det.size(); ++s) {
    const auto size = static_cast<size_t>(__builtin_popcountll(s));
    const size_t col = n - size;
    uint32_t sum = 0;
    size_t position = 0;
    for (size_t i = 0; i < n; ++i) {
      if ((s >> i & 1) == 0) continue;
      const uint32_t a = static_cast<uint32_t>(m[i][col]);
      const uint32_t sub = size == 1 ? 1u : det[s & ~(size_t{1} << i)];
      const uint32_t term = a * sub;
      sum += (position % 2 == 0) ? term : 0u - term;
      ++position;
    }
    det[s] = sum;
  }
  return static_cast<int32_t>(det.back());
}

// Matrices that make pivoting hard: few odd entries, shared factors of two,
// zero columns, INT32_MIN, rows scaled by powers of two, repeated rows.
enum class Shape {
  Uniform,
  MostlyEven,
  MultiplesOfPowerOfTwo,
  SmallTimesPowersOfTwo,
  ZeroColumn,
  MinAndUnits,
  RowsScaled,
  Sparse,
  RepeatedRow,
  kCount
};

Tmatr RandomMatrix(std::mt19937& rng, size_t n, Shape shape) {
  auto bits = [&rng] { return static_cast<uint32_t>(rng()); };
  auto below = [&rng](uint32_t k) { return static_cast<uint32_t>(rng() % k); };
  Tmatr m = Tmatr::Zero(n, n);
  const uint32_t shift = below(24) + 1;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      uint32_t v = bits();
      switch (shape) {
        case Shape::MostlyEven:
          v = below(16) == 0 ? v | 1u : v << 1;
          break;
        case Shape::MultiplesOfPowerOfTwo:
          v <<= shift;
          break;
        case Shape::SmallTimesPowersOfTwo:
          v = (below(7) + 1) << below(32);
          break;
        case Shape::MinAndUnits: {
          const uint32_t choice[] = {0x80000000u, 0x80000000u, 0u, 1u, 0xFFFFFFFFu, 2u};
          v = choice[below(6)];
          break;
        }
        case Shape::Sparse:
          v = below(4) == 0 ? v : 0u;
          break;
        default:
          break;
      }
      m[i][j] = static_cast<int32_t>(v);
    }
  }
  if (shape == Shape::ZeroColumn && n > 1) {
    const size_t col = below(static_cast<uint32_t>(n));
    for (auto& row : m) row[col] = 0;
  }
  if (shape == Shape::RowsScaled) {
    for (auto& row : m) {
      const uint32_t s = below(12);
      for (auto& x : row) x = static_cast<int32_t>(static_cast<uint32_t>(x) << s);
    }
  }
  if (shape == Shape::RepeatedRow && n > 1) {
    m[below(static_cast<uint32_t>(n))] = m[below(static_cast<uint32_t>(n))];
  }
  return m;
}

std::string ShapeName(Shape s) {
  const char* names[] = {"Uniform",
                         "MostlyEven",
                         "MultiplesOfPowerOfTwo",
                         "SmallTimesPowersOfTwo",
                         "ZeroColumn",
                         "MinAndUnits",
                         "RowsScaled",
                         "Sparse",
                         "RepeatedRow"};
  return names[static_cast<int>(s)];
}

// Multiplies in wrapping arithmetic: the determinant of the product is the
// product of the determinants modulo 2^32 all the same.
Tmatr Multiply(const Tmatr& a, const Tmatr& b) {
  const size_t n = a.size();
  std::vector<std::vector<uint32_t>> c(n, std::vector<uint32_t>(n, 0));
  for (size_t i = 0; i < n; ++i)
    for (size_t k = 0; k < n; ++k) {
      const auto f = static_cast<uint32_t>(a[i][k]);
      if (f == 0) continue;
      for (size_t j = 0; j < n; ++j) c[i][j] += f * static_cast<uint32_t>(b[k][j]);
    }
  Tmatr out = Tmatr::Zero(n, n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) out[i][j] = static_cast<int32_t>(c[i][j]);
  return out;
}

std::string InstructionSetParamName(const ::testing::TestParamInfo<InstructionSet>& info) {
  return InstructionSetName(info.param);
}

const auto kAllInstructionSets =
    ::testing::Values(InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Baseline);

// Every instruction set path, forced in turn; a path the processor lacks is
// skipped rather than silently replaced by another.
class EliminationPath : public ::testing::TestWithParam<InstructionSet> {
 protected:
  void SetUp() override {
    if (!InstructionSetSupported(GetParam()))
      GTEST_SKIP() << InstructionSetName(GetParam()) << " is not supported by this processor";
  }
  int32_t Eliminate(const Tmatr& m, int threads = 1) const {
    const Tmatr before = m;
    const int32_t d = DetByElimination(m, static_cast<int32_t>(m.size()), {GetParam(), threads});
    EXPECT_EQ(m, before) << "the caller's matrix changed";
    return d;
  }
};

TEST(ExpansionBySubsets, AgreesWithDetByExpansion) {
  std::mt19937 rng(11);
  for (int t = 0; t < 120; ++t) {
    const auto n = static_cast<size_t>(t % 7 + 1);
    const auto shape = static_cast<Shape>(t % static_cast<int>(Shape::kCount));
    const Tmatr m = RandomMatrix(rng, n, shape);
    ASSERT_EQ(ExpansionBySubsets(m, static_cast<int32_t>(n)), DetByExpansion(m, static_cast<int32_t>(n)))
        << "n=" << n << " shape=" << ShapeName(shape);
  }
}

TEST_P(EliminationPath, EqualsExpansionOnPivotHostileSmallMatrices) {
  std::mt19937 rng(2024);
  int nonZero = 0;
  for (int t = 0; t < 4000; ++t) {
    const auto n = static_cast<size_t>(t % 9 + 1);
    const auto shape = static_cast<Shape>(t / 9 % static_cast<int>(Shape::kCount));
    const Tmatr m = RandomMatrix(rng, n, shape);
    const int32_t want = ExpansionBySubsets(m, static_cast<int32_t>(n));
    nonZero += want != 0;
    ASSERT_EQ(Eliminate(m), want) << "case " << t << ": n=" << n << " shape=" << ShapeName(shape);
  }
  EXPECT_GT(nonZero, 1000) << "the cases should not be mostly singular";
}

// Larger matrices with their exact values, built once for all paths. Orders
// straddle the 16-column blocks and the recursive splits.
struct BigCase {
  std::string name;
  Tmatr m;
  int32_t expected;
  int threads;
};

const std::vector<BigCase>& FlintCases() {
  static const std::vector<BigCase> cases = [] {
    struct Recipe {
      size_t n;
      Shape shape;
    };
    const Recipe recipes[] = {{50, Shape::Uniform},    {64, Shape::MostlyEven},
                              {97, Shape::RowsScaled}, {130, Shape::Sparse},
                              {173, Shape::Uniform},   {211, Shape::SmallTimesPowersOfTwo},
                              {300, Shape::Uniform}};
    std::mt19937 rng(77);
    std::vector<BigCase> out;
    for (const Recipe& s : recipes) {
      Tmatr m = RandomMatrix(rng, s.n, s.shape);
      if (s.n == 300)  // small entries keep the exact value quick to compute
        for (auto& row : m)
          for (auto& x : row) x = static_cast<int32_t>(static_cast<uint32_t>(x) % 201) - 100;
      const int32_t exact = testing::FlintDetWrapped(m, static_cast<int32_t>(m.size()));
      out.push_back({"n=" + std::to_string(s.n) + " " + ShapeName(s.shape), std::move(m), exact, 1});
    }
    return out;
  }();
  return cases;
}

// det(L * U) is the product of the diagonals. The diagonals mix odd numbers
// with powers of two so that pivots have to be chosen by trailing zeros; the
// cases land on a nonzero value, on INT32_MIN and on an exact multiple of
// 2^32, each also with two rows swapped. Order 520 with two threads also runs
// the shared matrix products.
const std::vector<BigCase>& TriangularProductCases() {
  static const std::vector<BigCase> cases = [] {
    struct Recipe {
      size_t n;
      int threads;
      uint32_t diagonalProduct;  // the diagonals are built to reach it
    };
    const Recipe recipes[] = {{40, 1, 0x12345679u},
                              {200, 1, 0x80000000u},
                              {131, 1, 0u},
                              {520, 2, 0xDEADBEEFu},
                              {300, 1, 0x00010000u}};
    std::mt19937 rng(5);
    std::vector<BigCase> out;
    for (const Recipe& c : recipes) {
      // The target's factor 2^v spread over L's diagonal, odd factors
      // elsewhere, and one entry of U fixed to hit the target.
      const unsigned v =
          c.diagonalProduct == 0 ? 32u : static_cast<unsigned>(__builtin_ctz(c.diagonalProduct));
      Tmatr lower = Tmatr::Zero(c.n, c.n);
      Tmatr upper = Tmatr::Zero(c.n, c.n);
      uint32_t product = 1;
      unsigned remaining = v;
      for (size_t i = 0; i < c.n; ++i) {
        const unsigned take = remaining > 3 ? 3 : remaining;
        remaining -= take;
        const uint32_t l = (static_cast<uint32_t>(rng()) | 1u) << take;
        const uint32_t u = static_cast<uint32_t>(rng()) | 1u;
        lower[i][i] = static_cast<int32_t>(l);
        upper[i][i] = static_cast<int32_t>(u);
        product *= l * u;
        for (size_t j = 0; j < i; ++j)
          if (rng() % 4 == 0) lower[i][j] = static_cast<int32_t>(rng());
        for (size_t j = i + 1; j < c.n; ++j) upper[i][j] = static_cast<int32_t>(rng());
      }
      if (c.diagonalProduct != 0) {
        // product = 2^v * odd; scale U's last diagonal entry by the odd ratio.
        const uint32_t oddHave = product >> v, oddWant = c.diagonalProduct >> v;
        uint32_t inv = oddHave;
        for (int k = 0; k < 5; ++k) inv *= 2u - oddHave * inv;
        const uint32_t fix = oddWant * inv;
        auto& last = upper[c.n - 1][c.n - 1];
        last = static_cast<int32_t>(static_cast<uint32_t>(last) * fix);
        product *= fix;
      }
      if (remaining != 0 || product != c.diagonalProduct) throw std::logic_error("bad construction");
      Tmatr m = Multiply(lower, upper);
      const std::string name = "n=" + std::to_string(c.n) + " product " + std::to_string(product);
      out.push_back({name, m, static_cast<int32_t>(product), c.threads});
      std::swap_ranges(m[0].begin(), m[0].end(), m[c.n / 2].begin());
      out.push_back({name + " rows swapped", std::move(m), static_cast<int32_t>(0u - product), c.threads});
    }
    return out;
  }();
  return cases;
}

TEST_P(EliminationPath, EqualsFlintModulo2To32) {
  for (const BigCase& c : FlintCases()) EXPECT_EQ(Eliminate(c.m, c.threads), c.expected) << c.name;
}

TEST_P(EliminationPath, ProductOfTriangularMatrices) {
  for (const BigCase& c : TriangularProductCases())
    EXPECT_EQ(Eliminate(c.m, c.threads), c.expected) << c.name;
}

// Column 0 entirely zero, and a matrix whose pivots' factors of two reach 2^32
// only in the last block: both give 0, the second only after the full run.
TEST_P(EliminationPath, SingularModulo2To32) {
  std::mt19937 rng(9);
  Tmatr m = RandomMatrix(rng, 70, Shape::Uniform);
  for (auto& row : m) row[0] = 0;
  EXPECT_EQ(Eliminate(m), 0);

  Tmatr d = Tmatr::Zero(70, 70);
  for (size_t i = 0; i < 70; ++i) d[i][i] = static_cast<int32_t>(rng() | 1u);
  d[68][68] = 1 << 16;
  d[69][69] = 1 << 16;
  for (size_t i = 0; i < 70; ++i)
    for (size_t j = i + 1; j < 70; ++j) d[i][j] = static_cast<int32_t>(rng());
  EXPECT_EQ(Eliminate(d), 0);
  d[69][69] = 1 << 15;
  EXPECT_EQ(Eliminate(d), testing::FlintDetWrapped(d, static_cast<int32_t>(d.size())));
}

// In the matrix's own block, on every path: the same value as the copying
// elimination, for every large case.
TEST_P(EliminationPath, InPlaceGivesTheSameValue) {
  for (const auto* cases : {&FlintCases(), &TriangularProductCases()}) {
    for (const BigCase& c : *cases) {
      Tmatr scratch = c.m;
      const auto n = static_cast<int32_t>(c.m.size());
      EXPECT_EQ(DetByEliminationInPlace(scratch, n, {GetParam(), c.threads}), c.expected) << c.name;
    }
  }
}

TEST_P(EliminationPath, ThreadsDoNotChangeTheValue) {
  std::mt19937 rng(3);
  const Tmatr m = RandomMatrix(rng, 450, Shape::Uniform);
  EXPECT_EQ(Eliminate(m, 2), Eliminate(m, 1));
}

// Tall column blocks are cleared by both threads, the helper from the bottom
// up. Upper triangular with its rows reversed puts each column's only pivot
// in the lowest rows, the helper's; in order, at the top. Diagonal entries
// with factors of two make a wrongly chosen pivot lose bits. Random matrices
// with few odd entries then check the pivot rule against one thread.
TEST_P(EliminationPath, SharedColumnPassesTakeTheRightPivot) {
  std::mt19937 rng(12);
  for (const size_t n : {600u, 1100u}) {
    Tmatr m = Tmatr::Zero(n, n);
    uint32_t product = 1;
    for (size_t i = 0; i < n; ++i) {
      uint32_t d = static_cast<uint32_t>(rng()) | 1u;
      if (i % 181 == 7) d <<= 2;
      m[i][i] = static_cast<int32_t>(d);
      product *= d;
      for (size_t j = i + 1; j < n; ++j) m[i][j] = static_cast<int32_t>(rng());
    }
    ASSERT_NE(product, 0u);
    EXPECT_EQ(Eliminate(m, 2), static_cast<int32_t>(product)) << "n=" << n << " in order";
    for (size_t i = 0; i < n / 2; ++i) std::swap_ranges(m[i].begin(), m[i].end(), m[n - 1 - i].begin());
    const uint32_t sign = (n / 2) % 2 == 0 ? 1u : 0u - 1u;  // n/2 row swaps
    EXPECT_EQ(Eliminate(m, 2), static_cast<int32_t>(sign * product)) << "n=" << n << " reversed";
  }
  for (const Shape shape : {Shape::Uniform, Shape::SmallTimesPowersOfTwo}) {
    const Tmatr m = RandomMatrix(rng, 1100, shape);
    EXPECT_EQ(Eliminate(m, 2), Eliminate(m, 1)) << ShapeName(shape);
  }
}

// A helper thread that cannot be created, as when the process limit is
// reached: the elimination must still give the value, on one thread.
std::thread NoThread(void (*)(void*), void*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_P(EliminationPath, NoHelperThreadGivesTheSameValue) {
  for (const BigCase& c : TriangularProductCases()) {
    const EliminationOptions options{GetParam(), 2, &NoThread};
    EXPECT_EQ(DetByElimination(c.m, static_cast<int32_t>(c.m.size()), options), c.expected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, EliminationPath, kAllInstructionSets, InstructionSetParamName);

// The same with a real limit: a child process that may not have a second
// thread (as under `ulimit -u`) computes with two threads asked for. Root
// ignores the limit, so a root child first becomes an ordinary user.
TEST(DetElimination, ProcessLimitOnThreadsStillGivesTheValue) {
  const BigCase& c = TriangularProductCases()[6];  // order 520
  ASSERT_EQ(c.m.size(), 520u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(3);
    try {
      std::thread probe([] {});
      probe.join();
      _exit(4);  // the limit does not hold here
    } catch (const std::system_error&) {
    }
    try {
      const int32_t d = DetByElimination(c.m, 520, {InstructionSet::Auto, 2});
      _exit(d == c.expected ? 0 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
  if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
    GTEST_SKIP() << "cannot limit the threads of a process here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "wrong value" : "an error");
}

TEST(DetElimination, OrderBelowOneIsZero) {
  EXPECT_EQ(DetByElimination({}, 0), 0);
  EXPECT_EQ(DetByElimination({{3}}, -1), 0);
}

// The dispatching Det must agree with the expansion on both sides of its
// cut-over to elimination.
TEST(DetElimination, DetAgreesWithExpansionAcrossTheCutOver) {
  std::mt19937 rng(8);
  for (int t = 0; t < 900; ++t) {
    const auto n = static_cast<size_t>(t % 9 + 1);
    const Tmatr m = RandomMatrix(rng, n, static_cast<Shape>(t % static_cast<int>(Shape::kCount)));
    ASSERT_EQ(Det(m, static_cast<int32_t>(n)), ExpansionBySubsets(m, static_cast<int32_t>(n)))
        << "case " << t;
  }
}

// Auto, and an instruction set this processor lacks, both run the widest one
// it has: the known value, never an illegal instruction. (The supported sets
// themselves are forced in turn by EliminationPath.)
TEST(DetElimination, AutoAndMissingInstructionSetsGiveTheKnownValue) {
  for (const InstructionSet set :
       {InstructionSet::Auto, InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Baseline}) {
    if (set != InstructionSet::Auto && InstructionSetSupported(set)) continue;
    for (const BigCase& c : TriangularProductCases())
      EXPECT_EQ(DetByElimination(c.m, static_cast<int32_t>(c.m.size()), {set, c.threads}), c.expected)
          << InstructionSetName(set) << ", " << c.name;
  }
}

}  // namespace
}  // namespace detcalc
