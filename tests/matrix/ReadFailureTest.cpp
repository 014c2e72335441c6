// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where a failed read stands, and how its message tells it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrix/FailurePlace.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/support/FakeFileSystem.h"

namespace detcalc {
namespace {

using testing::FakeFileSystem;

// Where a failed read stands: the line and column of its token (line breaks
// as in the order's count), the number's place, and the token, for any
// buffer size and with the shape check on or off.
struct FailureCase {
  const char* name;
  std::string content;
  size_t faultAt;  // a failed system read at this offset (kNever: none)
  int64_t number;
  int64_t line;
  int64_t column;
  uint64_t byte;
  std::string place;  // FailurePlaceText
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReadFailures, TellWhereTheyStand) {
  const FailureCase& c = GetParam();
  for (const size_t bufferSize : {size_t{1}, size_t{7}, TextFile::kDefaultBufferSize}) {
    for (const bool shape : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "buffer " << bufferSize << (shape ? ", shape check" : ""));
      FakeFileSystem files("m.txt", c.content);
      files.readFaultAt = c.faultAt;
      files.readFaultCode = kReadFault;
      TextFile f(&files, bufferSize);
      ASSERT_EQ(f.Assign("m.txt"), kOk);
      ASSERT_EQ(f.Reset(), kOk);
      EXPECT_FALSE(f.LastReadFailure());
      if (shape) f.ExpectSquare(3, false);
      std::vector<int32_t> values(9);
      int code = kOk;
      // In pieces, as rows are read.
      size_t at = 0;
      while (at < values.size() && code == kOk && !f.InputEnded())
        at += f.ReadIntegers(values.data() + at, 3, code);
      ASSERT_NE(code, kOk);
      const auto failure = f.LastReadFailure();
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->code, code);
      EXPECT_EQ(failure->number, c.number);
      EXPECT_EQ(failure->line, c.line);
      EXPECT_EQ(failure->column, c.column);
      EXPECT_EQ(failure->byte, c.byte);
      EXPECT_EQ(FailurePlaceText(*failure), c.place);
      // It stays until the next open.
      EXPECT_TRUE(f.LastReadFailure());
      ASSERT_EQ(f.Reset(), kOk);
      EXPECT_FALSE(f.LastReadFailure());
    }
  }
}

constexpr size_t kNoFault = FakeFileSystem::kNever;

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFailures,
    ::testing::Values(
        FailureCase{"firstToken", "1e3 2 3\n", kNoFault, 1, 1, 1, 1,
                    "at line 1, column 1 (number 1): \"1e3\""},
        FailureCase{"lineFeeds", "1 2 3\n4 5 6\n7  y8 9\n", kNoFault, 8, 3, 4, 16,
                    "at line 3, column 4 (number 8): \"y8\""},
        FailureCase{"crLfIsOneBreak", "1 2 3\r\n4 5 6\r\n\t7 8 1.5", kNoFault, 9, 3, 6, 20,
                    "at line 3, column 6 (number 9): \"1.5\""},
        FailureCase{"loneCrAndEmptyLines", "1 2\r\r3\n\n 4 5 6 7 8 --9", kNoFault, 9, 5, 12, 20,
                    "at line 5, column 12 (number 9): \"--9\""},
        FailureCase{"longRunCut", "1 2 " + std::string(40, '7'), kNoFault, 3, 1, 5, 5,
                    "at line 1, column 5 (number 3): \"" + std::string(32, '7') + "\"..."},
        FailureCase{"longRunEndsAtItsCut", "1 2 " + std::string(31, '7') + "x\n", kNoFault, 3, 1, 5, 5,
                    "at line 1, column 5 (number 3): \"" + std::string(31, '7') + "x\""},
        FailureCase{"unprintableBytes",
                    "\xef\xbb\xbf"
                    "1 2\n",
                    kNoFault, 1, 1, 1, 1, "at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\""},
        FailureCase{"backslashAndDel", "5\n\\1\x7f", kNoFault, 2, 2, 1, 3,
                    "at line 2, column 1 (number 2): \"\\\\1\\x7f\""},
        // A system read that fails: where the reading stopped, with the
        // token read up to there.
        FailureCase{"readFaultInAToken", "1 2 3\n45", 8, 4, 2, 1, 7,
                    "at line 2, column 1 (number 4): \"45\""},
        FailureCase{"readFaultBetweenTokens", "1 2 3\n4 ", 8, 5, 2, 3, 9, "at line 2, column 3 (number 5)"}),
    [](const auto& info) { return std::string(info.param.name); });

// When the file is no longer the version that was read, its line is not
// guessed: the byte is all that is told.
TEST(ReadFailures, ChangedFileGivesTheByteOnly) {
  FakeFileSystem files("m.txt", "1 2\n3 x\n");
  TextFile f(&files);
  ASSERT_EQ(f.Assign("m.txt"), kOk);
  ASSERT_EQ(f.Reset(), kOk);
  int32_t values[4];
  int code = kOk;
  EXPECT_EQ(f.ReadIntegers(values, 4, code), 4u);
  EXPECT_EQ(code, kInvalidNumericInput);
  files.Overwrite("m.txt", "\n\n\n\n\n\n\n\n");
  const auto failure = f.LastReadFailure();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->line, 0);
  EXPECT_EQ(FailurePlaceText(*failure), "at byte 7 (number 4): \"x\"");
  // ReadInteger counts as well.
  ASSERT_EQ(f.Reset(), kOk);
  EXPECT_EQ(f.ReadInteger(code), 0);
  EXPECT_EQ(code, kOk);
}

}  // namespace
}  // namespace detcalc
