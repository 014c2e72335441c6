// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader's shape check only looks: with it or without, every buffer
// size reads the same values with the same codes, on files of every kind of
// token, separator and line break.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "matrix/TextFile.h"
#include "tests/TestSupport.h"

namespace detcalc {
namespace {

std::string RandomMatrixText(std::mt19937& rng) {
  static const char* const kTokens[] = {"0", "7", "-12", "+3", "123456789", "-2147483648", "$1F", "0x10",
                                        "1x", "00000000000000000000000000000000000012", "-", "99999"};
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

}  // namespace
}  // namespace detcalc
