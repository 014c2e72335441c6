// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Our exact determinant against FLINT's, the independent reference, on
// random matrices of many shapes, orders and entry ranges, including the
// shapes that take the longest path (singular, determinant +-1 with large
// entries, a large power of two, a common factor), under every instruction
// set this machine has.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Det.h"
#include "exact/Exact.h"
#include "exact/ModularKernel.h"
#include "tests/support/FailingShare.h"
#include "tests/support/FlintDet.h"
#include "tests/support/InstructionSetName.h"
#include "tests/support/KnownMatrices.h"

namespace detcalc {
namespace {

using testing::FlintDet;

constexpr InstructionSet kEverySet[] = {InstructionSet::Avx512, InstructionSet::Avx2,
                                        InstructionSet::Baseline};
using testing::PowerDeterminant;
using testing::Random;
using testing::Rng;
using testing::ShuffleRows;
using testing::SmallDeterminant;
using testing::Unimodular;
using testing::UpperTriangular;

// Rank n - drop: the last `drop` rows are sums of two earlier rows, with
// entries kept small enough not to overflow.
Tmatr RankDeficient(int32_t n, Rng& rng, int32_t drop, int64_t range) {
  Tmatr m = Random(n, rng, -range, range);
  std::uniform_int_distribution<int32_t> pick(0, n - drop - 1);
  for (int32_t r = n - drop; r < n; ++r) {
    const int32_t a = pick(rng), b = pick(rng);
    for (int32_t j = 0; j < n; ++j) m[r][j] = m[a][j] + m[b][j];
  }
  return m;
}

// A product of an n x r and an r x n matrix: rank at most r.
Tmatr LowRank(int32_t n, Rng& rng, int32_t r) {
  const Tmatr a = Random(n, rng, -50, 50), b = Random(n, rng, -50, 50);
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = 0; k < r; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

struct Shape {
  const char* name;
  std::vector<int32_t> orders;
  std::function<Tmatr(int32_t, Rng&)> make;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"digits",
       {1, 2, 3, 7, 8, 9, 31, 64, 65, 100, 130},
       [](int32_t n, Rng& r) { return Random(n, r, -9, 9); }},
      {"bytes", {8, 40, 97}, [](int32_t n, Rng& r) { return Random(n, r, -128, 127); }},
      {"halfWords", {8, 50, 90}, [](int32_t n, Rng& r) { return Random(n, r, -32768, 32767); }},
      {"fullRange",
       {1, 2, 3, 5, 8, 16, 33, 70, 129},
       [](int32_t n, Rng& r) { return Random(n, r, INT32_MIN, INT32_MAX); }},
      {"nonNegative", {10, 60}, [](int32_t n, Rng& r) { return Random(n, r, 0, INT32_MAX); }},
      {"extremesOnly",
       {8, 20, 45},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, 0, 1);
         for (auto& row : m)
           for (auto& v : row) v = v ? INT32_MIN : INT32_MAX;
         return m;
       }},
      {"repeatedRow",
       {8, 9, 40, 100},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, INT32_MIN, INT32_MAX);
         m[n - 1] = m[0];
         return m;
       }},
      {"rowSums", {8, 30, 77}, [](int32_t n, Rng& r) { return RankDeficient(n, r, 3, (int64_t{1} << 29)); }},
      {"lowRank", {8, 25, 70}, [](int32_t n, Rng& r) { return LowRank(n, r, n / 3); }},
      {"unimodularLarge", {8, 12, 30, 60}, [](int32_t n, Rng& r) { return Unimodular(n, r, INT32_MAX); }},
      {"powerOfTwo", {8, 40, 90}, [](int32_t n, Rng& r) { return PowerDeterminant(n, r, 2); }},
      {"powerOfMinusThree", {8, 25}, [](int32_t n, Rng& r) { return PowerDeterminant(n, r, -3); }},
      {"commonFactor",
       {8, 30, 60},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, -32768, 32767);
         for (auto& row : m)
           for (auto& v : row) v *= 65521;
         return m;
       }},
      // Different factors on different rows and columns, some whole lines
      // of -2^31 and 2^30, which the method takes out before the rest.
      {"lineFactors",
       {8, 30, 75},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, -20, 20);
         for (int32_t i = 0; i < n; ++i)
           for (int32_t j = 0; j < n; ++j) m[i][j] *= (i % 7 + 1) * (j % 5 + 1) * 1000;
         for (int32_t j = 0; j < n; ++j) {
           m[1][j] = (j % 3 == 0) ? INT32_MIN : 0;
           m[2][j] = (j % 2 == 0) ? (1 << 30) : -(1 << 30);
         }
         m[1][1] = INT32_MIN;
         return m;
       }},
      {"upperTriangular", {8, 50, 80}, UpperTriangular},
      {"lowerTriangularWithZeroPivot",
       {8, 40},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, INT32_MIN, INT32_MAX);
         for (int32_t i = 0; i < n; ++i)
           for (int32_t j = i + 1; j < n; ++j) m[i][j] = 0;
         m[n / 2][n / 2] = 0;
         return m;
       }},
      // Rows of a triangular matrix shuffled: no longer triangular, and as
      // badly conditioned as before.
      {"shuffledTriangular",
       {8, 40, 70},
       [](int32_t n, Rng& r) { return ShuffleRows(UpperTriangular(n, r), r); }},
      {"primeDiagonal",
       {8, 40},
       [](int32_t n, Rng& r) {
         // Primes of the size the method itself works with.
         const int32_t primes[] = {8388593, 8388587, 8388581, 8388571, 4194301, 4194287};
         Tmatr m = Random(n, r, -1, 1);
         for (int32_t i = 0; i < n; ++i) {
           for (int32_t j = 0; j < i; ++j) m[i][j] = 0;
           m[i][i] = primes[i % 6];
         }
         return m;
       }},
      {"permutedIdentityTimesLarge",
       {8, 50, 150},
       [](int32_t n, Rng& r) {
         std::vector<int32_t> perm(n);
         for (int32_t i = 0; i < n; ++i) perm[i] = i;
         std::shuffle(perm.begin(), perm.end(), r);
         Tmatr m = Tmatr::Zero(n, n);
         for (int32_t i = 0; i < n; ++i) m[i][perm[i]] = (i % 2 ? -1 : 1) * (1 << 30);
         return m;
       }},
      // A zero leading block: the pivots of the first block columns must
      // come from rows far below them.
      {"zeroLeadingBlock",
       {70, 140},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, -1000, 1000);
         for (int32_t i = 0; i < n / 2; ++i)
           for (int32_t j = 0; j < n / 2; ++j) m[i][j] = 0;
         return m;
       }},
      {"zeroColumn",
       {8, 20},
       [](int32_t n, Rng& r) {
         Tmatr m = Random(n, r, INT32_MIN, INT32_MAX);
         for (auto& row : m) row[n / 2] = 0;
         return m;
       }},
  };
  return shapes;
}

