// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// The reading of values: ReadInteger, the reference, and ReadIntegers, the
// bulk reader with its quick paths, which must agree with it everywhere.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/InstructionSet.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/support/BulkReads.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/InstructionSetName.h"

namespace detcalc {
namespace {

using testing::ExpectBulkAgreesWithSingle;
using testing::FakeFileSystem;
using Reads = std::vector<std::pair<int32_t, int>>;  // value, code

// Reads `count` values from `content` through a buffer of `bufferSize` bytes.
Reads ReadValues(FakeFileSystem& files, size_t bufferSize, size_t count) {
  TextFile f(&files, bufferSize);
  EXPECT_EQ(f.Assign("matrix.txt"), kOk);
  EXPECT_EQ(f.Reset(), kOk);
  Reads out;
  for (size_t i = 0; i < count; ++i) {
    int code = -1;
    const int32_t v = f.ReadInteger(code);
    // The value of a failed conversion is meaningless; keep only the code.
    out.emplace_back(code == kInvalidNumericInput ? 0 : v, code);
  }
  return out;
}

struct ReadCase {
  const char* name;
  std::string content;
  Reads expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadSequence : public ::testing::TestWithParam<std::tuple<ReadCase, size_t>> {};

// The same values whatever the buffer size: tokens that straddle two fills of
// the buffer are read whole.
TEST_P(ReadSequence, GivesTheseValuesAndCodes) {
  const auto& [c, bufferSize] = GetParam();
  FakeFileSystem files("matrix.txt", c.content);
  EXPECT_EQ(ReadValues(files, bufferSize, c.expected.size()), c.expected);
}

// ReadIntegers, the bulk reader with its quick path for plain decimals, in
// batches of every size from 1 up: the same values and codes, each batch
// ending at the first failed read or once the input has ended.
TEST_P(ReadSequence, BulkReadsGiveTheSameValuesAndCodes) {
  const auto& [c, bufferSize] = GetParam();
  for (size_t batch = 1; batch <= c.expected.size() + 1; ++batch) {
    FakeFileSystem files("matrix.txt", c.content);
    TextFile f(&files, bufferSize);
    EXPECT_EQ(f.Assign("matrix.txt"), kOk);
    ASSERT_EQ(f.Reset(), kOk);
    Reads got;
    while (got.size() < c.expected.size()) {
      std::vector<int32_t> values(batch, 12345);
      int code = -1;
      const size_t n = f.ReadIntegers(values.data(), batch, code);
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, batch);
      for (size_t k = 0; k < n; ++k) {
        const bool last = k + 1 == n;
        const int kCode = last ? code : kOk;
        got.emplace_back(kCode == kInvalidNumericInput ? 0 : values[k], kCode);
      }
      if (n < batch) {
        EXPECT_TRUE(code != kOk || f.InputEnded()) << "stopped early for nothing";
      }
    }
    got.resize(c.expected.size());
    EXPECT_EQ(got, c.expected) << "batches of " << batch;
  }
}

// Random files of mostly plain decimals, with the things the quick path must
// hand over: hex, signs before prefixes, long digit runs, strays, a Ctrl-Z, a
// failing system read. Read whole through ReadIntegers (rows of random
// length) and through ReadInteger alone, over several buffer sizes: the same
// values and codes, byte for byte.
TEST(ReadIntegers, AgreesWithReadIntegerOnRandomFiles) {
  std::mt19937 rng(21);
  const char* const pieces[] = {"$1F", "-x7", "+0x10", "00000000000000012", "12345678901", "2147483648",
                                "-2147483648", "1e3", "5-", "--5", "\x80", "-", "+"};
  const char* const separators[] = {" ", "\n", "\r\n", "\t", "  "};
  for (int file = 0; file < 300; ++file) {
    std::string bytes;
    const int tokens = static_cast<int>(rng() % 400);
    for (int t = 0; t < tokens; ++t) {
      if (rng() % 10 == 0) {
        bytes += pieces[rng() % std::size(pieces)];
      } else {
        const int32_t v = static_cast<int32_t>(rng()) >> (rng() % 32);
        if (rng() % 4 == 0 && v >= 0) bytes += '+';
        bytes += std::to_string(v);
      }
      bytes += t % 17 == 16 ? std::string(1, '\0') : separators[rng() % 5];
    }
    if (rng() % 8 == 0) bytes.insert(rng() % (bytes.size() + 1), 1, '\x1A');
    for (const size_t bufferSize : {size_t{1}, size_t{7}, size_t{64}, TextFile::kDefaultBufferSize}) {
      const size_t faultAt = file % 5 == 0 ? rng() % (bytes.size() + 1) : FakeFileSystem::kNever;
      ExpectBulkAgreesWithSingle(bytes, bufferSize, faultAt, InstructionSet::Auto, 40,
                                 static_cast<size_t>(tokens), rng, "file " + std::to_string(file));
      if (HasFatalFailure()) return;
    }
  }
}

const std::string k40Ones(40, '1');

// `tail` starting at byte `offset` of the file, after "1 " pairs (and one
// space when the offset is odd): puts a token on the edges that the bulk
// reader works by (blocks of 64 bytes, words of 8, a buffer of 128).
ReadCase At(const char* name, size_t offset, const std::string& tail, const Reads& tailReads) {
  ReadCase c{name, offset % 2 == 1 ? " " : "", Reads(offset / 2, {1, 0})};
  for (size_t i = 0; i < offset / 2; ++i) c.content += "1 ";
  c.content += tail;
  c.expected.insert(c.expected.end(), tailReads.begin(), tailReads.end());
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadSequence,
    ::testing::Combine(
        ::testing::Values(
            ReadCase{"signs", "12 -7 +3", {{12, 0}, {-7, 0}, {3, 0}, {0, 0}, {0, 0}}},
            ReadCase{"allSeparators", std::string("\0\t\n\v\f\r \x01\x1F", 9), {{0, 0}, {0, 0}}},
            ReadCase{"empty", "", {{0, 0}, {0, 0}}},
            ReadCase{"badTokenThenNext", "1e3 5", {{0, kInvalidNumericInput}, {5, 0}, {0, 0}}},
            ReadCase{"oneCommaToken", "1,2 3", {{0, kInvalidNumericInput}, {3, 0}}},
            ReadCase{"ctrlZEndsInput", "7\x1A" "8 9", {{7, 0}, {0, 0}, {0, 0}}},
            ReadCase{"ctrlZAfterSpace", "1 \x1A 2", {{1, 0}, {0, 0}, {0, 0}}},
            ReadCase{"longZerosCut", std::string(32, '0') + "12", {{0, 0}, {12, 0}, {0, 0}}},
            ReadCase{"fortyOnes", k40Ones, {{0, kInvalidNumericInput}, {11111111, 0}, {0, 0}}},
            ReadCase{"hexForms", "$1F 0x1F x1F X1f -$1F +x10",
                     {{31, 0}, {31, 0}, {31, 0}, {31, 0}, {-31, 0}, {16, 0}}},
            ReadCase{"highBytesAreNotSeparators", "\x80" "5 6", {{0, kInvalidNumericInput}, {6, 0}}},
            ReadCase{"byteOrderMark", "\xEF\xBB\xBF" "1 2", {{0, kInvalidNumericInput}, {2, 0}}},
            ReadCase{"crlfLines", "1 2\r\n3 4\r\n", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}}},
            ReadCase{"decimalEdges", "2147483647 -2147483648 2147483648 -2147483649 +0 -0 "
                                     "0000000000012 12345678901 7",
                     {{INT32_MAX, 0}, {INT32_MIN, 0}, {0, kInvalidNumericInput},
                      {0, kInvalidNumericInput}, {0, 0}, {0, 0}, {12, 0},
                      {0, kInvalidNumericInput}, {7, 0}, {0, 0}}},
            ReadCase{"signsBeforePrefixesAndStrays", "-$1F +0x10 -x 5- -+5 9\x1A" "1",
                     {{-31, 0}, {16, 0}, {0, kInvalidNumericInput}, {0, kInvalidNumericInput},
                      {0, kInvalidNumericInput}, {9, 0}, {0, 0}}},
            ReadCase{"rowsFromLines", "1 2 3 4\n5 6 7 8\n9 0 1 2\n",
                     {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
            At("digitCountsAcrossBlock", 60,
               "1234 -9999 10000 -12345 1234567 -1234567 12345678 -12345678 123456789 "
               "-123456789 1234567890 -1234567890 00000001 -0000001 7\n",
               {{1234, 0}, {-9999, 0}, {10000, 0}, {-12345, 0}, {1234567, 0}, {-1234567, 0},
                {12345678, 0}, {-12345678, 0}, {123456789, 0}, {-123456789, 0}, {1234567890, 0},
                {-1234567890, 0}, {1, 0}, {-1, 0}, {7, 0}, {0, 0}}),
            At("int32EdgesAcrossBlock", 57, "2147483647 -2147483648 2147483648 -2147483649 -0 0000 -0007 5 ",
               {{INT32_MAX, 0}, {INT32_MIN, 0}, {0, kInvalidNumericInput}, {0, kInvalidNumericInput},
                {0, 0}, {0, 0}, {-7, 0}, {5, 0}, {0, 0}}),
            At("tokenEndsAtBufferEnd", 125, "987 6 -54 3 ", {{987, 0}, {6, 0}, {-54, 0}, {3, 0}, {0, 0}}),
            At("minusLastInBuffer", 127, "-5 6 -78 9 ", {{-5, 0}, {6, 0}, {-78, 0}, {9, 0}, {0, 0}}),
            At("minusLastInBlock", 63, "-5 6 -78 9 ", {{-5, 0}, {6, 0}, {-78, 0}, {9, 0}, {0, 0}}),
            At("digitsLastInBlock", 62, "12 -3 4567\r\n-89\r\n", {{12, 0}, {-3, 0}, {4567, 0}, {-89, 0}, {0, 0}}),
            At("ctrlZAfterDigitsAtBlockEdge", 62, "12\x1A" "3 4 5 6", {{12, 0}, {0, 0}, {0, 0}}),
            At("ctrlZInBlock", 70, "-4 5\x1A" "6 7", {{-4, 0}, {5, 0}, {0, 0}, {0, 0}}),
            At("strayAfterDigitsAtBlockEdge", 62, "12x 3-4 5 -6-7 8", {{0, kInvalidNumericInput},
               {0, kInvalidNumericInput}, {5, 0}, {0, kInvalidNumericInput}, {8, 0}, {0, 0}}),
            At("minusForms", 64, "- 5 --5 -x +7 -+7 +-7 -$A 9\n", {{0, kInvalidNumericInput}, {5, 0},
               {0, kInvalidNumericInput}, {0, kInvalidNumericInput}, {7, 0}, {0, kInvalidNumericInput},
               {0, kInvalidNumericInput}, {-10, 0}, {9, 0}, {0, 0}}),
            At("longRunAcrossBlock", 61, k40Ones + " 12 -3", {{0, kInvalidNumericInput}, {11111111, 0},
               {12, 0}, {-3, 0}, {0, 0}}),
            At("zeroByteSeparatorsAndCrLf", 66, std::string("1\0-2\r\n\t3\v4\f-56\x01" "7 ", 17),
               {{1, 0}, {-2, 0}, {3, 0}, {4, 0}, {-56, 0}, {7, 0}, {0, 0}})),
        ::testing::Values(size_t{1}, size_t{3}, size_t{128}, TextFile::kDefaultBufferSize)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_buf" +
             std::to_string(std::get<1>(info.param));
    });

TEST(ReadInteger, NotOpenForReadingGives104AndTouchesNothing) {
  FakeFileSystem files("m.txt", "5");
  TextFile never(&files);
  int code = 0;
  EXPECT_EQ(never.ReadInteger(code), 0);
  EXPECT_EQ(code, kFileNotOpenForInput);

  TextFile f(&files);
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  EXPECT_EQ(f.ReadInteger(code), 0);  // closed
  EXPECT_EQ(code, kFileNotOpenForInput);
  EXPECT_EQ(f.Rewrite(), kOk);
  EXPECT_EQ(f.ReadInteger(code), 0);  // open for writing
  EXPECT_EQ(code, kFileNotOpenForInput);
  EXPECT_EQ(files.readCalls, 0u);
}

// Once the end has been seen, no further system read is made.
TEST(ReadInteger, EndStaysSeenWithoutFurtherReads) {
  FakeFileSystem files("m.txt", "4");
  TextFile f(&files, 128);
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  ASSERT_EQ(f.Reset(), kOk);
  int code = -1;
  EXPECT_EQ(f.ReadInteger(code), 4);
  f.ReadInteger(code);
  const size_t readsAtEnd = files.readCalls;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.ReadInteger(code), 0);
    EXPECT_EQ(code, kOk);
  }
  EXPECT_EQ(files.readCalls, readsAtEnd);
}

struct FaultCase {
  const char* name;
  std::string content;
  size_t failAt;
  Reads expected;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ReadFault : public ::testing::TestWithParam<FaultCase> {};

// A failed system read gives its code once, with the token gathered so far
// converted; the input then counts as ended.
TEST_P(ReadFault, ReportsTheSystemCodeOnceThenEnds) {
  const FaultCase& c = GetParam();
  FakeFileSystem files("matrix.txt", c.content);
  files.readFaultAt = c.failAt;
  files.readFaultCode = kReadFault;
  EXPECT_EQ(ReadValues(files, 4, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFault,
    ::testing::Values(
        FaultCase{"atFirstRead", "12 34", 0, {{0, kReadFault}, {0, 0}, {0, 0}}},
        FaultCase{"midToken", "12 3456789", 6, {{12, 0}, {345, kReadFault}, {0, 0}}},
        FaultCase{"afterLastToken", "12 34", 5, {{12, 0}, {34, kReadFault}, {0, 0}}},
        FaultCase{"inSeparators", "12      34", 4, {{12, 0}, {0, kReadFault}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
