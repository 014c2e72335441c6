// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "matrix/TextFile.h"

namespace detcalc {
namespace {

struct TokenCase {
  std::string token;
  bool ok;
  int32_t value;
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << '"' << c.token << '"'; }

class ConvertTokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ConvertTokenTable, ConvertsOrRefuses) {
  const TokenCase& c = GetParam();
  int32_t value = 12345;
  EXPECT_EQ(ConvertToken(c.token, value), c.ok);
  if (c.ok) {
    EXPECT_EQ(value, c.value);
  }
}

// The quick decimal path, with each separator after the token: where it
// answers it takes the whole token and gives the value the rules give; it
// never takes a token the rules refuse.
TEST_P(ConvertTokenTable, QuickDecimalPathAgreesOrDeclines) {
  const TokenCase& c = GetParam();
  for (const char stop : {' ', '\n', '\r', '\t', '\0'}) {
    const std::string text = c.token + stop;
    int32_t value = 12345;
    const char* after = ReadPlainDecimal(text.data(), text.data() + text.size(), value);
    if (after == nullptr) continue;
    EXPECT_EQ(after, text.data() + c.token.size());
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(value, c.value);
  }
  // A token that reaches the buffer's end, or is followed by Ctrl-Z, is left
  // to the full rules.
  int32_t value = 0;
  EXPECT_EQ(ReadPlainDecimal(c.token.data(), c.token.data() + c.token.size(), value), nullptr);
  const std::string ctrlZ = c.token + '\x1A';
  EXPECT_EQ(ReadPlainDecimal(ctrlZ.data(), ctrlZ.data() + ctrlZ.size(), value), nullptr);
}

// Plain decimals up to ten digits with an optional sign are the quick path's
// own: it must take them, or the reading gains nothing.
TEST(QuickDecimalPath, TakesPlainDecimals) {
  for (const char* token : {"0", "7", "-7", "+3", "007", "2147483647", "-2147483648", "1000000000"}) {
    const std::string text = std::string(token) + ' ';
    int32_t value = 0;
    EXPECT_NE(ReadPlainDecimal(text.data(), text.data() + text.size(), value), nullptr) << token;
  }
}

// Random short tokens of digits, signs and a few strays: both paths agree on
// every one the quick path takes, and it takes most plain ones.
TEST(QuickDecimalPath, AgreesWithTheRulesOnRandomTokens) {
  std::mt19937 rng(12);
  const std::string alphabet = "0123456789999+-$xX";
  int taken = 0;
  for (int t = 0; t < 200000; ++t) {
    std::string token(rng() % 13 + 1, '0');
    for (char& ch : token) ch = rng() % 8 == 0 ? alphabet[rng() % alphabet.size()] : char('0' + rng() % 10);
    const std::string text = token + ' ';
    int32_t quick = 0, exact = 0;
    const char* after = ReadPlainDecimal(text.data(), text.data() + text.size(), quick);
    const bool ok = ConvertToken(token, exact);
    if (after == nullptr) {
      // Declined: only a token it does not handle, never a plain short one.
      const bool plain = token.find_first_not_of("0123456789", token[0] == '-' || token[0] == '+') ==
                             std::string::npos &&
                         token.size() - (token[0] == '-' || token[0] == '+') <= 10;
      if (plain && ok) ADD_FAILURE() << "declined \"" << token << '"';
      continue;
    }
    ++taken;
    ASSERT_EQ(after, text.data() + token.size()) << token;
    ASSERT_TRUE(ok) << token;
    ASSERT_EQ(quick, exact) << token;
  }
  EXPECT_GT(taken, 20000);
}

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
