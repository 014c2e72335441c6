// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The progress line (cli/Progress) in process, on a terminal of any width.
// (On a real pseudo-terminal: CliProcessTest.)
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunOn;

class ProgressLine : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

// On a terminal a long run shows one line and erases it; elsewhere nothing.
TEST_F(ProgressLine, OnlyOnATerminalAndForLongRuns) {
  cwd.write("long.txt", std::string(4000, '\n'));
  cwd.write("short.txt", "1 2\n3 4\n");
  for (const bool terminal : {false, true}) {
    std::istringstream none;
    const CliRun r = RunOn(*none.rdbuf(), {"--no-output", "long.txt", "short.txt"}, terminal);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "long.txt: 0\nshort.txt: -2\n");
    const std::string warning =
        "detcalc-cli: long.txt: warning: not 4000 lines of 4000 numbers: line 1 holds none\n";
    if (!terminal) {
      EXPECT_EQ(r.err, warning);
      continue;
    }
    // Shown, then erased before anything else is said.
    EXPECT_EQ(r.err.rfind("\r\x1b[Kdetcalc-cli: long.txt: reading", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("detcalc-cli: long.txt: eliminating"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r\x1b[K" + warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("short.txt"), std::string::npos) << r.err;
  }
  std::istringstream none;
  const CliRun exact = RunOn(*none.rdbuf(), {"--no-output", "--exact", "short.txt"}, true);
  EXPECT_EQ(exact.err, "");
}

// The columns a terminal gives `text`: two for each character from U+1100
// up (the wide ones among them), one for every other character.
size_t TerminalColumns(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xc0) == 0x80) continue;
    uint32_t point = c;
    if (c >= 0xe0 && i + 2 < text.size())
      point = ((c & 0x0fu) << 12) | ((text[i + 1] & 0x3fu) << 6) | (text[i + 2] & 0x3fu);
    columns += point >= 0x1100 ? 2 : 1;
  }
  return columns;
}

// Whatever the name and the width, every writing of the progress line is
// narrower than the terminal, cut at characters, never inside one.
TEST_F(ProgressLine, NeverAsWideAsTheTerminal) {
  const std::string wide = "\xe8\xa1\x8c\xe5\x88\x97";  // two wide characters
  std::string wideName;
  for (int i = 0; i < 20; ++i) wideName += wide;
  wideName += ".txt";
  for (const std::string& name : {std::string(100, 'n') + ".txt", wideName, std::string("short.txt")}) {
    cwd.write(name, std::string(4000, '\n'));
    for (const int columns : {0, 200, 80, 40, 20, 8, 1}) {
      std::istringstream none;
      const CliRun r = RunOn(*none.rdbuf(), {"--no-output", name}, true, columns);
      EXPECT_EQ(r.exit, 0);
      const size_t room = columns == 0 ? 79 : static_cast<size_t>(columns - 1);
      size_t shown = 0;
      for (size_t at = r.err.find("\r\x1b[K"); at != std::string::npos; at = r.err.find("\r\x1b[K", at + 1)) {
        const size_t from = at + 4;
        const size_t end = r.err.find_first_of("\r\n", from);
        if (end == std::string::npos) break;
        const std::string line = r.err.substr(from, end - from);
        if (line.find("warning") != std::string::npos) continue;
        if (!line.empty()) ++shown;
        EXPECT_LE(TerminalColumns(line), room) << columns << ": " << line;
        // Cut at a character: a lead byte is never the last.
        EXPECT_TRUE(line.empty() || static_cast<unsigned char>(line.back()) < 0xc0) << line;
        if (room >= 30) {
          EXPECT_TRUE(line.find(": reading") != std::string::npos ||
                      line.find(": eliminating") != std::string::npos)
              << line;
        }
      }
      if (columns != 1) {
        EXPECT_GT(shown, 0u) << columns;
      }
      if (name == "short.txt" && columns >= 40) {
        EXPECT_NE(r.err.find("\r\x1b[Kdetcalc-cli: short.txt: eliminating"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace detcalc
