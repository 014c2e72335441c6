// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// detcalc-cli as a real process, where the kernel's descriptors matter: a
// full device, a closed descriptor, a folder as standard input.

#include <gtest/gtest.h>

#include <string>

#include "tests/TestSupport.h"
#include "tests/support/ChildProcess.h"

namespace detcalc {
namespace {

using testing::Closed;
using testing::Reading;
using testing::Stream;
using testing::Writing;

struct ProcessCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // standard input: "closed", "folder" or a file's text
  std::string out;    // standard output: "closed", "full" or "file"
  std::string err;    // standard error: "full" or "file"
  int exit;
  std::string errText;  // what standard error holds when it is a file
  std::string output;   // what output.txt holds
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class CliProcess : public ::testing::TestWithParam<ProcessCase> {
 protected:
  testing::TempCwd cwd;
};

TEST_P(CliProcess, ExitStatusAndMessage) {
  const ProcessCase& c = GetParam();
  cwd.write("m.txt", "1 2\n3 4\n");
  const auto stream = [&](const std::string& kind, int fd) -> Stream {
    if (kind == "closed") return Closed();
    if (kind == "folder") return Reading(cwd.dir().string());
    if (kind == "full") return Writing("/dev/full");
    if (fd == 0) return Reading(cwd.write("stdin.txt", c.input));
    return Writing(cwd.path(fd == 1 ? "stdout.txt" : "stderr.txt"));
  };
  const Stream streams[3] = {stream(c.input == "closed" || c.input == "folder" ? c.input : "file", 0),
                             stream(c.out, 1), stream(c.err, 2)};
  EXPECT_EQ(testing::RunChild(DETCALC_CLI_PATH, c.args, streams).status, c.exit);
  if (c.err == "file") {
    EXPECT_EQ(testing::ReadAll(cwd.path("stderr.txt")), c.errText);
  }
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.output);
  // The matrix file is never where a result lands.
  EXPECT_EQ(testing::ReadAll(cwd.path("m.txt")), "1 2\n3 4\n");
}

const char* const kFull = "detcalc-cli: standard output: No space left on device.\n";
const char* const kClosed = "detcalc-cli: standard output: Bad file descriptor.\n";
const char* const kSession = "open m.txt\nexecute\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CliProcess,
    ::testing::Values(
        ProcessCase{"fine", {"m.txt"}, "", "file", "file", 0, "", "-2\n"},
        ProcessCase{"stdoutFull", {"m.txt"}, "", "full", "file", 1, kFull, "-2\n"},
        ProcessCase{"stdoutClosed", {"m.txt"}, "", "closed", "file", 1, kClosed, "-2\n"},
        ProcessCase{"stdoutClosedSeveral", {"m.txt", "m.txt", "-"}, "5\n", "closed", "file", 1,
                    kClosed, "-2\n"},
        ProcessCase{"stdoutFullExact", {"--exact", "m.txt"}, "", "full", "file", 1, kFull, "-2\n"},
        ProcessCase{"stdoutFullHelp", {"--help"}, "", "full", "file", 1, kFull, ""},
        // The session stops at the first answer that cannot be written.
        ProcessCase{"replayFull", {"--replay"}, kSession, "full", "file", 1, kFull, ""},
        ProcessCase{"replayClosed", {"--replay"}, kSession, "closed", "file", 1, kClosed, ""},
        ProcessCase{"replayStdinFolder", {"--replay"}, "folder", "file", "file", 1,
                    "detcalc-cli: standard input: Is a directory.\n", ""},
        ProcessCase{"replayStdinClosed", {"--replay"}, "closed", "file", "file", 1,
                    "detcalc-cli: standard input: Bad file descriptor.\n", ""},
        ProcessCase{"dashStdinFolder", {"-", "m.txt"}, "folder", "file", "file", 1,
                    "detcalc-cli: -: Is a directory.\n", "-2\n"},
        ProcessCase{"stdinFile", {"-"}, "7\n", "file", "file", 0, "", "7\n"},
        ProcessCase{"bothFull", {"m.txt"}, "", "full", "full", 1, "", "-2\n"},
        ProcessCase{"stderrFullOnFailure", {"missing.txt"}, "", "file", "full", 1, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
