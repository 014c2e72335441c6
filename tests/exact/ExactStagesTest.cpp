// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact method's stages one at a time, where a table shows a fault more
// plainly than the whole pipeline's value can.
#include <flint/fmpz.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Hadamard.h"
#include "exact/OrthogonalBound.h"
#include "exact/Source.h"
#include "tests/support/FlintDet.h"
#include "tests/support/InstructionSetName.h"
#include "tests/support/KnownMatrices.h"

namespace detcalc {
namespace {

struct SourceCase {
  const char* name;
  std::vector<std::vector<int32_t>> rows;
  bool zeroLine;
  bool triangular;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

Tmatr FromRows(const std::vector<std::vector<int32_t>>& rows) {
  const auto n = static_cast<int32_t>(rows.size());
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i) std::copy(rows[i].begin(), rows[i].end(), m[i].begin());
  return m;
}

class PreparedSource : public ::testing::TestWithParam<SourceCase> {};

// The factors taken out times the determinant of what remains is the
// determinant; every factor is above 1; the bound on the entries is right.
TEST_P(PreparedSource, KeepsTheDeterminant) {
  const SourceCase& c = GetParam();
  const Tmatr m = FromRows(c.rows);
  const auto n = static_cast<int32_t>(c.rows.size());
  const exact::Source s(m, n);
  ASSERT_EQ(s.zeroLine, c.zeroLine);
  if (c.zeroLine) return;
  EXPECT_EQ(exact::Triangular(s), c.triangular);
  fmpz_t whole, rest;
  fmpz_init(whole);
  fmpz_init(rest);
  testing::FlintDetOf(whole, m, n);
  testing::FlintDetOf(rest, n, [&s](slong i, slong j) { return slong{s.row(static_cast<size_t>(i))[j]}; });
  int64_t maxAbs = 0;
  for (const int32_t v : s.a) maxAbs = std::max(maxAbs, v < 0 ? -int64_t{v} : int64_t{v});
  EXPECT_EQ(s.maxAbs, maxAbs);
  for (const uint64_t g : s.factors) {
    EXPECT_GT(g, 1u);
    fmpz_mul_ui(rest, rest, g);
  }
  EXPECT_TRUE(fmpz_equal(whole, rest));
  fmpz_clear(whole);
  fmpz_clear(rest);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreparedSource,
    ::testing::Values(SourceCase{"rowAndColumnFactors", {{2, 4}, {6, 8}}, false, false},
                      SourceCase{"noFactor", {{1, 2}, {3, 5}}, false, false},
                      SourceCase{"lowestEntries", {{INT32_MIN, INT32_MIN}, {1, 2}}, false, false},
                      SourceCase{"negativeFactor", {{-6, 9, 3}, {4, -2, 8}, {10, 5, -15}}, false, false},
                      SourceCase{"zeroRow", {{1, 2}, {0, 0}}, true, false},
                      SourceCase{"zeroColumn", {{0, 2}, {0, 3}}, true, false},
                      SourceCase{"upper", {{3, 7, INT32_MAX}, {0, -5, 2}, {0, 0, 11}}, false, true},
                      SourceCase{"lower", {{3, 0, 0}, {INT32_MIN, -5, 0}, {1, 2, 11}}, false, true},
                      SourceCase{"diagonalOfFactors", {{6, 0}, {0, INT32_MIN}}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Hadamard's bound in bits is never below log2 |det|, for determinants known
// by construction, down to the boundary cases of one bit.
TEST(HadamardBound, NeverBelowTheDeterminant) {
  struct Case {
    std::vector<std::vector<int32_t>> rows;
    int64_t log2Det;  // floor of log2 |det|
  };
  const Case cases[] = {
      {{{1, 0}, {0, 1}}, 0},
      {{{2, 0}, {0, 3}}, 2},
      {{{INT32_MIN, 0}, {0, INT32_MIN}}, 62},
      {{{INT32_MAX, 1}, {-1, INT32_MAX}}, 61},
  };
  for (const Case& c : cases) {
    const Tmatr m = FromRows(c.rows);
    const exact::Source s(m, static_cast<int32_t>(c.rows.size()));
    // The source's common factors are out; the bound covers what remains,
    // and the factors' own bits add to both sides alike.
    int64_t factorBits = 0;
    for (const uint64_t g : s.factors) factorBits += 63 - __builtin_clzll(g);
    for (const bool columns : {false, true}) {
      const int64_t bits = hadamard::Log2NormProduct(exact::SquaredNorms(s, columns));
      EXPECT_GE(bits + factorBits + static_cast<int64_t>(s.factors.size()), c.log2Det + 1);
    }
  }
}

struct BoundCase {
  const char* name;
  std::function<Tmatr(testing::Rng&)> make;
  bool close;  // well conditioned: the bound lands within two bits of |det|
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

// Columns that all lean on one: `scale` times one random column plus small
// noise in every column.
Tmatr LeaningColumns(int32_t n, testing::Rng& rng, int32_t scale) {
  std::uniform_int_distribution<int32_t> base(-1000, 1000), noise(-3, 3);
  std::vector<int32_t> column(n);
  for (auto& v : column) v = base(rng);
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) m[i][j] = scale * column[i] + noise(rng);
  return m;
}

class OrthogonalBound : public ::testing::TestWithParam<BoundCase> {};

// The bound from orthogonalisation is never below |det| on any instruction
// set, at orders on either side of its blocks of rows and columns, and
// is within two bits of |det| wherever the floating-point work is sound. It
// may give up (-1) on a matrix far from well conditioned, never on one that
// is.
TEST_P(OrthogonalBound, NeverBelowTheDeterminant) {
  const BoundCase& c = GetParam();
  testing::Rng rng(41);
  const Tmatr m = c.make(rng);
  const auto n = static_cast<int32_t>(m.size());
  std::vector<int32_t> a;
  for (int32_t i = 0; i < n; ++i) a.insert(a.end(), m[i].data(), m[i].data() + n);
  fmpz_t det, limit;
  fmpz_init(det);
  fmpz_init(limit);
  testing::FlintDetOf(det, m, n);
  for (const InstructionSet set :
       {InstructionSet::Auto, InstructionSet::Avx512, InstructionSet::Avx2, InstructionSet::Baseline}) {
    if (!InstructionSetSupported(set)) continue;
    SCOPED_TRACE(InstructionSetName(set));
    const int64_t bits = bound::OrthogonalBits(a.data(), static_cast<size_t>(n), set);
    if (bits < 0) {
      EXPECT_FALSE(c.close) << "gave up";
      continue;
    }
    fmpz_one(limit);
    fmpz_mul_2exp(limit, limit, static_cast<ulong>(bits));
    EXPECT_LE(fmpz_cmpabs(det, limit), 0) << bits << " bits";
    if (c.close) {
      EXPECT_LE(bits, static_cast<int64_t>(fmpz_bits(det)) + 2) << "|det| has " << fmpz_bits(det) << " bits";
    }
  }
  fmpz_clear(det);
  fmpz_clear(limit);
}

Tmatr Small(int32_t n, testing::Rng& rng) { return testing::Random(n, rng, -100, 100); }
Tmatr Full(int32_t n, testing::Rng& rng) { return testing::Random(n, rng, INT32_MIN, INT32_MAX); }

INSTANTIATE_TEST_SUITE_P(
    Table, OrthogonalBound,
    ::testing::Values(
        BoundCase{"order2", [](testing::Rng& r) { return Small(2, r); }, true},
        BoundCase{"order3Full", [](testing::Rng& r) { return Full(3, r); }, true},
        BoundCase{"order63", [](testing::Rng& r) { return Small(63, r); }, true},
        BoundCase{"order64Full", [](testing::Rng& r) { return Full(64, r); }, true},
        BoundCase{"order65", [](testing::Rng& r) { return Small(65, r); }, true},
        BoundCase{"order130Full", [](testing::Rng& r) { return Full(130, r); }, true},
        BoundCase{"order193", [](testing::Rng& r) { return Small(193, r); }, true},
        BoundCase{"order257Full", [](testing::Rng& r) { return Full(257, r); }, true},
        BoundCase{"leaningColumns", [](testing::Rng& r) { return LeaningColumns(70, r, 1000); }, true},
        BoundCase{"steeplyLeaningColumns", [](testing::Rng& r) { return LeaningColumns(70, r, 1 << 16); },
                  false},
        BoundCase{"unimodular", [](testing::Rng& r) { return testing::Unimodular(67, r, 100); }, false},
        BoundCase{"equalRows",
                  [](testing::Rng& r) {
                    Tmatr m = Small(65, r);
                    std::copy(m[3].data(), m[3].data() + 65, m[64].data());
                    return m;
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
