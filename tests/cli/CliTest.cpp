// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <streambuf>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli/StdStreams.h"
#include "exact/Exact.h"
#include "matrix/MatrixState.h"
#include "matrix/MatrixView.h"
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

// `n` lines of `n` numbers 1, with the k-th number of line `bad` (both from
// 1) replaced by 0x: about 2 n^2 bytes with one bad token in them.
std::string Rows(int n, int bad, int k) {
  std::string text;
  text.reserve(static_cast<size_t>(2 * n) * static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      text += i == bad && j == k ? "0x" : "1";
      text += j < n ? ' ' : '\n';
    }
  }
  return text;
}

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
        // The message as the window shows it, then where the token stands.
        FileCase{"badToken", "1 2\n1x 4\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 1 (number 3): \"1x\"\n"},
        FileCase{"byteOrderMark", "\xEF\xBB\xBF" "1 0\n0 1\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\"\n"},
        FileCase{"outOfRange", "2147483648\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"2147483648\"\n"},
        FileCase{"controlInToken", "1 2\r\n3 \x9b" "2J\x7f\r\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 3 (number 4): \"\\x9b2J\\x7f\"\n"},
        FileCase{"farIntoABigFile", Rows(3000, 2999, 8), 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2999, column 15 (number 8994008): \"0x\"\n"},
        FileCase{"longRunCut", "1 2\n3 " + std::string(1000, '9') + "\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 3 (number 4): \"" + std::string(32, '9') + "\"...\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cli, MissingFileIsFileNotFound) {
  const CliRun r = RunWith({"missing.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: missing.txt: File not found.\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(Cli, HelpAndVersion) {
  const CliRun help = RunWith({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("--replay"), std::string::npos);
  EXPECT_NE(help.out.find("  --exact "), std::string::npos);
  const CliRun version = RunWith({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out.rfind("detcalc-cli ", 0), 0u);
  // As GNU tools do: who holds the copyright and under which licence.
  EXPECT_NE(version.out.find("\nCopyright (C) 2026 The detcalc developers\n"), std::string::npos);
  EXPECT_NE(version.out.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos);
}

struct ExactFileCase {
  const char* name;
  std::string content;
  std::string exact;
  std::string wrapped;  // what the plain run prints and output.txt holds
  std::string warning = "";  // about the file's shape, on standard error
};

void PrintTo(const ExactFileCase& c, std::ostream* os) { *os << c.name; }

class ExactCliOnFile : public Cli, public ::testing::WithParamInterface<ExactFileCase> {};

// Only the exact value on stdout; the run is otherwise the plain one, so
// output.txt still holds the 32-bit result.
TEST_P(ExactCliOnFile, PrintsTheExactValue) {
  const ExactFileCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun r = RunWith({"--exact", "m.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, c.exact + "\n");
  EXPECT_EQ(r.err, c.warning.empty() ? "" : "detcalc-cli: m.txt: warning: " + c.warning + "\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.wrapped + "\n");
  EXPECT_EQ(RunWith({"m.txt"}).out, c.wrapped + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactCliOnFile,
    ::testing::Values(
        ExactFileCase{"twoByTwo", "1 2\n3 4\n", "-2", "-2"},
        ExactFileCase{"empty", "", "0", "0"},
        ExactFileCase{"wrapsToZero", "65536 0\n0 65536\n", "4294967296", "0"},
        ExactFileCase{"wrapsNegative", "2147483647 0\n0 2\n", "4294967294", "-2"},
        ExactFileCase{"hexAndLayout", "$10000 0 0\n0x10000\n", "4294967296", "0",
                      "not 2 lines of 2 numbers: line 1 holds more than 2"},
        ExactFileCase{"missingValuesAreZero", "7 1\n\n", "0", "0",
                      "not 2 lines of 2 numbers: line 2 holds none"},
        ExactFileCase{"extraValuesIgnored", "3 0\n0 -3 99\n", "-9", "-9"},
        ExactFileCase{"minCubed",
                      "-2147483648 0 0\n0 -2147483648 0\n0 0 -2147483648\n",
                      "-9903520314283042199192993792", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// No order limit on the exact value.
TEST_F(Cli, NoOrderLimit) {
  constexpr int kOrder = 200;
  std::string text;
  for (int i = 0; i < kOrder; ++i) {
    for (int j = 0; j < kOrder; ++j) text += (i == j ? "2 " : "0 ");
    text += "\n";
  }
  cwd.write("big.txt", text);
  const CliRun r = RunWith({"--exact", "big.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out,
            "1606938044258990275541962092341162602522202993782792835301376\n");  // 2^200
}

// A zero row settles the exact value at 0 before the exact method or its
// memory estimate: even an order whose exact computation could never fit.
TEST_F(Cli, ExactOfAZeroRowIsZeroAtAnyOrder) {
  int64_t order = 1;
  while (ExactMemoryBytes(order) <= AvailableMemory()) order *= 2;
  cwd.write("lines.txt", std::string(static_cast<size_t>(order), '\n'));
  const CliRun r = RunWith({"--no-output", "--exact", "lines.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "0\n");
}

// Every failure reads exactly as for the plain run: same message, same exit,
// nothing on stdout.
TEST_F(Cli, ErrorsAreThoseOfThePlainRun) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"1 2\n1x 4\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                      "detcalc-cli: m.txt: at line 2, column 1 (number 3): \"1x\"\n"},
      {"2147483648\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                       "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"2147483648\"\n"},
      {"\xEF\xBB\xBF" "1 0\n0 1\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                                    "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\"\n"},
  };
  for (const auto& [content, message] : files) {
    cwd.write("m.txt", content);
    const CliRun exact = RunWith({"--exact", "m.txt"});
    EXPECT_EQ(exact.exit, 1) << content;
    EXPECT_EQ(exact.out, "") << content;
    EXPECT_EQ(exact.err, message) << content;
    const CliRun plain = RunWith({"m.txt"});
    EXPECT_EQ(exact.err, plain.err) << content;
    EXPECT_EQ(exact.exit, plain.exit) << content;
  }
  const CliRun missing = RunWith({"--exact", "missing.txt"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "detcalc-cli: missing.txt: File not found.\n");
}

// Like the plain run, several files each get a line that names them.
TEST_F(Cli, SeveralFiles) {
  cwd.write("a.txt", "65536 0\n0 65536\n");
  cwd.write("b.txt", "1 2\n3 4\n");
  const CliRun r = RunWith({"--exact", "a.txt", "b.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "a.txt: 4294967296\nb.txt: -2\n");
  EXPECT_EQ(r.err, "");
}

// The command line's cases: several operands, standard input, "--", the
// options anywhere, and usage errors, which run nothing (not even the files
// named before the bad argument) and so never create output.txt. What is
// printed where, the exit status, and what output.txt holds at the end
// (nullopt: it must not exist).
struct OperandCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input
  int exit;
  std::string out;
  std::string err;
  std::optional<std::string> output;
};

void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.name; }

// Standard output that is the help text, or the version text.
const std::string kHelpText = "<help>";
const std::string kVersionText = "<version>";

std::string UsageError(const std::string& why) {
  return "detcalc-cli: " + why + "\nTry 'detcalc-cli --help' for more information.\n";
}

class CliOperands : public Cli, public ::testing::WithParamInterface<OperandCase> {
 protected:
  testing::PrivateTmpdir tmpdir{cwd.path("tmp")};
  const std::string tmp = tmpdir.path();
};

TEST_P(CliOperands, ProcessesEachInTurn) {
  const OperandCase& c = GetParam();
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("one.txt", "5\n");
  cwd.write("bad.txt", "1 2\n1x 4\n");
  cwd.write("-x.txt", "3\n");
  cwd.write("wrap.txt", "65536 0\n0 65536\n");
  const CliRun r = RunWith(c.args, c.input);
  EXPECT_EQ(r.exit, c.exit);
  if (c.out == kHelpText || c.out == kVersionText) {
    EXPECT_EQ(r.out.rfind(c.out == kHelpText ? "Usage: detcalc-cli " : "detcalc-cli ", 0), 0u) << r.out;
    EXPECT_EQ(r.out, RunWith({c.out == kHelpText ? "--help" : "--version"}).out);
  } else {
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(r.err, c.err);
  if (c.output) {
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), *c.output);
  } else {
    EXPECT_FALSE(std::filesystem::exists(cwd.path("output.txt")));
  }
  // Standard input went to a private file in TMPDIR that did not outlive the run.
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliOperands,
    ::testing::Values(
        OperandCase{"twoFiles", {"a.txt", "one.txt"}, "", 0, "a.txt: -2\none.txt: 5\n", "", "5\n"},
        OperandCase{"failuresDoNotStopTheOthers",
                    {"a.txt", "bad.txt", "missing.txt", "one.txt"}, "", 1,
                    "a.txt: -2\none.txt: 5\n",
                    "detcalc-cli: bad.txt: Invalid numeric input.\n"
                    "detcalc-cli: bad.txt: at line 2, column 1 (number 3): \"1x\"\n"
                    "detcalc-cli: missing.txt: File not found.\n",
                    "5\n"},
        OperandCase{"lastFailsOutputEmpty", {"one.txt", "bad.txt"}, "", 1, "one.txt: 5\n",
                    "detcalc-cli: bad.txt: Invalid numeric input.\n"
                    "detcalc-cli: bad.txt: at line 2, column 1 (number 3): \"1x\"\n", ""},
        OperandCase{"stdin", {"-"}, "1 2\r\n3 4", 0, "-2\n", "", "-2\n"},
        OperandCase{"stdinAmongFiles", {"one.txt", "-"}, "7\n", 0, "one.txt: 5\n-: 7\n", "", "7\n"},
        OperandCase{"stdinEmpty", {"-"}, "", 0, "0\n", "", "0\n"},
        OperandCase{"stdinBad", {"-"}, "x\n", 1, "",
                    "detcalc-cli: -: Invalid numeric input.\n"
                    "detcalc-cli: -: at line 1, column 1 (number 1): \"x\"\n",
                    ""},
        // A file that is not found fails before its Open reaches output.txt.
        OperandCase{"dashDashEndsOptions", {"--", "-x.txt", "--help"}, "", 1, "-x.txt: 3\n",
                    "detcalc-cli: --help: File not found.\n", "3\n"},
        OperandCase{"dashDashKeepsStdin", {"--", "-"}, "4\n", 0, "4\n", "", "4\n"},
        OperandCase{"noOutput", {"--no-output", "a.txt", "one.txt"}, "", 0,
                    "a.txt: -2\none.txt: 5\n", "", std::nullopt},
        OperandCase{"noOutputFailure", {"--no-output", "bad.txt"}, "", 1, "",
                    "detcalc-cli: bad.txt: Invalid numeric input.\n"
                    "detcalc-cli: bad.txt: at line 2, column 1 (number 3): \"1x\"\n", std::nullopt},
        OperandCase{"exactSeveral", {"--exact", "a.txt", "-"}, "65536 0\n0 65536\n", 0,
                    "a.txt: -2\n-: 4294967296\n", "", "0\n"},
        OperandCase{"controlBytesInNamesEscaped", {"no\x1b]0;x\a.txt"}, "", 1, "",
                    "detcalc-cli: no\\x1b]0;x\\x07.txt: File not found.\n", ""},
        OperandCase{"c1BytesInNamesEscaped", {"no\x9b" "31m\x85.txt"}, "", 1, "",
                    "detcalc-cli: no\\x9b31m\\x85.txt: File not found.\n", ""},
        // --exact is a flag like the others: anywhere, and never takes the
        // next argument as its file.
        OperandCase{"exactAfterTheFiles", {"wrap.txt", "a.txt", "--exact"}, "", 0,
                    "wrap.txt: 4294967296\na.txt: -2\n", "", "-2\n"},
        OperandCase{"exactBetweenTheFiles", {"wrap.txt", "--exact", "one.txt"}, "", 0,
                    "wrap.txt: 4294967296\none.txt: 5\n", "", "5\n"},
        OperandCase{"exactThenHelp", {"--exact", "--help"}, "", 0, kHelpText, "", std::nullopt},
        OperandCase{"exactThenVersion", {"--exact", "--version"}, "", 0, kVersionText, "", std::nullopt},
        OperandCase{"exactThenReplay", {"--exact", "--replay"}, "", 2, "",
                    UsageError("--exact does not go with --replay"), std::nullopt},
        OperandCase{"exactThenUnknown", {"--exact", "--bogus", "a.txt"}, "", 2, "",
                    UsageError("unknown option --bogus"), std::nullopt},
        OperandCase{"exactAlone", {"--exact"}, "", 2, "", UsageError("missing FILE"), std::nullopt},
        OperandCase{"exactNoOutputAlone", {"--exact", "--no-output"}, "", 2, "", UsageError("missing FILE"),
                    std::nullopt},
        OperandCase{"exactThenDashDash", {"--exact", "--", "-x.txt"}, "", 0, "3\n", "", "3\n"},
        OperandCase{"exactAfterDashDashIsAFile", {"wrap.txt", "--", "--exact"}, "", 1, "wrap.txt: 0\n",
                    "detcalc-cli: --exact: File not found.\n", "0\n"},
        // A name that starts with "-" is an option, unless it comes after
        // "--" or as ./NAME.
        OperandCase{"dashNameIsAnOption", {"-x.txt"}, "", 2, "", UsageError("unknown option -x.txt"),
                    std::nullopt},
        OperandCase{"dashNameAsPath", {"./-x.txt", "--exact"}, "", 0, "3\n", "", "3\n"},
        OperandCase{"noFile", {}, "", 2, "", UsageError("missing FILE"), std::nullopt},
        OperandCase{"noOutputNoFile", {"--no-output"}, "", 2, "", UsageError("missing FILE"), std::nullopt},
        OperandCase{"unknownOption", {"--bogus"}, "", 2, "", UsageError("unknown option --bogus"),
                    std::nullopt},
        OperandCase{"unknownAfterFiles", {"a.txt", "one.txt", "--bogus"}, "", 2, "",
                    UsageError("unknown option --bogus"), std::nullopt},
        OperandCase{"unknownBeforeHelp", {"--bogus", "--help"}, "", 2, "", UsageError("unknown option --bogus"),
                    std::nullopt},
        OperandCase{"replayWithFile", {"--replay", "a.txt"}, "", 2, "", UsageError("--replay takes no FILE"),
                    std::nullopt},
        OperandCase{"replayWithExact", {"--replay", "--exact", "a.txt"}, "", 2, "",
                    UsageError("--exact does not go with --replay"), std::nullopt},
        OperandCase{"stdinTwice", {"-", "a.txt", "-"}, "", 2, "",
                    UsageError("standard input (-) can be read only once"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --no-output never creates, empties or writes output.txt, whatever it is.
TEST_F(Cli, NoOutputLeavesOutputTxtAlone) {
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("kept.txt", "KEEP\n");
  for (const bool link : {false, true}) {
    std::filesystem::remove(cwd.path("output.txt"));
    if (link) {
      std::filesystem::create_symlink("kept.txt", cwd.path("output.txt"));
    } else {
      cwd.write("output.txt", "KEEP\n");
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--no-output", "a.txt"}, {"--no-output", "--exact", "a.txt"}, {"--replay", "--no-output"}}) {
      const CliRun r = RunWith(args, "open a.txt\nexecute\n");
      EXPECT_EQ(r.exit, 0) << r.err;
      EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n") << ::testing::PrintToString(args);
      EXPECT_EQ(testing::ReadAll(cwd.path("kept.txt")), "KEEP\n");
    }
  }
}

// Names are opened as given: a current folder whose full path is longer than
// the system's path limit still works, for the file and for output.txt.
TEST_F(Cli, CurrentFolderPathLongerThanPathMax) {
  const std::string level(200, 'd');
  int depth = 0;
  for (; std::filesystem::current_path().string().size() <= 4200; ++depth) {
    ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(level.c_str()), 0);
  }
  {
    std::ofstream("m.txt") << "1 2\n3 4\n";
  }
  const CliRun plain = RunWith({"m.txt"});
  const CliRun exact = RunWith({"--exact", "m.txt"});
  const CliRun replay = RunWith({"--replay"}, "open m.txt\nexecute\n");
  const std::string output = testing::ReadAll("output.txt");
  // Taken down level by level: no call below takes the long path whole.
  ::unlink("m.txt");
  ::unlink("output.txt");
  for (; depth > 0; --depth) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(level.c_str()), 0);
  }
  EXPECT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.out, "-2\n");
  EXPECT_EQ(exact.out, "-2\n") << exact.err;
  EXPECT_EQ(replay.out, "ok 2\nok -2\n");
  EXPECT_EQ(output, "-2\n");
}

// What "label" answers before any command has changed the label.
const std::string kLabel = std::string("label ") + kLabelStartCaption;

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
  EXPECT_EQ(r.out, kLabel + "\n");
  EXPECT_NE(r.err.find("unknown replay command: frobnicate now"), std::string::npos);
}

// An unknown command is echoed with its control bytes escaped, so nothing in
// the input can drive the terminal; letters of any script stay as they are.
TEST_F(Cli, ReplayEchoEscapesControlBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"del\x7f tab\tnul", "del\\x7f tab\\x09nul"},
      {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b" "31m"},
      {"back\\slash", "back\\\\slash"},
      {"\xd0\xbe\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c", "\xd0\xbe\xd1\x82\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c"},
  };
  for (const auto& [command, shown] : cases) {
    const CliRun r = RunWith({"--replay"}, command + "\n");
    EXPECT_EQ(r.exit, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "detcalc-cli: unknown replay command: " + shown);
  }
}

// Standard input that cannot be read is an error, not an empty input: for a
// session and for the operand "-", whose neighbours still run.
TEST_F(Cli, UnreadableStandardInputIsAnError) {
  cwd.write("one.txt", "5\n");
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  FdInputBuffer buffer(folder);
  std::istream in(&buffer);
  std::ostringstream out;
  std::ostringstream err;
  const char* replay[] = {"detcalc-cli", "--replay"};
  EXPECT_EQ(RunCli(2, replay, in, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "detcalc-cli: standard input: Is a directory.\n");

  in.clear();
  out.str("");
  err.str("");
  const char* operands[] = {"detcalc-cli", "-", "one.txt"};
  EXPECT_EQ(RunCli(3, operands, in, out, err), 1);
  EXPECT_EQ(out.str(), "one.txt: 5\n");
  EXPECT_EQ(err.str(), "detcalc-cli: -: Is a directory.\n");
  ::close(folder);
}

// A stream buffer that takes nothing, as a full disk would.
class FullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

// A result that cannot be written is a failure, said on standard error; for a
// session too. (Real descriptors: CliProcessTest.)
TEST_F(Cli, StandardOutputFailureExitsWith1) {
  cwd.write("one.txt", "5\n");
  for (const auto& args : std::vector<std::vector<const char*>>{
           {"detcalc-cli", "one.txt"}, {"detcalc-cli", "one.txt", "one.txt"},
           {"detcalc-cli", "--replay"}, {"detcalc-cli", "--version"}}) {
    FullBuffer full;
    std::ostream out(&full);
    std::istringstream in("open one.txt\nexecute\n");
    std::ostringstream err;
    EXPECT_EQ(RunCli(static_cast<int>(args.size()), args.data(), in, out, err), 1) << args[1];
    EXPECT_EQ(err.str(), "detcalc-cli: standard output: No space left on device.\n") << args[1];
  }
}

}  // namespace
}  // namespace detcalc
