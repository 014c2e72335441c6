// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --replay (cli/Replay): sessions of the window's commands, answered line
// by line, and the bounds on what a session may send.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "matrix/MatrixView.h"
#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::EndlessInput;
using testing::RunOn;
using testing::RunWith;

class Replay : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

// What "label" answers before any command has changed the label.
const std::string kLabel = std::string("label ") + kLabelStartCaption;

struct ReplayCase {
  const char* name;
  std::string script;
  std::string answers;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class ReplaySessions : public Replay, public ::testing::WithParamInterface<ReplayCase> {};

// Sessions as a user would have them in the window, answered line by line.
TEST_P(ReplaySessions, AnswersEachCommand) {
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("short.txt", "1 2\n3\n");
  cwd.write("bad.txt", "1 2\n1x 4\n");
  cwd.write("empty.txt", "");
  cwd.write("one.txt", "5\n");
  const CliRun r = RunWith({"--replay"}, GetParam().script);
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ReplaySessions,
    ::testing::Values(
        ReplayCase{"executeBeforeOpen", "label\nexecute\nlabel\n",
                   kLabel + "\nerror I/O error 103.\nlabel 0\n"},
        ReplayCase{"twoExecutes", "open a.txt\nexecute\nexecute\nlabel\n",
                   "ok 2\nok -2\nerror I/O error 104.\nlabel -2\n"},
        ReplayCase{"emptyThenTwice", "open empty.txt\nexecute\nexecute\n",
                   "ok 0\nok 0\nerror I/O error 103.\n"},
        ReplayCase{"badTokenThenGoOn", "open bad.txt\nexecute\nlabel\nexecute\n",
                   "ok 2\nerror Invalid numeric input.\n" + kLabel + "\nok 0\n"},
        ReplayCase{"tooFewNumbers", "open short.txt\nexecute\n", "ok 2\nok -6\n"},
        ReplayCase{"missingFile", "open a.txt\nopen nowhere.txt\nexecute\n",
                   "ok 2\nerror File not found.\nerror I/O error 104.\n"},
        ReplayCase{"cancelKeepsEverything", "cancel\nopen a.txt\ncancel\nexecute\n",
                   "ok 0\nok 2\nok 2\nok -2\n"},
        ReplayCase{"reopenWithoutExecute", "open a.txt\nopen one.txt\nexecute\n", "ok 2\nok 1\nok 5\n"},
        ReplayCase{"openKeepsLabel", "open a.txt\nexecute\nopen one.txt\nlabel\n",
                   "ok 2\nok -2\nok 1\nlabel -2\n"},
        ReplayCase{"blankLinesAndComments", "\n# a comment\r\n  open a.txt\r\nexecute\n", "ok 2\nok -2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Replay, UnknownCommandExitsWith2) {
  const CliRun r = RunWith({"--replay"}, "label\nfrobnicate now\nlabel\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.out, kLabel + "\n");
  EXPECT_NE(r.err.find("unknown replay command: frobnicate now"), std::string::npos);
}

// An unknown command is echoed with its control bytes escaped, so nothing in
// the input can drive the terminal; letters of any script stay as they are.
TEST_F(Replay, EchoEscapesControlBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"del\x7f tab\tnul", "del\\x7f tab\\x09nul"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\xc2\\x9b"
       "31m"},
      {"back\\slash", "back\\\\slash"},
      {"\xd0\xbe\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c",
       "\xd0\xbe\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c"},
  };
  for (const auto& [command, shown] : cases) {
    const CliRun r = RunWith({"--replay"}, command + "\n");
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "detcalc-cli: unknown replay command: " + shown);
  }
}

// The bound keeps a line without end from taking the memory, and only the
// start of what is not understood is shown back.
TEST_F(Replay, LinesAreBounded) {
  EndlessInput endless("x", 8 << 20);
  const CliRun r = RunOn(endless, {"--replay"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_FALSE(endless.exhausted());
  EXPECT_LE(endless.taken(), size_t{80} << 10);
  EXPECT_EQ(r.err, "detcalc-cli: replay command longer than 65536 bytes: " + std::string(64, 'x') + "...\n");

  const CliRun unknown = RunWith({"--replay"}, "frob " + std::string(10000, 'y') + "\n");
  EXPECT_EQ(unknown.exit, 2);
  EXPECT_LT(unknown.err.size(), 200u) << unknown.err.size();
  EXPECT_EQ(unknown.err.rfind("detcalc-cli: unknown replay command: frob yyy", 0), 0u);
}

}  // namespace
}  // namespace detcalc
