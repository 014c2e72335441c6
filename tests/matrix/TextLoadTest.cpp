// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "tests/TestSupport.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/LineBreaks.h"

namespace detcalc {
namespace {

using testing::CountLines;
using testing::NormaliseLineBreaks;

struct LinesCase {
  const char* name;
  std::string text;
  int64_t lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class LineCount : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineCount, CountsLinesOfTheNormalisedText) {
  const LinesCase& c = GetParam();
  EXPECT_EQ(CountLines(c.text), c.lines);
  EXPECT_EQ(CountLines(NormaliseLineBreaks(c.text)), c.lines);
  // Fed one byte at a time: a CR LF split across chunks is still one break.
  LineCounter counter;
  for (char ch : c.text) counter.Feed(&ch, 1);
  EXPECT_EQ(counter.Count(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineCount,
    ::testing::Values(LinesCase{"empty", "", 0}, LinesCase{"oneNoBreak", "1 2", 1},
                      LinesCase{"twoNoBreak", "1 2\n3 4", 2}, LinesCase{"twoWithBreak", "1 2\n3 4\n", 2},
                      LinesCase{"twoWithTwoBreaks", "1 2\n3 4\n\n", 3},
                      LinesCase{"crlf", "1 2\r\n3 4\r\n", 2}, LinesCase{"loneCr", "1 2\r3 4", 2},
                      LinesCase{"lfCr", "1\n\r2", 3}, LinesCase{"onlyBreak", "\n", 1},
                      LinesCase{"emptyLinesCount", "\n\n\n1", 4}, LinesCase{"ctrlZIsText", "1\x1A\n2", 2},
                      LinesCase{"nulIsText", std::string("1\0\n2", 4), 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadFile, CountsLinesAndHandsOnTheBytesAsInTheFile) {
  testing::TempCwd cwd;
  const std::string path = cwd.write("m.txt", "1 2\n3 4\r5 6");
  testing::BytesSink sink;
  EXPECT_EQ(LoadFile(path, &sink), 3);
  EXPECT_EQ(sink.bytes, "1 2\n3 4\r5 6");
  EXPECT_EQ(LoadFile(path), 3);
}

TEST(LoadFile, FailuresNameTheFullPathAndTheReason) {
  testing::TempCwd cwd;
  std::filesystem::create_directory(cwd.path("folder"));
  const std::string full = cwd.path("missing.txt");
  try {
    LoadFile("missing.txt");
    FAIL() << "no error";
  } catch (const ELoadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + full + "\". No such file or directory");
    EXPECT_EQ(ErrorDisplayText(e), std::string(e.what()) + ".");
  }
  EXPECT_THROW(LoadFile(cwd.path("folder")), ELoadError);
  EXPECT_THROW(LoadFile("/dev/zero"), ELoadError);
}

// The full path holds the current folder's name; its control bytes must not
// reach a terminal raw.
TEST(LoadFile, FailuresShowControlBytesOfThePathEscaped) {
  testing::TempCwd cwd;
  const std::string folder = cwd.path("a\x1b[31mb\\c\xc2\x9b");
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  try {
    LoadFile("missing.txt");
    FAIL() << "no error";
  } catch (const ELoadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + cwd.path("") +
                  "a\\x1b[31mb\\\\c\\xc2\\x9b/missing.txt\". No such file or directory");
  }
}

TEST(PrintableName, EscapesControlsAndBackslashesOnly) {
  struct Case {
    std::string name;
    std::string shown;
  };
  for (const auto& [name, shown] : std::vector<Case>{
           {"plain \xd0\x96.txt", "plain \xd0\x96.txt"},
           {std::string("\0\t\x7f\\", 4), "\\x00\\x09\\x7f\\\\"},
           {"\xc2\x85\xc2\xa0", "\\xc2\\x85\xc2\xa0"},  // C1 NEL in UTF-8; NBSP kept
           // Bytes 0x80 to 0x9F outside a character: an 8-bit terminal's CSI
           // and NEL, also right after a lead byte they do not complete.
           {"a\x9b"
            "31mb",
            "a\\x9b"
            "31mb"},
           {"line\x85next", "line\\x85next"},
           {"\x80\x9f", "\\x80\\x9f"},
           {"\xe2\x80", "\xe2\\x80"},                    // a character cut short
           {"\xc0\x9b", "\xc0\\x9b"},                    // overlong ESC [
           {"\xed\xa0\x80", "\xed\xa0\\x80"},            // a surrogate
           {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
           // Inside a valid character the same bytes are kept.
           {"\xe2\x80\x9b\xf0\x9f\x98\x80", "\xe2\x80\x9b\xf0\x9f\x98\x80"},
           // Other bytes outside a character (Latin-1 letters) are kept.
           {"caf\xe9 \xff", "caf\xe9 \xff"},
       }) {
    EXPECT_EQ(PrintableName(name), shown) << ::testing::PrintToString(name);
  }
}

// Records what a sink is handed; refuses files above `limit` from their size.
struct RecordingSink : LoadSink {
  uint64_t limit = UINT64_MAX;
  std::vector<std::string> events;
  std::string bytes;
  void Size(uint64_t size) override {
    events.push_back("size " + std::to_string(size));
    if (size > limit) throw ELoadError("too large");
  }
  void Chunk(const char* data, size_t size) override {
    events.push_back("chunk");
    bytes.append(data, size);
  }
};

TEST(LoadFile, SinkGetsTheSizeFirstThenTheBytesAsInTheFile) {
  testing::TempCwd cwd;
  const std::string path = cwd.write("m.txt", "1 2\r\n3 4\r5");
  RecordingSink sink;
  EXPECT_EQ(LoadFile(path, &sink), 3);
  ASSERT_GE(sink.events.size(), 2u);
  EXPECT_EQ(sink.events.front(), "size 10");
  EXPECT_EQ(sink.bytes, "1 2\r\n3 4\r5");  // not normalised
}

// The loading opens and reads through the same seam as the commands' text
// files: faults injected there reach it, in its own words.
TEST(LoadFile, FaultsOfTheFileSystemItReadsThrough) {
  testing::FakeFileSystem os("m.txt", "1 2\n3 4\n5 6\n");
  os.readChunk = 4;
  RecordingSink sink;
  EXPECT_EQ(LoadFile("m.txt", &sink, os), 3);
  EXPECT_EQ(sink.events.front(), "size 12");
  EXPECT_EQ(sink.bytes, "1 2\n3 4\n5 6\n");
  EXPECT_EQ(os.OpenHandles(), 0u);

  os.openReadFault["m.txt"] = kTooManyOpenFiles;
  try {
    LoadFile("m.txt", nullptr, os);
    ADD_FAILURE() << "no error";
  } catch (const ELoadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + FullPath("m.txt") + "\". Too many open files");
  }
  os.openReadFault.clear();
  os.readFaultAt = 5;
  try {
    LoadFile("m.txt", nullptr, os);
    ADD_FAILURE() << "no error";
  } catch (const ELoadError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + FullPath("m.txt") + "\". I/O error 30");
  }
  EXPECT_EQ(os.OpenHandles(), 0u);
  EXPECT_EQ(os.opens, os.closes);
}

// A read that fails while the text is loaded tells where it stopped, for
// any size of the reads, line breaks counted as for the order.
TEST(LoadFile, FailedReadTellsWhereItStopped) {
  struct Case {
    std::string content;
    size_t faultAt;
    int64_t line;
    int64_t column;
  };
  for (const auto& [content, faultAt, line, column] : std::vector<Case>{
           {"1 2\n3 4\n", 0, 1, 1},
           {"1 2\n3 4\n", 5, 2, 2},
           {"1 2\r\n3 4\n", 4, 2, 1},  // right after CR, before its LF: the line after it
           {"1 2\r\n3 4\n", 6, 2, 2},
           {"1\r\r\n\n234", 7, 4, 3},
       }) {
    for (const size_t chunk : {size_t{1}, size_t{3}, testing::FakeFileSystem::kNever}) {
      testing::FakeFileSystem os("m.txt", content);
      os.readFaultAt = faultAt;
      os.readChunk = chunk;
      try {
        LoadFile("m.txt", nullptr, os);
        ADD_FAILURE() << "no error";
      } catch (const ELoadReadError& e) {
        EXPECT_EQ(e.Byte(), faultAt + 1) << ::testing::PrintToString(content) << " at " << faultAt;
        EXPECT_EQ(e.Line(), line) << ::testing::PrintToString(content) << " at " << faultAt;
        EXPECT_EQ(e.Column(), column) << ::testing::PrintToString(content) << " at " << faultAt;
      }
    }
  }
}

TEST(LoadFile, SinkRefusesFromTheSizeBeforeAnyRead) {
  testing::TempCwd cwd;
  const std::string path = cwd.write("big.txt", "");
  std::filesystem::resize_file(path, uint64_t{1} << 40);  // sparse: a read would take hours
  RecordingSink sink;
  sink.limit = 1000;
  EXPECT_THROW(LoadFile(path, &sink), ELoadError);
  EXPECT_EQ(sink.events, std::vector<std::string>{"size 1099511627776"});
  // Opening errors come before the size.
  RecordingSink missing;
  EXPECT_THROW(LoadFile(cwd.path("missing.txt"), &missing), ELoadError);
  EXPECT_TRUE(missing.events.empty());
}

}  // namespace
}  // namespace detcalc
