// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The number rules: ConvertToken, the rule for one token, and the quick
// conversions of plain decimals, each bound to it by agreement.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "matrix/NumberSyntax.h"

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

// The quick conversions, each as the reader calls it: the token at the start
// of a buffer laid out as the reader's (the stop byte, a Ctrl-Z, at `end`,
// and slack bytes after it, as far as ReadShortDecimal looks).
struct QuickConversion {
  const char* name;
  const char* (*read)(const char* p, const char* end, int32_t& value);
};

const QuickConversion kQuickConversions[] = {
    {"ReadPlainDecimal", &ReadPlainDecimal},
    {"ReadShortDecimal",
     [](const char* p, const char*, int32_t& value) { return ReadShortDecimal(p, value); }},
    {"ReadQuickDecimal", &ReadQuickDecimal},
};

// `bytes`, then the stop byte and slack: the reader's buffer with `bytes` read.
std::string InBuffer(const std::string& bytes) { return bytes + std::string(17, '\x1A'); }

// Each quick conversion, with each separator after the token: where it
// answers it takes the whole token and gives the value the rules give; it
// never takes a token the rules refuse.
TEST_P(ConvertTokenTable, QuickDecimalPathAgreesOrDeclines) {
  const TokenCase& c = GetParam();
  for (const QuickConversion& quick : kQuickConversions) {
    SCOPED_TRACE(quick.name);
    for (const char stop : {' ', '\n', '\r', '\t', '\0'}) {
      const std::string text = InBuffer(c.token + stop);
      int32_t value = 12345;
      const char* after = quick.read(text.data(), text.data() + c.token.size() + 1, value);
      if (after == nullptr) continue;
      EXPECT_EQ(after, text.data() + c.token.size());
      EXPECT_TRUE(c.ok);
      EXPECT_EQ(value, c.value);
    }
    // A token that reaches the end of the bytes read, or is followed by
    // Ctrl-Z, is left to the full rules.
    int32_t value = 0;
    const std::string atEnd = InBuffer(c.token);
    EXPECT_EQ(quick.read(atEnd.data(), atEnd.data() + c.token.size(), value), nullptr);
    const std::string ctrlZ = InBuffer(c.token + '\x1A');
    EXPECT_EQ(quick.read(ctrlZ.data(), ctrlZ.data() + c.token.size() + 1, value), nullptr);
  }
}

// Plain decimals up to ten digits with an optional sign are the quick path's
// own, and those up to eight digits with an optional minus the short form's:
// each must take them, or the reading gains nothing.
TEST(QuickDecimalPath, TakesPlainDecimals) {
  for (const char* token : {"0", "7", "-7", "+3", "007", "2147483647", "-2147483648", "1000000000"}) {
    const std::string text = InBuffer(std::string(token) + ' ');
    const char* const end = text.data() + std::strlen(token) + 1;
    int32_t value = 0;
    EXPECT_NE(ReadPlainDecimal(text.data(), end, value), nullptr) << token;
    EXPECT_NE(ReadQuickDecimal(text.data(), end, value), nullptr) << token;
  }
  for (const char* token : {"0", "7", "-7", "007", "12345678", "-99999999", "-00000000"}) {
    const std::string text = InBuffer(std::string(token) + ' ');
    int32_t value = 0;
    EXPECT_NE(ReadShortDecimal(text.data(), value), nullptr) << token;
  }
}

