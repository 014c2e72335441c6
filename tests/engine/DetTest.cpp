// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>

#include "engine/Det.h"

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
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetKnownValues,
    ::testing::Values(
        DetCase{"order1", {{7}}, 7},
        DetCase{"order2", {{1, 2}, {3, 4}}, -2},
        DetCase{"swap", {{0, 1}, {1, 0}}, -1},
        DetCase{"symmetric", {{2, 1}, {1, 2}}, 3},
        DetCase{"singular3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 1}}, 0},
        DetCase{"overview3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}, 6},
        DetCase{"identity3", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1},
        DetCase{"order4", {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}}, 72},
        DetCase{"wrapsToZero", {{65536, 0}, {0, 65536}}, 0},
        DetCase{"wrapsToMin", {{32768, 0}, {0, 65536}}, INT32_MIN},
        DetCase{"minTimesMinusOne", {{INT32_MIN, 0}, {0, -1}}, INT32_MIN},
        DetCase{"order6Permutation",
                {{0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0},
                 {0, 0, 1, 0, 0, 0}, {0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
                -1},
        DetCase{"order5EvenPivots",
                {{2, 4, 6, 8, 10}, {4, 2, 0, 2, 4}, {6, 0, 2, 4, 6}, {8, 2, 4, 2, 0}, {10, 4, 6, 0, 2}},
                DetByExpansion({{2, 4, 6, 8, 10}, {4, 2, 0, 2, 4}, {6, 0, 2, 4, 6}, {8, 2, 4, 2, 0},
                                {10, 4, 6, 0, 2}},
                               5)}),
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

TEST(Minor, DropsTheRowAndColumnZero) {
  const Tmatr m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_EQ(Minor(m, 0, 3), (Tmatr{{5, 6}, {8, 9}}));
  EXPECT_EQ(Minor(m, 1, 3), (Tmatr{{2, 3}, {8, 9}}));
  EXPECT_EQ(Minor(m, 2, 3), (Tmatr{{2, 3}, {5, 6}}));
  EXPECT_EQ(m, (Tmatr{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
}

TEST(CofactorSign, AlternatesFromPlus) {
  EXPECT_EQ(CofactorSign(0), 1);
  EXPECT_EQ(CofactorSign(1), -1);
  EXPECT_EQ(CofactorSign(2), 1);
  EXPECT_EQ(CofactorSign(7), -1);
}

}  // namespace
}  // namespace detcalc
