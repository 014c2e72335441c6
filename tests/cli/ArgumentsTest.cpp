// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// The command line as the companion reads it (cli/Arguments): options
// anywhere, files and standard input, "--", the usage errors, and the texts
// of --help and --version.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunWith;

class Arguments : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

TEST_F(Arguments, HelpAndVersion) {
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

// Options after the files count as options; nothing is opened before every
// argument has been looked at.
TEST_F(Arguments, OptionsAnywhere) {
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("output.txt", "KEEP\n");
  const CliRun r = RunWith({"a.txt", "--no-output"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "-2\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"a.txt", "--bogus"}, {"a.txt", "--replay"}, {"a.txt", "-", "--exact", "-"}}) {
    const CliRun bad = RunWith(args);
    EXPECT_EQ(bad.exit, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n") << ::testing::PrintToString(args);
  }
  // After -- an option's name is a file's.
  const CliRun ended = RunWith({"--no-output", "a.txt", "--", "--strict"});
  EXPECT_EQ(ended.exit, 1);
  EXPECT_EQ(ended.out, "a.txt: -2\n");
  EXPECT_EQ(ended.err, "detcalc-cli: --strict: File not found.\n");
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

class Operands : public Arguments, public ::testing::WithParamInterface<OperandCase> {
 protected:
  testing::PrivateTmpdir tmpdir{cwd.path("tmp")};
  const std::string tmp = tmpdir.path();
};

TEST_P(Operands, ProcessesEachInTurn) {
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
    Table, Operands,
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

}  // namespace
}  // namespace detcalc
