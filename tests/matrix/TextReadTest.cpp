// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/InstructionSet.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/support/FakeFileSystem.h"

namespace detcalc {
namespace {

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

// Reads `bytes` (with a failing system read at `faultAt`) through ReadIntegers
// in rows of 1..maxRow values, by the block scan of `set`, and through
// ReadInteger alone: values and codes must agree byte for byte, and so must
// where the input ends.
void ExpectBulkAgreesWithSingle(const std::string& bytes, size_t bufferSize, size_t faultAt, InstructionSet set,
                                size_t maxRow, size_t tokens, std::mt19937& rng, const std::string& where) {
  FakeFileSystem one("m", bytes), bulk("m", bytes);
  one.readFaultAt = bulk.readFaultAt = faultAt;
  TextFile a(&one, bufferSize), b(&bulk, bufferSize, set);
  EXPECT_EQ(a.Assign("m"), kOk);
  EXPECT_EQ(b.Assign("m"), kOk);
  ASSERT_EQ(a.Reset(), kOk);
  ASSERT_EQ(b.Reset(), kOk);
  for (size_t read = 0; read < tokens + 2;) {
    std::vector<int32_t> values(rng() % maxRow + 1, 0);
    int bulkCode = -1;
    const size_t got = b.ReadIntegers(values.data(), values.size(), bulkCode);
    ASSERT_GE(got, 1u);
    for (size_t k = 0; k < got; ++k, ++read) {
      int code = -1;
      const int32_t v = a.ReadInteger(code);
      const int want = k + 1 == got ? bulkCode : kOk;
      ASSERT_EQ(code, want) << where << ", read " << read << ", buffer " << bufferSize;
      if (code != kInvalidNumericInput) {
        ASSERT_EQ(values[k], v) << where << ", read " << read << ", buffer " << bufferSize;
      }
    }
    ASSERT_EQ(a.InputEnded(), b.InputEnded()) << where << ", buffer " << bufferSize;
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

// Dense files for the bulk reader's block path: tokens of the given mix with
// single separators, so that tokens, signs and strays fall on every offset of
// the 64-byte blocks and across buffer fills. Each file is read through
// ReadIntegers in rows of random length and through ReadInteger alone, over
// buffer sizes around the block path's minimum and with the block scan of
// each instruction set; values and codes must agree.
struct DenseMix {
  const char* name;
  int maxDigits;          // plain tokens have 1..maxDigits digits
  int strayPercent;       // share of tokens taken from the odd pieces below
  bool ctrlZ;             // a Ctrl-Z somewhere in the file
  bool fault;             // a failing system read somewhere in the file
};

void PrintTo(const DenseMix& m, std::ostream* os) { *os << m.name; }

class DenseFiles : public ::testing::TestWithParam<std::tuple<DenseMix, InstructionSet>> {};

TEST_P(DenseFiles, BulkAndSingleReadsAgree) {
  const auto& [mix, set] = GetParam();
  if (!InstructionSetSupported(set)) GTEST_SKIP() << "this processor lacks " << InstructionSetName(set);
  const char* const odd[] = {"-", "--1", "1-", "-x", "x1", "$F", "+5", "-+5", "0x1F", "1e3", "\x80", "12345678901",
                             "00000000000000000000000000000000000042", "2147483648", "-2147483649", "99999"};
  const char* const separators[] = {" ", " ", " ", "\n", "\r\n", "\t", "  "};
  std::mt19937 rng(static_cast<unsigned>(mix.maxDigits * 101 + mix.strayPercent));
  for (int file = 0; file < 60; ++file) {
    std::string bytes;
    const int tokens = 50 + static_cast<int>(rng() % 700);
    for (int t = 0; t < tokens; ++t) {
      if (static_cast<int>(rng() % 100) < mix.strayPercent) {
        bytes += odd[rng() % std::size(odd)];
      } else {
        if (rng() % 2 == 0) bytes += '-';
        const int digits = 1 + static_cast<int>(rng() % static_cast<unsigned>(mix.maxDigits));
        for (int d = 0; d < digits; ++d) bytes += static_cast<char>('0' + rng() % 10);
      }
      bytes += separators[rng() % std::size(separators)];
    }
    if (mix.ctrlZ) bytes.insert(rng() % (bytes.size() + 1), 1, '\x1A');
    for (const size_t bufferSize : {size_t{128}, size_t{129}, size_t{200}, size_t{333}, size_t{4096},
                                    TextFile::kDefaultBufferSize}) {
      const size_t faultAt = mix.fault ? rng() % (bytes.size() + 1) : FakeFileSystem::kNever;
      ExpectBulkAgreesWithSingle(bytes, bufferSize, faultAt, set, 300, static_cast<size_t>(tokens), rng,
                                 "file " + std::to_string(file));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DenseFiles,
                         ::testing::Combine(::testing::Values(DenseMix{"upToTwoDigits", 2, 0, false, false},
                                                              DenseMix{"upToFourDigits", 4, 0, false, false},
                                                              DenseMix{"upToTenDigits", 10, 0, false, false},
                                                              DenseMix{"fewStrays", 4, 2, false, false},
                                                              DenseMix{"manyStrays", 6, 30, false, false},
                                                              DenseMix{"ctrlZ", 3, 1, true, false},
                                                              DenseMix{"readFault", 3, 1, false, true}),
                                            ::testing::Values(InstructionSet::Baseline, InstructionSet::Avx2)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  InstructionSetName(std::get<1>(info.param));
                         });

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