class ExactAgainstFlint : public ::testing::TestWithParam<Shape> {};

TEST_P(ExactAgainstFlint, SameValueUnderEveryKernel) {
  const Shape& shape = GetParam();
  for (const InstructionSet set : kEverySet) {
    if (!InstructionSetSupported(set)) continue;
    const char* kernel = InstructionSetName(set);
    Rng rng(std::hash<std::string>{}(shape.name));
    for (const int32_t n : shape.orders) {
      const Tmatr m = shape.make(n, rng);
      const Tmatr before = m;
      const std::string exact = exact::DetDecimal(m, n, {}, set);
      ASSERT_EQ(exact, FlintDet(m)) << kernel << " order " << n;
      ASSERT_EQ(m, before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ExactAgainstFlint, ::testing::ValuesIn(Shapes()),
                         [](const auto& info) { return std::string(info.param.name); });

// The top-left block of a larger matrix: the rest must not leak in.
TEST(ExactAgainstFlint, LeadingBlockOfALargerMatrix) {
  Rng rng(5);
  const Tmatr big = Random(90, rng, INT32_MIN, INT32_MAX);
  for (const int32_t n : {1, 9, 64, 89}) {
    Tmatr block = Tmatr::Zero(n, n);
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) block[i][j] = big[i][j];
    EXPECT_EQ(ExactDetDecimal(big, n), FlintDet(block)) << "order " << n;
  }
}

// The exact method's memory at its peak, in a child process of its own so
// that nothing of this process's history counts: it must stay within what
// ExactMemoryBytes promises callers, who refuse an order by it. Matrices
// whose determinant is tiny next to their entries run through hundreds of
// primes on both threads; memory freed after each must not pile up (it did,
// to twice the estimate and more from about order 900).
struct MemoryCase {
  const char* name;
  int32_t n;
  std::function<Tmatr(int32_t, Rng&)> make;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class ExactPeakMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ExactPeakMemory, WithinTheEstimate) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine and adds its own";
#endif
  const MemoryCase& c = GetParam();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Rng rng(std::hash<std::string>{}(c.name));
    const Tmatr m = c.make(c.n, rng);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const std::string det = ExactDetDecimal(m, c.n);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const uint64_t grown = static_cast<uint64_t>(after.ru_maxrss - before.ru_maxrss) * 1024;
    std::fprintf(stderr, "%s: order %d, peak grew by %.1f MB, estimate %.1f MB\n", c.name, c.n, grown / 1e6,
                 ExactMemoryBytes(c.n) / 1e6);
    ::_exit(det.empty() ? 2 : grown <= ExactMemoryBytes(c.n) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "peak above ExactMemoryBytes(" << c.n << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ExactPeakMemory,
    ::testing::Values(
        MemoryCase{"smallDeterminant", 500, [](int32_t n, Rng& r) { return SmallDeterminant(n, r, 0); }},
        MemoryCase{"determinant2To31", 900, [](int32_t n, Rng& r) { return SmallDeterminant(n, r, 31); }},
        MemoryCase{"unimodular", 300, [](int32_t n, Rng& r) { return Unimodular(n, r, 1 << 20); }},
        MemoryCase{"fullRange", 500, [](int32_t n, Rng& r) { return Random(n, r, INT32_MIN, INT32_MAX); }},
        MemoryCase{"singularFullRange", 400,
                   [](int32_t n, Rng& r) { return RankDeficient(n, r, 1, INT32_MAX / 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Running out of memory on either thread of the helper scheme reaches the
// caller as std::bad_alloc once both threads have ended (an exception that
// left a thread joinable would end the process instead), and leaves nothing
// behind that changes the next computation.
TEST(ExactHelperScheme, AllocationFailureOnEitherThreadReachesTheCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no second core: no helper";
  Rng rng(9);
  const Tmatr m = Random(120, rng, INT32_MIN, INT32_MAX);
  for (const int who : {0, 1}) {
    testing::failingShare = who;
    EXPECT_THROW(ExactDetDecimal(m, 120), std::bad_alloc) << (who == 0 ? "helper" : "caller");
    testing::failingShare = -1;
    EXPECT_EQ(ExactDetDecimal(m, 120), FlintDet(m));
  }
}

// Elimination modulo p against the determinant reduced modulo p, with the
// values that stress the delayed reduction: entries at the range's ends and
// orders across the block and micro-kernel edges.
TEST(ModularKernel, DeterminantModuloPrime) {
  const uint32_t primes[] = {8388593, 4194301, 16411};
  for (const InstructionSet set : kEverySet) {
    if (!InstructionSetSupported(set)) continue;
    const char* kernel = InstructionSetName(set);
    Rng rng(11);
    for (const int32_t n : {1, 5, 63, 64, 65, 131}) {
      const Tmatr m = Random(n, rng, INT32_MIN, INT32_MAX);
      fmpz_t d;
      fmpz_init(d);
      testing::FlintDetOf(d, m, n);
      std::vector<int32_t> flat(static_cast<size_t>(n) * n);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) flat[static_cast<size_t>(i) * n + j] = m[i][j];
      for (const uint32_t p : primes) {
        modular::Lu lu(static_cast<size_t>(n), p, set);
        modular::Load(flat.data(), static_cast<size_t>(n), lu);
        EXPECT_EQ(modular::Factor(lu), fmpz_fdiv_ui(d, p)) << kernel << " order " << n;
      }
      fmpz_clear(d);
    }
  }
}

// Exact products at the limits the lifting relies on: 8-bit entries down to
// -128, full-range entries (split into 16-bit halves) and digits of 22
// bits, every sign.
TEST(ModularKernel, ExactProducts) {
  for (const InstructionSet set : kEverySet) {
    if (!InstructionSetSupported(set)) continue;
    const char* kernel = InstructionSetName(set);
    Rng rng(3);
    for (const int64_t range : {int64_t{100}, int64_t{127}, int64_t{30000}, int64_t{INT32_MAX}}) {
      for (const size_t n : {size_t{1}, size_t{31}, size_t{64}, size_t{257}, size_t{1001}}) {
        std::vector<int32_t> a(n * n);
        std::uniform_int_distribution<int64_t> value(-range - 1, range);
        for (auto& v : a) v = static_cast<int32_t>(value(rng));
        a[0] = static_cast<int32_t>(-range - 1);
        std::vector<double> x(n + 16, 0.0);
        std::uniform_int_distribution<int32_t> digit(-(1 << 22), 1 << 22);
        for (size_t j = 0; j < n; ++j) x[j] = digit(rng);
        x[0] = -(1 << 22);
        // Full-range rows of order 1001 reach 2^63: the products in 128
        // bits, as the lifting takes them.
        std::vector<__int128> y(n);
        modular::IntMatrix(a.data(), n, n, set).Mul(x.data(), y.data());
        for (size_t i = 0; i < n; ++i) {
          __int128 want = 0;
          for (size_t j = 0; j < n; ++j) want += __int128{a[i * n + j]} * static_cast<int64_t>(x[j]);
          ASSERT_TRUE(y[i] == want) << kernel << " range " << range << " order " << n << " row " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace detcalc
