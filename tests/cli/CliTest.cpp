// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunWith;

class Cli : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

struct FileCase {
  const char* name;
  std::string content;
  int exit;
  std::string out;
  std::string err;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CliOnFile : public Cli, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CliOnFile, PrintsTheLabelOrTheErrorBoxText) {
  const FileCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun r = RunWith({"m.txt"});
  EXPECT_EQ(r.exit, c.exit);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  // A failed run leaves "output.txt" empty; a successful one holds the result.
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliOnFile,
    ::testing::Values(
        FileCase{"twoByTwo", "1 2\n3 4\n", 0, "-2\n", ""},
        FileCase{"empty", "", 0, "0\n", ""},
        FileCase{"wraps", "65536 0\n0 65536\n", 0, "0\n", ""},
        FileCase{"badToken", "1 2\n1x 4\n", 1, "", "detcalc-cli: Invalid numeric input.\n"},
        FileCase{"byteOrderMark", "\xEF\xBB\xBF" "1 0\n0 1\n", 1, "",
                 "detcalc-cli: Invalid numeric input.\n"},
        FileCase{"outOfRange", "2147483648\n", 1, "", "detcalc-cli: Invalid numeric input.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, MissingFileIsFileNotFound) {
  const CliRun r = RunWith({"missing.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: File not found.\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Cli, UsageErrorsExitWith2) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a", "b"}, {"--bogus"}}) {
    const CliRun r = RunWith(args);
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("--help"), std::string::npos);
  }
}

TEST_F(Cli, HelpAndVersion) {
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--replay"), std::string::npos);
  const CliRun version = RunWith({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("detcalc-cli ", 0), 0u);
}

struct ReplayCase {
  const char* name;
  std::string script;
  std::string answers;
};

void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class Replay : public Cli, public ::testing::WithParamInterface<ReplayCase> {};

// Sessions as a user would have them in the window, answered line by line.
TEST_P(Replay, AnswersEachCommand) {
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
    Sessions, Replay,
    ::testing::Values(
        ReplayCase{"executeBeforeOpen", "label\nexecute\nlabel\n",
                   "label Label1\nerror I/O error 103.\nlabel 0\n"},
        ReplayCase{"twoExecutes", "open a.txt\nexecute\nexecute\nlabel\n",
                   "ok 2\nok -2\nerror I/O error 104.\nlabel -2\n"},
        ReplayCase{"emptyThenTwice", "open empty.txt\nexecute\nexecute\n",
                   "ok 0\nok 0\nerror I/O error 103.\n"},
        ReplayCase{"badTokenThenGoOn", "open bad.txt\nexecute\nlabel\nexecute\n",
                   "ok 2\nerror Invalid numeric input.\nlabel Label1\nok 0\n"},
        ReplayCase{"tooFewNumbers", "open short.txt\nexecute\n", "ok 2\nok -6\n"},
        ReplayCase{"missingFile", "open a.txt\nopen nowhere.txt\nexecute\n",
                   "ok 2\nerror File not found.\nerror I/O error 104.\n"},
        ReplayCase{"cancelKeepsEverything", "cancel\nopen a.txt\ncancel\nexecute\n",
                   "ok 0\nok 2\nok 2\nok -2\n"},
        ReplayCase{"reopenWithoutExecute", "open a.txt\nopen one.txt\nexecute\n",
                   "ok 2\nok 1\nok 5\n"},
        ReplayCase{"openKeepsLabel", "open a.txt\nexecute\nopen one.txt\nlabel\n",
                   "ok 2\nok -2\nok 1\nlabel -2\n"},
        ReplayCase{"blankLinesAndComments", "\n# a comment\r\n  open a.txt\r\nexecute\n",
                   "ok 2\nok -2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, ReplayUnknownCommandExitsWith2) {
  const CliRun r = RunWith({"--replay"}, "label\nfrobnicate now\nlabel\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.out, "label Label1\n");
  EXPECT_NE(r.err.find("unknown replay command: frobnicate now"), std::string::npos);
}

}  // namespace
}  // namespace detcalc