// Random short tokens of digits, signs and a few strays: each quick
// conversion agrees with the rules on every one it takes, and takes most
// plain ones (the short form those of at most eight digits).
TEST(QuickDecimalPath, AgreesWithTheRulesOnRandomTokens) {
  std::mt19937 rng(12);
  const std::string alphabet = "0123456789999+-$xX";
  int taken[std::size(kQuickConversions)] = {};
  for (int t = 0; t < 200000; ++t) {
    std::string token(rng() % 13 + 1, '0');
    for (char& ch : token) ch = rng() % 8 == 0 ? alphabet[rng() % alphabet.size()] : char('0' + rng() % 10);
    const std::string text = InBuffer(token + ' ');
    int32_t exact = 0;
    const bool ok = ConvertToken(token, exact);
    const size_t sign = token[0] == '-' || token[0] == '+' ? 1 : 0;
    const bool plain = token.find_first_not_of("0123456789", sign) == std::string::npos;
    const size_t digits = token.size() - sign;
    for (size_t q = 0; q < std::size(kQuickConversions); ++q) {
      const QuickConversion& quick = kQuickConversions[q];
      int32_t value = 0;
      const char* after = quick.read(text.data(), text.data() + token.size() + 1, value);
      if (after == nullptr) {
        // Declined: only a token it does not handle, never a plain short one.
        const bool own = q == 1 ? plain && token[0] != '+' && digits <= 8 : plain && digits <= 10;
        if (own && ok) ADD_FAILURE() << quick.name << " declined \"" << token << '"';
        continue;
      }
      ++taken[q];
      ASSERT_EQ(after, text.data() + token.size()) << quick.name << ' ' << token;
      ASSERT_TRUE(ok) << quick.name << ' ' << token;
      ASSERT_EQ(value, exact) << quick.name << ' ' << token;
    }
  }
  EXPECT_GT(taken[0], 20000);
  EXPECT_GT(taken[1], 10000);
  EXPECT_GT(taken[2], 20000);
}

INSTANTIATE_TEST_SUITE_P(
    Decimal, ConvertTokenTable,
    ::testing::Values(TokenCase{"0", true, 0}, TokenCase{"12", true, 12}, TokenCase{"-7", true, -7},
                      TokenCase{"+3", true, 3}, TokenCase{"-0", true, 0}, TokenCase{"007", true, 7},
                      TokenCase{"2147483647", true, INT32_MAX}, TokenCase{"-2147483648", true, INT32_MIN},
                      TokenCase{"+2147483647", true, INT32_MAX}, TokenCase{"2147483648", false, 0},
                      TokenCase{"-2147483649", false, 0}, TokenCase{"99999999999999999999", false, 0},
                      TokenCase{"00000000000000000000000000000012", true, 12},
                      TokenCase{"-00000000000000000000000002147483648", true, INT32_MIN}));

INSTANTIATE_TEST_SUITE_P(
    Hex, ConvertTokenTable,
    ::testing::Values(TokenCase{"$1F", true, 31}, TokenCase{"0x1F", true, 31}, TokenCase{"x1F", true, 31},
                      TokenCase{"X1f", true, 31}, TokenCase{"0X1f", true, 31}, TokenCase{"-$1F", true, -31},
                      TokenCase{"+x10", true, 16}, TokenCase{"$FFFFFFFF", true, -1},
                      TokenCase{"$80000000", true, INT32_MIN}, TokenCase{"-$FFFFFFFF", true, 1},
                      TokenCase{"-$80000000", true, INT32_MIN},
                      TokenCase{"$000000000000ABCDEF01", true, static_cast<int32_t>(0xABCDEF01u)},
                      TokenCase{"$100000000", false, 0}, TokenCase{"$", false, 0}, TokenCase{"0x", false, 0},
                      TokenCase{"-x", false, 0}, TokenCase{"$G", false, 0}, TokenCase{"0x$1", false, 0},
                      TokenCase{"$-1", false, 0}, TokenCase{"00x1", false, 0}));

INSTANTIATE_TEST_SUITE_P(NotNumbers, ConvertTokenTable,
                         ::testing::Values(TokenCase{"-", false, 0}, TokenCase{"+", false, 0},
                                           TokenCase{"--5", false, 0}, TokenCase{"+-5", false, 0},
                                           TokenCase{"1e3", false, 0}, TokenCase{"12abc", false, 0},
                                           TokenCase{"1.5", false, 0}, TokenCase{"1,2", false, 0},
                                           TokenCase{"1;2", false, 0}, TokenCase{"1x", false, 0},
                                           TokenCase{"\xEF\xBB\xBF"
                                                     "1",
                                                     false, 0},
                                           TokenCase{"\x7F", false, 0}, TokenCase{"5-", false, 0}));

}  // namespace
}  // namespace detcalc
