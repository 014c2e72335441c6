// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// The second thread that reads a matrix's second half ahead: whatever the
// file holds and wherever, reading with it gives exactly what reading alone
// gives (values, codes, the input's end, the shape check, the rows heard,
// the failed read and where it stands).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Tmatr.h"
#include "matrix/Errors.h"
#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/TestSupport.h"

namespace detcalc {
namespace {

using testing::TempCwd;

constexpr int64_t kOrder = 48;

// The real file system, with every read that would serve byte `faultAt`
// failing (Read and ReadAt alike), as a bad spot on a disk does.
class FaultyFiles final : public OsFiles {
 public:
  explicit FaultyFiles(uint64_t faultAt) : faultAt_(faultAt) {}
  ResultCode OpenRead(const std::string& name, int& handle) override { return sys_.OpenRead(name, handle); }
  ResultCode Create(const std::string& name, int& handle) override { return sys_.Create(name, handle); }
  ResultCode Read(int handle, char* buffer, size_t size, size_t& got) override {
    const auto at = static_cast<uint64_t>(::lseek(handle, 0, SEEK_CUR));
    if (Covers(at, size)) return Fail(got);
    return sys_.Read(handle, buffer, size, got);
  }
  ResultCode ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t& got) override {
    if (Covers(offset, size)) return Fail(got);
    return sys_.ReadAt(handle, offset, buffer, size, got);
  }
  ResultCode Write(int handle, const char* data, size_t size) override { return sys_.Write(handle, data, size); }
  ResultCode Truncate(int handle) override { return sys_.Truncate(handle); }
  ResultCode Close(int handle) override { return sys_.Close(handle); }
  ResultCode Identify(int handle, FileIdentity& id) override { return sys_.Identify(handle, id); }
  ResultCode IdentifyName(const std::string& name, FileIdentity& id) override { return sys_.IdentifyName(name, id); }

 private:
  bool Covers(uint64_t at, size_t size) const { return faultAt_ >= at && faultAt_ < at + size; }
  static ResultCode Fail(size_t& got) {
    got = 0;
    return kReadFault;
  }
  OsFiles& sys_ = SystemFiles();
  uint64_t faultAt_;
};

// What reading a matrix the way ReadMatrix does leaves behind.
struct Outcome {
  std::vector<std::string> rows;  // per row read: got, code, InputEnded and the values
  std::vector<int64_t> heard;     // onRows, call by call
  std::string shape;              // ShapeProblem, or the EMatrixShape raised
  std::string failure;            // LastReadFailure, field by field
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << o.rows.size() << " rows, last: " << (o.rows.empty() ? "" : o.rows.back()) << "; heard "
      << o.heard.size() << "; shape: " << o.shape << "; failure: " << o.failure;
}

struct Reading {
  bool shape = false;  // ExpectSquare
  bool strict = false;
  size_t bufferSize = TextFile::kDefaultBufferSize;
  uint64_t faultAt = UINT64_MAX;
  std::string changeTo;  // the file's new content, written after the open
};

Outcome ReadMatrixFrom(const std::string& path, const Reading& s, ReadAheadOptions ahead, int64_t* readAhead = nullptr) {
  FaultyFiles files(s.faultAt);
  TextFile f(&files, s.bufferSize, InstructionSet::Auto, ahead);
  Outcome o;
  EXPECT_EQ(f.Assign(path), kOk);
  EXPECT_EQ(f.Reset(), kOk);
  if (!s.changeTo.empty()) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << s.changeTo;
  }
  if (s.shape) f.ExpectSquare(kOrder, s.strict, [&o](int64_t rows) { o.heard.push_back(rows); });
  // Rows that nothing writes show up as this.
  Tmatr m = Tmatr::Zero(kOrder, kOrder);
  for (size_t i = 0; i < m.size(); ++i) std::fill(m[i].begin(), m[i].end(), 0x55555555);
  f.ReadAheadInto(m.Block(), m.Stride(), m.size(), m.Cols());
  try {
    for (size_t i = 0; i < m.size(); ++i) {
      int code = -1;
      const size_t got = f.ReadIntegers(m[i].data(), m[i].size(), code);
      const bool ended = f.InputEnded();
      std::ostringstream row;
      row << got << ' ' << code << ' ' << ended << ':';
      for (size_t j = 0; j < got; ++j) row << ' ' << m[i][j];
      o.rows.push_back(row.str());
      if (code != kOk) break;
      if (got < m[i].size() || ended) {
        f.EndReadAhead();
        m.ZeroRows(i + 1, m.size());
        for (size_t k = i + 1; k < m.size(); ++k)
          for (size_t j = 0; j < m.Cols(); ++j)
            if (m[k][j] != 0) ADD_FAILURE() << "row " << k << " not zero";
        break;
      }
    }
    if (const auto problem = f.ShapeProblem()) o.shape = *problem;
  } catch (const EMatrixShape& e) {
    o.shape = std::string("raised: ") + e.what();
  }
  f.EndReadAhead();
  if (const auto r = f.LastReadFailure()) {
    std::ostringstream failure;
    failure << r->code << ' ' << r->number << ' ' << r->byte << ' ' << r->line << ':' << r->column << " \""
            << r->token << "\" " << r->cut;
    o.failure = failure.str();
  }
  if (readAhead != nullptr) *readAhead = f.ValuesReadAhead();
  return o;
}

