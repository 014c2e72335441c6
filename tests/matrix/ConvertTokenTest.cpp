// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "matrix/TextFile.h"

namespace detcalc {
namespace {

// Checks how ConvertToken turns one token into a 32-bit signed integer or refuses it. Each row of
// the three tables pairs a token with the expected verdict and value, and a single parameterized
// test body runs them all. The rows are independent, so a new case needs only a new row.
struct TokenCase {
  std::string token;
  bool ok;
  int32_t value;
};

// GoogleTest finds this by argument-dependent lookup and shows the quoted token when a row fails.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << '"' << c.token << '"'; }

class ConvertTokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ConvertTokenTable, ConvertsOrRefuses) {
  const TokenCase& c = GetParam();
  // No row expects 12345, so a success reported without storing a result fails the comparison
  // below.
  int32_t value = 12345;
  EXPECT_EQ(ConvertToken(c.token.data(), c.token.size(), value), c.ok);
  // A refused token's value is not compared; the 0 in those rows is filler.
  if (c.ok) {
    EXPECT_EQ(value, c.value);
  }
}

// Range is judged by value, not length: leading zeros may exceed ten digits, yet 2147483648 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ConvertTokenTable,
    ::testing::Values(TokenCase{"0", true, 0}, TokenCase{"12", true, 12}, TokenCase{"-7", true, -7},
                      TokenCase{"+3", true, 3}, TokenCase{"-0", true, 0},
                      TokenCase{"007", true, 7},
                      TokenCase{"2147483647", true, INT32_MAX},
                      TokenCase{"-2147483648", true, INT32_MIN},
                      TokenCase{"+2147483647", true, INT32_MAX},
                      TokenCase{"2147483648", false, 0}, TokenCase{"-2147483649", false, 0},
                      TokenCase{"99999999999999999999", false, 0},
                      TokenCase{"00000000000000000000000000000012", true, 12},
                      TokenCase{"-00000000000000000000000002147483648", true, INT32_MIN}));

// Hex digits fill a 32-bit pattern read as signed, so $FFFFFFFF is -1. A minus then negates with
// wraparound: -$FFFFFFFF gives 1, and -$80000000 stays INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Hex, ConvertTokenTable,
    ::testing::Values(TokenCase{"$1F", true, 31}, TokenCase{"0x1F", true, 31},
                      TokenCase{"x1F", true, 31}, TokenCase{"X1f", true, 31},
                      TokenCase{"0X1f", true, 31}, TokenCase{"-$1F", true, -31},
                      TokenCase{"+x10", true, 16}, TokenCase{"$FFFFFFFF", true, -1},
                      TokenCase{"$80000000", true, INT32_MIN}, TokenCase{"-$FFFFFFFF", true, 1},
                      TokenCase{"-$80000000", true, INT32_MIN},
                      TokenCase{"$000000000000ABCDEF01", true, static_cast<int32_t>(0xABCDEF01u)},
                      TokenCase{"$100000000", false, 0}, TokenCase{"$", false, 0},
                      TokenCase{"0x", false, 0}, TokenCase{"-x", false, 0},
                      TokenCase{"$G", false, 0}, TokenCase{"0x$1", false, 0},
                      TokenCase{"$-1", false, 0}, TokenCase{"00x1", false, 0}));

// The literal after \xBF is split because a hex escape would otherwise swallow the 1 as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ConvertTokenTable,
    ::testing::Values(TokenCase{"-", false, 0}, TokenCase{"+", false, 0},
                      TokenCase{"--5", false, 0}, TokenCase{"+-5", false, 0},
                      TokenCase{"1e3", false, 0}, TokenCase{"12abc", false, 0},
                      TokenCase{"1.5", false, 0}, TokenCase{"1,2", false, 0},
                      TokenCase{"1;2", false, 0}, TokenCase{"1x", false, 0},
                      TokenCase{"\xEF\xBB\xBF" "1", false, 0}, TokenCase{"\x7F", false, 0},
                      TokenCase{"5-", false, 0}));

}  // namespace
}  // namespace detcalc
