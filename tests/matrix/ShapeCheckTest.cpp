// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader's shape check: what it finds, and that it only looks (with it or
// without, every buffer size reads the same values with the same codes, on
// files of every kind of token, separator and line break).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/TestSupport.h"
#include "tests/support/FakeFileSystem.h"

namespace detcalc {
namespace {

std::string RandomMatrixText(std::mt19937& rng) {
  static const char* const kTokens[] = {
      "0",           "7",    "-12",  "+3", "123456789",
      "-2147483648", "$1F",  "0x10", "1x", "00000000000000000000000000000000000012",
      "-",           "99999"};
  static const char* const kSeparators[] = {" ", " ", "  ", "\t", "\n", "\r\n", "\r", "\n\n", "\0", " \x1a "};
  std::string text;
  const int tokens = std::uniform_int_distribution<int>(0, 400)(rng);
  for (int i = 0; i < tokens; ++i) {
    // Mostly clean rows, so the block scan runs too.
    const bool plain = std::uniform_int_distribution<int>(0, 9)(rng) < 8;
    text += plain ? std::to_string(std::uniform_int_distribution<int>(-999, 999)(rng))
                  : kTokens[std::uniform_int_distribution<size_t>(0, std::size(kTokens) - 1)(rng)];
    const size_t s = plain && std::uniform_int_distribution<int>(0, 9)(rng) < 8
                         ? 0
                         : std::uniform_int_distribution<size_t>(0, std::size(kSeparators) - 1)(rng);
    text += s == 8 ? std::string(1, '\0') : std::string(kSeparators[s]);
  }
  return text;
}

struct Reading {
  std::vector<int32_t> values;
  std::vector<int> codes;
  bool operator==(const Reading&) const = default;
};

Reading ReadRows(const std::string& path, int64_t order, size_t bufferSize, bool check) {
  TextFile f(nullptr, bufferSize);
  Reading r;
  if (f.Assign(path) != kOk || f.Reset() != kOk) return r;
  if (check) f.ExpectSquare(order, false);
  std::vector<int32_t> row(static_cast<size_t>(order));
  for (int64_t i = 0; i < order; ++i) {
    int code = 0;
    const size_t got = f.ReadIntegers(row.data(), row.size(), code);
    r.values.insert(r.values.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(got));
    r.codes.push_back(code);
    if (code != 0 || got < row.size() || f.InputEnded()) break;
  }
  static_cast<void>(f.Close());
  return r;
}

TEST(ShapeCheck, ReadsExactlyWhatTheReaderReads) {
  testing::TempCwd cwd;
  std::mt19937 rng(20261215);
  for (int file = 0; file < 300; ++file) {
    const std::string text = RandomMatrixText(rng);
    const std::string path = cwd.write("m.txt", text);
    const int64_t order = std::uniform_int_distribution<int64_t>(1, 24)(rng);
    for (size_t buffer : {size_t{1}, size_t{7}, size_t{64}, size_t{200}, TextFile::kDefaultBufferSize}) {
      SCOPED_TRACE(::testing::Message() << "file " << file << " order " << order << " buffer " << buffer);
      EXPECT_TRUE(ReadRows(path, order, buffer, false) == ReadRows(path, order, buffer, true));
    }
  }
}

// The line a number stands on does not depend on where the buffer cuts the
// text, a CR LF cut in two included.
TEST(ShapeCheck, SameFindingForEveryBufferSize) {
  testing::TempCwd cwd;
  const std::string path = cwd.write("m.txt", "1 2 3\r\n4 5 6\r\n7 8 9\r\n\r\n");
  std::optional<std::string> first;
  for (size_t buffer = 1; buffer <= 40; ++buffer) {
    TextFile f(nullptr, buffer);
    ASSERT_EQ(f.Assign(path), kOk);
    ASSERT_EQ(f.Reset(), kOk);
    f.ExpectSquare(4, false);
    std::vector<int32_t> row(4);
    for (int i = 0; i < 4; ++i) {
      int code = 0;
      const size_t got = f.ReadIntegers(row.data(), row.size(), code);
      if (got < row.size() || f.InputEnded()) break;
    }
    EXPECT_EQ(f.ShapeProblem(), std::optional<std::string>("not 4 lines of 4 numbers: line 4 holds none"))
        << buffer;
    static_cast<void>(f.Close());
  }
}

// What the check finds, the same for every buffer size: as ShapeProblem
// tells it after the reading, and, strict, as the EMatrixShape that the read
// completing the picture raises (strict also looks past the last number).
struct FindingCase {
  const char* name;
  std::string text;
  int64_t order;
  std::string finding;        // ShapeProblem; empty: none
  std::string strictFinding;  // the same, strict
};

void PrintTo(const FindingCase& c, std::ostream* os) { *os << c.name; }

class ShapeFindings : public ::testing::TestWithParam<FindingCase> {};

// Reads `order` rows of `order` values from m.txt, as Execute does, with the
// check on; the message of the EMatrixShape raised, if any.
std::string ReadSquare(TextFile& f, int64_t order, bool strict, int64_t& lastRows) {
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  EXPECT_EQ(f.Reset(), kOk);
  f.ExpectSquare(order, strict, [&lastRows](int64_t rows) { lastRows = rows; });
  std::vector<int32_t> row(static_cast<size_t>(order));
  try {
    for (int64_t i = 0; i < order; ++i) {
      int code = 0;
      const size_t got = f.ReadIntegers(row.data(), row.size(), code);
      if (code != 0 || got < row.size() || f.InputEnded()) break;
    }
  } catch (const EMatrixShape& e) {
    return e.what();
  }
  return "";
}

TEST_P(ShapeFindings, TellsTheFirstProblem) {
  const FindingCase& c = GetParam();
  for (const size_t bufferSize : {size_t{1}, size_t{3}, size_t{64}, TextFile::kDefaultBufferSize}) {
    SCOPED_TRACE(::testing::Message() << "buffer " << bufferSize);
    testing::FakeFileSystem files("m.txt", c.text);
    TextFile f(&files, bufferSize);
    int64_t lastRows = -1;
    EXPECT_EQ(ReadSquare(f, c.order, false, lastRows), "");
    EXPECT_EQ(f.ShapeProblem().value_or(""), c.finding);
    EXPECT_EQ(lastRows, c.order) << "the end of the reading is heard";
    const std::string raised = ReadSquare(f, c.order, true, lastRows);
    EXPECT_EQ(raised, c.strictFinding.empty() ? "" : "The matrix file is " + c.strictFinding);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShapeFindings,
    ::testing::Values(
        FindingCase{"square", "1 2\n3 4\n", 2, "", ""},
        FindingCase{"squareCrLf", "1 2\r\n3 4\r\n", 2, "", ""},
        FindingCase{"squareLoneCr", "1 2\r3 4", 2, "", ""},
        FindingCase{"squareNoFinalBreak", "1 2\n3 4", 2, "", ""},
        FindingCase{"extraEmptyLine", "1 2\n3 4\n\n", 3, "not 3 lines of 3 numbers: line 3 holds none",
                    "not 3 lines of 3 numbers: line 3 holds none"},
        FindingCase{"leadingEmptyLine", "\n1 2 3\n4 5 6", 3, "not 3 lines of 3 numbers: line 1 holds none",
                    "not 3 lines of 3 numbers: line 1 holds none"},
        FindingCase{"twoByThree", "1 2 3\n4 5 6\n", 2, "not 2 lines of 2 numbers: line 1 holds more than 2",
                    "not 2 lines of 2 numbers: line 1 holds more than 2"},
        FindingCase{"shortLine", "1\n2 3\n4 5 6 7 8 9 1\n", 3,
                    "not 3 lines of 3 numbers: line 1 holds fewer than 3",
                    "not 3 lines of 3 numbers: line 1 holds fewer than 3"},
        FindingCase{"endsEarly", "1 2\n3\n", 2,
                    "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0",
                    "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0"},
        FindingCase{"ctrlZEndsEarly", "1 2\n3 \x1a 4\n", 2,
                    "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0",
                    "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0"},
        FindingCase{"oneLineOfOne", " \n", 1, "not 1 line of 1 number: line 1 holds none",
                    "not 1 line of 1 number: line 1 holds none"},
        // Only the strict check looks past the last number of the matrix.
        FindingCase{"numberAfterTheLast", "1 2\n3 4 99\n", 2, "",
                    "not 2 lines of 2 numbers: line 2 holds more than 2"},
        FindingCase{"lineAfterTheLast", "1 2\n3 4\r\n99\n", 2, "",
                    "not 2 lines of 2 numbers: line 3 holds more than 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