// A square file of full-range numbers, row by row, that a case then changes.
struct Text {
  std::vector<std::vector<std::string>> rows;
  std::string lineEnd = "\n";
  std::string tail;       // after the last line
  bool lastLineEnds = true;
  std::vector<uint64_t> rowStart;  // filled by Bytes()
  std::string Bytes() {
    std::string out;
    rowStart.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
      rowStart.push_back(out.size());
      for (size_t j = 0; j < rows[i].size(); ++j) out += (j > 0 ? " " : "") + rows[i][j];
      if (i + 1 < rows.size() || lastLineEnds) out += lineEnd;
    }
    return out + tail;
  }
};

Text SquareText() {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<int32_t> value(INT32_MIN, INT32_MAX);
  Text t;
  t.rows.resize(kOrder);
  for (auto& row : t.rows)
    for (int64_t j = 0; j < kOrder; ++j) row.push_back(std::to_string(value(random)));
  return t;
}

struct AheadCase {
  const char* name;
  // Changes the text at row r; returns the byte a read fault stands at, if any.
  std::function<std::optional<uint64_t>(Text&, size_t r)> change;
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

std::optional<uint64_t> Token(Text& t, size_t r, const std::string& token) {
  t.rows[r][7] = token;
  return std::nullopt;
}

const AheadCase kCases[] = {
  {"Clean", [](Text&, size_t) { return std::optional<uint64_t>(); }},
  {"BadToken", [](Text& t, size_t r) { return Token(t, r, "12a"); }},
  {"CtrlZToken", [](Text& t, size_t r) { return Token(t, r, "\x1A"); }},
  {"CtrlZAfterToken", [](Text& t, size_t r) { return Token(t, r, "5\x1A"); }},
  {"LongToken", [](Text& t, size_t r) { return Token(t, r, std::string(40, '7')); }},
  {"PlusSign", [](Text& t, size_t r) { return Token(t, r, "+5"); }},
  {"Hex", [](Text& t, size_t r) { return Token(t, r, "$1F"); }},
  {"HexPrefix", [](Text& t, size_t r) { return Token(t, r, "-0x10"); }},
  {"OutOfRange", [](Text& t, size_t r) { return Token(t, r, "2147483648"); }},
  {"ShortLine", [](Text& t, size_t r) { t.rows[r].pop_back(); return std::optional<uint64_t>(); }},
  {"LongLine", [](Text& t, size_t r) { t.rows[r].push_back("9"); return std::optional<uint64_t>(); }},
  {"ShortThenLong", [](Text& t, size_t r) { t.rows[r].pop_back(); t.rows[r + 1].push_back("9"); return std::optional<uint64_t>(); }},
  {"EmptyLine", [](Text& t, size_t r) { t.rows.insert(t.rows.begin() + static_cast<long>(r), std::vector<std::string>{}); return std::optional<uint64_t>(); }},
  {"LoneCr", [](Text& t, size_t r) { t.rows[r][3] += "\r"; return std::optional<uint64_t>(); }},
  {"CtrlZAtLineStart", [](Text& t, size_t r) { t.rows[r][0] = "\x1A" + t.rows[r][0]; return std::optional<uint64_t>(); }},
  {"FewerLines", [](Text& t, size_t r) { t.rows.resize(r); return std::optional<uint64_t>(); }},
  {"ReadFault", [](Text& t, size_t r) { t.Bytes(); return std::optional<uint64_t>(t.rowStart[r] + 5); }},
};

// Rows in the first half, around the middle (where the second half starts,
// a little past it, for every buffer size) and far into the second half.
const size_t kRows[] = {3, 23, 24, 25, 26, 27, 28, 29, 44};

class ReadAhead : public ::testing::TestWithParam<std::tuple<AheadCase, size_t>> {};

TEST_P(ReadAhead, GivesWhatReadingAloneGives) {
  const auto& [c, r] = GetParam();
  TempCwd dir;
  Text text = SquareText();
  const std::optional<uint64_t> fault = c.change(text, r);
  const std::string path = dir.write("matrix.txt", text.Bytes());
  ReadAheadOptions alone;
  alone.threads = 1;
  ReadAheadOptions ahead;
  ahead.minBytes = 0;
  ahead.threads = 2;
  ahead.await = true;
  for (const size_t bufferSize : {TextFile::kDefaultBufferSize, size_t{1000}, size_t{333}}) {
    for (const size_t chunk : {size_t{1} << 20, size_t{2000}}) {
      for (int check = 0; check < 3; ++check) {
        Reading s;
        s.shape = check > 0;
        s.strict = check == 2;
        s.bufferSize = bufferSize;
        if (fault) s.faultAt = *fault;
        ahead.chunk = chunk;
        SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", chunk " + std::to_string(chunk) + ", check " +
                     std::to_string(check));
        int64_t taken = 0;
        const Outcome expected = ReadMatrixFrom(path, s, alone);
        EXPECT_EQ(ReadMatrixFrom(path, s, ahead, &taken), expected);
        // A file that is square and plain well into the second half is read
        // partly by the second thread (with a read fault, where its reads
        // end before the fault).
        if (std::string(c.name) == "Clean" || (r == 44 && bufferSize == 333 && chunk == 2000)) {
          EXPECT_GT(taken, 0);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAhead, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_Row" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Whole-file variants: line ends, the last line, what follows the matrix,
// the file changed after the open, and a second thread left to timing.
struct FileCase {
  const char* name;
  std::function<void(Text&, Reading&)> change;
  bool await = true;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ReadAheadFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadAheadFile, GivesWhatReadingAloneGives) {
  const FileCase& c = GetParam();
  TempCwd dir;
  Text text = SquareText();
  Reading base;
  c.change(text, base);
  const std::string path = dir.write("matrix.txt", text.Bytes());
  const std::string bytes = text.Bytes();
  ReadAheadOptions alone;
  alone.threads = 1;
  ReadAheadOptions ahead;
  ahead.minBytes = 0;
  ahead.threads = 2;
  ahead.await = c.await;
  ahead.chunk = 4096;
  for (const size_t bufferSize : {TextFile::kDefaultBufferSize, size_t{1000}}) {
    for (int check = 0; check < 3; ++check) {
      Reading s = base;
      s.shape = check > 0;
      s.strict = check == 2;
      s.bufferSize = bufferSize;
      SCOPED_TRACE("buffer " + std::to_string(bufferSize) + ", check " + std::to_string(check));
      dir.write("matrix.txt", bytes);
      const Outcome expected = ReadMatrixFrom(path, s, alone);
      dir.write("matrix.txt", bytes);
      EXPECT_EQ(ReadMatrixFrom(path, s, ahead), expected);
    }
  }
}

const FileCase kFileCases[] = {
  {"CrLf", [](Text& t, Reading&) { t.lineEnd = "\r\n"; }},
  {"LastLineOpen", [](Text& t, Reading&) { t.lastLineEnds = false; }},
  {"NumberAfterTheMatrix", [](Text& t, Reading&) { t.tail = "7\n"; }},
  {"BlankLinesAfterTheMatrix", [](Text& t, Reading&) { t.tail = "\n\n  \n"; }},
  {"CtrlZAfterTheMatrix", [](Text& t, Reading&) { t.tail = "\x1A" "5 6\n"; }},
  {"MoreLinesThanTheOrder", [](Text& t, Reading&) { t.rows.push_back(t.rows[0]); }},
  {"ChangedAfterOpen", [](Text& t, Reading& s) { Text other = SquareText(); other.rows[30][2] = "x"; s.changeTo = other.Bytes(); t.rows.resize(20); }},
  {"LeftToTiming", [](Text&, Reading&) {}, false},
  {"LeftToTimingWithABadTokenLate", [](Text& t, Reading&) { t.rows[40][9] = "?"; }, false},
};

INSTANTIATE_TEST_SUITE_P(Files, ReadAheadFile, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
