// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/Det.h"
#include "exact/Exact.h"
#include "tests/support/KnownMatrices.h"

namespace detcalc {
namespace {

// The residue of a signed decimal integer modulo 2^32, as Det would give it.
int32_t WrapDecimal(const std::string& text) {
  const bool negative = !text.empty() && text[0] == '-';
  uint32_t value = 0;
  for (size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

using testing::PowerDeterminant;

struct ExactCase {
  const char* name;
  Tmatr m;
  const char* exact;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactKnownValues : public ::testing::TestWithParam<ExactCase> {};

// The exact value, its agreement with the 32-bit one, and an untouched matrix.
TEST_P(ExactKnownValues, GivesTheTrueDeterminant) {
  const ExactCase& c = GetParam();
  const Tmatr before = c.m;
  const auto n = static_cast<int32_t>(c.m.size());
  const std::string exact = ExactDetDecimal(c.m, n);
  EXPECT_EQ(exact, c.exact);
  EXPECT_EQ(WrapDecimal(exact), Det(c.m, n));
  EXPECT_EQ(c.m, before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactKnownValues,
    ::testing::Values(ExactCase{"order1", {{7}}, "7"}, ExactCase{"order1Min", {{INT32_MIN}}, "-2147483648"},
                      ExactCase{"order2", {{1, 2}, {3, 4}}, "-2"}, ExactCase{"swap", {{0, 1}, {1, 0}}, "-1"},
                      ExactCase{"singular3", {{2, 0, 1}, {1, 3, 2}, {1, 1, 1}}, "0"},
                      ExactCase{"order4", {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}}, "72"},
                      ExactCase{"wrapsToZero", {{65536, 0}, {0, 65536}}, "4294967296"},
                      ExactCase{"wrapsNegative", {{-65536, 0}, {0, 65536}}, "-4294967296"},
                      ExactCase{"wrapsToMin", {{32768, 0}, {0, 65536}}, "2147483648"},
                      ExactCase{"minTimesMinusOne", {{INT32_MIN, 0}, {0, -1}}, "2147483648"},
                      ExactCase{"justBelowWrap", {{46340, 0}, {0, 46340}}, "2147395600"},
                      ExactCase{"justAboveWrap", {{46341, 0}, {0, 46341}}, "2147488281"},
                      ExactCase{"minSquared", {{INT32_MIN, 0}, {0, INT32_MIN}}, "4611686018427387904"},
                      ExactCase{"extremes", {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}}, "4294967295"},
                      ExactCase{"minCubed",
                                {{INT32_MIN, 0, 0}, {0, INT32_MIN, 0}, {0, 0, INT32_MIN}},
                                "-9903520314283042199192993792"},
                      ExactCase{"maxCubed",
                                {{INT32_MAX, 1, 1}, {1, INT32_MAX, 1}, {1, 1, INT32_MAX}},
                                // (a-1)^2 (a+2) with a = 2^31 - 1
                                "9903520300447984143910830084"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactDet, OrderBelowOneIsZero) {
  EXPECT_EQ(ExactDetDecimal({}, 0), "0");
  EXPECT_EQ(ExactDetDecimal({{5}}, -3), "0");
}

TEST(ExactDet, ReadsOnlyTheLeadingBlock) {
  const Tmatr m = {{65536, 0, INT32_MIN}, {0, 65536, 9}, {INT32_MAX, 7, 7}};
  EXPECT_EQ(ExactDetDecimal(m, 2), "4294967296");
}

// Orders past the small-matrix methods, with a value known by construction.
TEST(ExactDet, LargeDenseOrdersWithKnownValue) {
  testing::Rng rng(1);
  EXPECT_EQ(ExactDetDecimal(PowerDeterminant(40, rng, 2), 40), "1099511627776");
  EXPECT_EQ(ExactDetDecimal(PowerDeterminant(30, rng, -3), 30), "205891132094649");
  EXPECT_EQ(ExactDetDecimal(PowerDeterminant(61, rng, -2), 61), "-2305843009213693952");
}

// The exact value reduced modulo 2^32 must be Det's value, for small entries
// (exact value usually fits) and full-range ones (it almost never does).
TEST(ExactDet, AgreesWithDetModulo2To32OnRandomMatrices) {
  testing::Rng rng(20240607);
  for (int32_t n = 1; n <= 40; ++n) {
    for (const auto& [lo, hi] : {std::pair{-9, 9}, std::pair{INT32_MIN, INT32_MAX}}) {
      const Tmatr m = testing::Random(n, rng, lo, hi);
      const std::string exact = ExactDetDecimal(m, n);
      ASSERT_EQ(WrapDecimal(exact), Det(m, n)) << "order " << n << " exact " << exact;
    }
  }
}

// A monitor sees every stage the method passes through, on the calling
// thread, and may stop it at any of its checks: the computation then ends
// with ExactCancelled, after its helper thread has ended, and the next
// computation runs as if nothing had happened.
TEST(ExactMonitor, ReportsStagesAndStopsAtEveryCheck) {
  testing::Rng rng(7);
  const Tmatr m = testing::Random(120, rng, INT32_MIN, INT32_MAX);
  const std::string expected = ExactDetDecimal(m, 120);

  std::vector<ExactStage> stages;
  const ExactMonitor record = [&](const ExactProgress& p) {
    EXPECT_TRUE(p.done == -1 || (p.done >= 0 && p.done <= 1)) << p.done;
    if (stages.empty() || stages.back() != p.stage) stages.push_back(p.stage);
    return true;
  };
  EXPECT_EQ(ExactDetDecimal(m, 120, record), expected);
  ASSERT_GE(stages.size(), 3u);
  EXPECT_EQ(stages.front(), ExactStage::Preparing);
  const auto passed = [&](ExactStage s) {
    return std::find(stages.begin(), stages.end(), s) != stages.end();
  };
  EXPECT_TRUE(passed(ExactStage::Bounding));
  EXPECT_TRUE(passed(ExactStage::Lifting));

  for (int stopAt : {1, 2, 3}) {
    int seen = 0;
    const ExactMonitor stop = [&](const ExactProgress&) { return ++seen < stopAt; };
    EXPECT_THROW(ExactDetDecimal(m, 120, stop), ExactCancelled) << "stopped at check " << stopAt;
    EXPECT_EQ(seen, stopAt);
  }
  // Within the lifting, after this thread's first step, with the helper at
  // work. How the steps fall between the two threads varies from run to
  // run, and with it the number of checks (from about 100 to 300 here): a
  // stop by a count of all checks, or by the share done, could come after
  // this thread's last check; its own first checks always come.
  int liftingChecks = 0;
  const ExactMonitor midway = [&](const ExactProgress& p) {
    return !(p.stage == ExactStage::Lifting && ++liftingChecks == 3);
  };
  EXPECT_THROW(ExactDetDecimal(m, 120, midway), ExactCancelled);
  EXPECT_EQ(ExactDetDecimal(m, 120), expected);

  // Singular: the proof of singularity is watched too.
  Tmatr singular = m;
  singular[5] = singular[3];
  std::vector<ExactStage> singularStages;
  EXPECT_EQ(ExactDetDecimal(singular, 120,
                            [&](const ExactProgress& p) { return singularStages.push_back(p.stage), true; }),
            "0");
  EXPECT_NE(std::find(singularStages.begin(), singularStages.end(), ExactStage::ProvingSingular),
            singularStages.end());
  EXPECT_THROW(ExactDetDecimal(singular, 120,
                               [](const ExactProgress& p) { return p.stage != ExactStage::ProvingSingular; }),
               ExactCancelled);
}

}  // namespace
}  // namespace detcalc
