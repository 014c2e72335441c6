// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>

#include "engine/MayWrap.h"
#include "tests/support/FlintDet.h"
#include "tests/support/KnownMatrices.h"

namespace detcalc {
namespace {

bool FitsIn32Bits(const std::string& text) {
  if (text.size() > 11) return false;
  const long long v = std::stoll(text);
  return v >= INT32_MIN && v <= INT32_MAX;
}

Tmatr Diagonal(int32_t n, int32_t value) {
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i) m[i][i] = value;
  return m;
}

TEST(MayWrap, FalseOnlyWhenTheBoundIsBelow2To31) {
  EXPECT_FALSE(MayWrap({}, 0));
  EXPECT_FALSE(MayWrap({{1, 2}, {3, 4}}, 2));
  EXPECT_FALSE(MayWrap({{46340, 0}, {0, 46340}}, 2));
  EXPECT_FALSE(MayWrap(Diagonal(500, 1), 500));
  // A zero row or column makes the determinant 0, however large the rest.
  EXPECT_FALSE(MayWrap({{INT32_MIN, INT32_MAX}, {0, 0}}, 2));
  EXPECT_FALSE(MayWrap({{INT32_MIN, 0}, {INT32_MAX, 0}}, 2));
  // Rows far beyond the bound, columns within it.
  EXPECT_FALSE(MayWrap({{1 << 20, 0}, {1 << 20, 1}}, 2));
  EXPECT_FALSE(MayWrap({{1 << 20, 1 << 20}, {0, 1}}, 2));

  EXPECT_TRUE(MayWrap({{46341, 0}, {0, 46341}}, 2));
  EXPECT_TRUE(MayWrap({{32768, 0}, {0, 65536}}, 2));  // exactly 2^31
  EXPECT_TRUE(MayWrap({{INT32_MIN}}, 1));
  EXPECT_TRUE(MayWrap(Diagonal(64, 2), 64));
  // Squared row norms that would overflow 64 bits if summed naively.
  Tmatr allMin = Tmatr::Zero(300, 300);
  for (auto& row : allMin)
    for (auto& v : row) v = INT32_MIN;
  EXPECT_TRUE(MayWrap(allMin, 300));
}

// Entries of every width from 1 to 31 bits, so the exact value falls on both
// sides of the 32-bit range; MayWrap must never miss one outside it.
TEST(MayWrap, NeverFalseWhenTheValueWraps) {
  testing::Rng rng(77);
  int wrapped = 0, fits = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t n = 1 + trial % 5;
    const int bits = 1 + (trial / 5) % 31;
    const int32_t high = static_cast<int32_t>((int64_t{1} << bits) - 1);
    const Tmatr m = testing::Random(n, rng, -high - 1, high);
    const std::string exact = testing::FlintDet(m);
    if (FitsIn32Bits(exact)) {
      ++fits;
    } else {
      ++wrapped;
      ASSERT_TRUE(MayWrap(m, n)) << "order " << n << " exact " << exact;
    }
  }
  EXPECT_GT(wrapped, 500);
  EXPECT_GT(fits, 500);
}

}  // namespace
}  // namespace detcalc
