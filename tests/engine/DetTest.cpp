// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <stdexcept>

#include <climits>

#include "engine/Det.h"
#include "tests/support/Minor.h"

namespace detcalc {
namespace {

struct DetCase {
  const char* name;
  Tmatr m;
  int32_t expected;
};

void PrintTo(const DetCase& c, std::ostream* os) { *os << c.name; }

class DetKnownValues : public ::testing::TestWithParam<DetCase> {};

// Every method must give the same value; the matrix must come back untouched.
TEST_P(DetKnownValues, ExpansionAndDispatchAgree) {
  const DetCase& c = GetParam();
  const Tmatr before = c.m;
  const auto n = static_cast<int32_t>(c.m.size());
  EXPECT_EQ(DetByExpansion(c.m, n), c.expected);
  EXPECT_EQ(Det(c.m, n), c.expected);
  EXPECT_EQ(c.m, before);
  Tmatr scratch = c.m;
  EXPECT_EQ(DetInPlace(scratch, n), c.expected);
  EXPECT_EQ(scratch.size(), c.m.size()) << "the rows stay, only their values are lost";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetKnownValues,
    ::testing::Values(
        DetCase{"order1", {{7}}, 7}, DetCase{"order2", {{1, 2}, {3, 4}}, -2},
        DetCase{"swap", {{0, 1}, {1, 0}}, -1}, DetCase{"symmetric", {{2, 1}, {1, 2}}, 3},
        DetCase{"singular3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 1}}, 0},
        DetCase{"overview3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}, 6},
        DetCase{"identity3", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1},
        DetCase{"order4", {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}}, 72},
        DetCase{"wrapsToZero", {{65536, 0}, {0, 65536}}, 0},
        DetCase{"wrapsToMin", {{32768, 0}, {0, 65536}}, INT32_MIN},
        DetCase{"minTimesMinusOne", {{INT32_MIN, 0}, {0, -1}}, INT32_MIN},
        // Column 0 nonzero in one row only: the sign of that row's cofactor
        // alone decides the sign of the value.
        DetCase{"onlyRow2InColumn0", {{0, 1, 0}, {0, 0, 1}, {5, 0, 0}}, 5},
        DetCase{"onlyRow3InColumn0", {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {3, 0, 0, 0}}, -3},
        DetCase{"onlyRow6InColumn0",
                {{0, 1, 0, 0, 0, 0, 0},
                 {0, 0, 1, 0, 0, 0, 0},
                 {0, 0, 0, 1, 0, 0, 0},
                 {0, 0, 0, 0, 1, 0, 0},
                 {0, 0, 0, 0, 0, 1, 0},
                 {0, 0, 0, 0, 0, 0, 1},
                 {-4, 0, 0, 0, 0, 0, 0}},
                -4},
        DetCase{"order6Permutation",
                {{0, 0, 0, 0, 0, 1},
                 {0, 0, 0, 0, 1, 0},
                 {0, 0, 0, 1, 0, 0},
                 {0, 0, 1, 0, 0, 0},
                 {0, 1, 0, 0, 0, 0},
                 {1, 0, 0, 0, 0, 0}},
                -1},
        DetCase{
            "order5EvenPivots",
            {{2, 4, 6, 8, 10}, {4, 2, 0, 2, 4}, {6, 0, 2, 4, 6}, {8, 2, 4, 2, 0}, {10, 4, 6, 0, 2}},
            DetByExpansion(
                {{2, 4, 6, 8, 10}, {4, 2, 0, 2, 4}, {6, 0, 2, 4, 6}, {8, 2, 4, 2, 0}, {10, 4, 6, 0, 2}}, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Det, OrderBelowOneIsZero) {
  EXPECT_EQ(Det({}, 0), 0);
  EXPECT_EQ(DetByExpansion({}, 0), 0);
  EXPECT_EQ(Det({{5}}, -3), 0);
}

// Only the top-left n x n block counts, whatever else the rows hold.
TEST(Det, ReadsOnlyTheLeadingBlock) {
  const Tmatr m = {{1, 2, 99}, {3, 4, 99}, {99, 99, 99}};
  EXPECT_EQ(Det(m, 2), -2);
}

// In place on a matrix that is larger than the order: only the leading
// block counts, and the matrix itself is left alone (a copy is eliminated).
TEST(Det, InPlaceOnALargerMatrixReadsOnlyTheLeadingBlock) {
  Tmatr m = {{1, 2, 99, 5}, {3, 4, 99, 6}, {5, 7, 11, 13}, {99, 99, 99, 99}};
  const Tmatr before = m;
  EXPECT_EQ(DetInPlace(m, 3), Det(before, 3));
  EXPECT_EQ(m, before);
}

// The matrix the commands share: value semantics over one padded block.
TEST(Tmatr, BlockLayoutIsPaddedZeroAndDeep) {
  for (const size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{256}, size_t{1100}}) {
    Tmatr m = Tmatr::Zero(n, n);
    ASSERT_EQ(m.size(), n);
    ASSERT_EQ(m.Cols(), n);
    EXPECT_EQ(m.Stride() % 16, 0u) << n;
    EXPECT_GE(m.Stride(), n);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(m[i].size(), n);
      EXPECT_EQ(m[i].data(), m.Block() + i * m.Stride()) << "rows lie in one block";
      for (size_t j = 0; j < m.Stride(); ++j) ASSERT_EQ(m.Block()[i * m.Stride() + j], 0) << n;
    }
    if (n < 2) continue;
    m[n - 1][n - 1] = 42;
    Tmatr copy = m;
    copy[0][0] = 7;
    EXPECT_EQ(m[0][0], 0) << "a copy is deep";
    EXPECT_EQ(copy[n - 1][n - 1], 42);
    EXPECT_NE(copy, m);
    copy[0][0] = m[0][0];
    EXPECT_EQ(copy, m);
  }
}

TEST(Tmatr, RowAssignmentCopiesValues) {
  Tmatr m = {{1, 2}, {3, 4}};
  m[0] = m[1];
  EXPECT_EQ(m, (Tmatr{{3, 4}, {3, 4}}));
  m[1][0] = 9;
  EXPECT_EQ(m[0][0], 3) << "rows are separate places";
  EXPECT_THROW((Tmatr{{1, 2}, {3}}), std::invalid_argument);
}

TEST(Minor, DropsTheRowAndColumnZero) {
  const Tmatr m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_EQ(Minor(m, 0, 3), (Tmatr{{5, 6}, {8, 9}}));
  EXPECT_EQ(Minor(m, 1, 3), (Tmatr{{2, 3}, {8, 9}}));
  EXPECT_EQ(Minor(m, 2, 3), (Tmatr{{2, 3}, {5, 6}}));
  EXPECT_EQ(m, (Tmatr{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
}

}  // namespace
}  // namespace detcalc
