// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// detcalc-cli as a real process, where the kernel's descriptors matter: a
// full device, a closed descriptor, a folder as standard input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MemoryCgroup.h"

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
        ProcessCase{"stderrFullOnFailure", {"missing.txt"}, "", "file", "full", 1, "", ""},
        // Options count after the files as well.
        ProcessCase{"optionAfterFile", {"m.txt", "--no-output"}, "", "file", "file", 0, "", ""},
        ProcessCase{"usageAfterFile", {"m.txt", "--bogus"}, "", "file", "file", 2,
                    "detcalc-cli: unknown option --bogus\nTry 'detcalc-cli --help' for more information.\n", ""},
        ProcessCase{"shapeWarning", {"-"}, "1 2 3\n4 5 6\n", "file", "file", 0,
                    "detcalc-cli: -: warning: not 2 lines of 2 numbers: line 1 holds more than 2\n", "-2\n"},
        ProcessCase{"strictRefuses", {"-", "--strict"}, "1 2\n3\n", "file", "file", 1,
                    "detcalc-cli: -: The matrix file is not 2 lines of 2 numbers: it ends after 3 of the 4 "
                    "numbers; the rest count as 0.\n",
                    ""},
        // A long run, but standard error is a file: no progress line.
        ProcessCase{"noProgressOffTerminal", {"-"}, std::string(4000, '\n'), "file", "file", 0,
                    "detcalc-cli: -: warning: not 4000 lines of 4000 numbers: line 1 holds none\n", "0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a tight address-space limit (ulimit -v) the program starts or says
// "Out of memory."; it never aborts on an allocation outside its handler.
TEST_F(CliProcess, AddressSpaceLimitNeverAborts) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#else
  cwd.write("m.txt", "1 2\n3 4\n");
  bool ran = false;
  for (int kib = 2048; kib <= 16384; kib += 256) {
    const Stream streams[3] = {Reading("/dev/null"), testing::Captured(), testing::Captured()};
    const testing::ChildRun r = testing::RunChild(
        "/bin/sh", {"-c", "ulimit -v \"$0\" && exec \"$@\"", std::to_string(kib), DETCALC_CLI_PATH, "--no-output", "m.txt"},
        streams);
    SCOPED_TRACE(kib);
    // 127: the loader itself found no room, before any of the program ran.
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 127) << r.status << r.err;
    if (r.status == 1) {
      // Said for the whole run, or for the file whose Open or Execute it hit.
      EXPECT_EQ(r.err.substr(0, 13), "detcalc-cli: ");
      EXPECT_TRUE(r.err.ends_with(": Out of memory.\n")) << r.err;
    }
    if (r.status == 0) {
      EXPECT_EQ(r.out, "-2\n");
      ran = true;
    }
  }
  EXPECT_TRUE(ran) << "no limit up to 16 MiB let the program run";
#endif
}

// Standard input's copy has no name in TMPDIR, so a kill while it is being
// read leaves nothing there.
TEST_F(CliProcess, KilledWhileCopyingStandardInputLeavesNothing) {
  const std::string tmp = cwd.path("tmp");
  std::filesystem::create_directory(tmp);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[0], 0);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(DETCALC_CLI_PATH, DETCALC_CLI_PATH, "--no-output", "-", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[0]);
  ASSERT_EQ(::write(pipeFds[1], "1 2\n3 4\n", 8), 8);
  // The copy has begun once the bytes are taken; the pipe stays open.
  for (int i = 0; i < 200; ++i) {
    int queued = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::ioctl(pipeFds[1], FIONREAD, &queued) == 0 && queued == 0) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(pipeFds[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// In a folder the user may not write, the readable matrix file is fine and
// output.txt is what cannot be created: the message names output.txt. Run
// as an ordinary user (nobody, when the test runs as root).
TEST_F(CliProcess, ReadOnlyFolderNamesOutputTxt) {
  cwd.write("m.txt", "1 2\n3 4\n");
  ASSERT_EQ(::chmod(cwd.path("m.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(cwd.dir().c_str(), 0555), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(125);
    ::execl(DETCALC_CLI_PATH, DETCALC_CLI_PATH, "m.txt", static_cast<char*>(nullptr));
    ::_exit(126);  // the program is out of the user's reach
  }
  ::close(pipeFds[1]);
  const std::string err = testing::DrainPipe(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::chmod(cwd.dir().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 125 || WEXITSTATUS(status) == 126) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err, "detcalc-cli: output.txt: File access denied.\n");
}

// A pipe from the shell's process substitution is read like standard input,
// and so is /dev/stdin when that is a pipe.
TEST_F(CliProcess, ProcessSubstitutionIsReadLikeStandardInput) {
  if (!std::filesystem::exists("/bin/bash")) GTEST_SKIP() << "no bash here";
  const Stream streams[3] = {Reading("/dev/null"), testing::Captured(), testing::Captured()};
  testing::ChildRun r = testing::RunChild(
      "/bin/bash", {"-c", "exec \"$0\" <(printf '1 2\\n3 4\\n')", DETCALC_CLI_PATH}, streams);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "-2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "-2\n");
  r = testing::RunChild("/bin/bash",
                        {"-c", "printf '7\\n' | \"$0\" --no-output <(printf 'x\\n') /dev/stdin", DETCALC_CLI_PATH},
                        streams);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "/dev/stdin: 7\n");
  EXPECT_EQ(r.err.rfind("detcalc-cli: /dev/fd/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": Invalid numeric input.\n"), std::string::npos) << r.err;
}

// In a memory cgroup, standard input copied to a TMPDIR on a disk takes page
// cache the system writes out and takes back, not memory: a file larger than
// the cgroup's limit goes through as it does by name. Where TMPDIR is in
// memory (tmpfs), the bound stays (see StandardInput.EndlessIsOutOfMemory).
TEST_F(CliProcess, StandardInputOnDiskIsNotBoundByTheCgroupsMemory) {
  const std::string tmp = cwd.path("tmp");
  std::filesystem::create_directory(tmp);
  struct statfs fs{};
  ASSERT_EQ(::statfs(tmp.c_str(), &fs), 0);
  if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC) GTEST_SKIP() << "the test's folder is in memory";
  constexpr uint64_t kLimit = 40u << 20;
  // An order-3 matrix padded to more than the limit.
  std::string text = "1" + std::string(kLimit + (8u << 20), ' ') + "2 3\n4 5 6\n7 8 10\n";
  const std::string big = cwd.write("big.txt", text);
  text.clear();
  text.shrink_to_fit();
  testing::MemoryCgroup cgroup(kLimit);
  if (!cgroup.Ready()) GTEST_SKIP() << cgroup.Why();
  const Stream streams[3] = {Reading(big), testing::Captured(), testing::Captured()};
  const auto inCgroup = [&](const std::string& file) {
    return testing::RunChild("/bin/sh",
                             {"-c", "echo $$ > \"$0\" && exec /usr/bin/env TMPDIR=\"$1\" \"$2\" --no-output \"$3\"",
                              cgroup.Procs(), tmp, DETCALC_CLI_PATH, file},
                             streams);
  };
  const testing::ChildRun byName = inCgroup(big);
  EXPECT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(byName.out, "-3\n");
  const testing::ChildRun piped = inCgroup("-");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "-3\n");
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// What a terminal of `columns` columns shows after `bytes`: printable bytes
// in turn (a character's continuation bytes take no column), wrapping at the
// last column; CR, LF and the erase to the end of the row (ESC [ K); other
// escape sequences change nothing here.
std::vector<std::string> Screen(const std::string& bytes, size_t columns) {
  std::vector<std::string> rows(1);
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      rows.emplace_back();
    } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
      if (end < bytes.size() && bytes[end] == 'K' && col < rows.back().size()) rows.back().resize(col);
      i = end;
    } else if (c >= 0x20 && (c & 0xc0) != 0x80) {
      if (col == columns) {  // the pending wrap
        rows.emplace_back();
        col = 0;
      }
      std::string& row = rows.back();
      if (row.size() <= col) row.resize(col + 1, ' ');
      row[col++] = static_cast<char>(c);
    }
  }
  return rows;
}

// detcalc-cli --no-output FILE on a new pseudo-terminal (of `size`, when
// given) as its standard error, standard output going to out.txt: what the
// terminal received, and the wait status.
struct PtyRun {
  std::string seen;
  int status = 0;
};

PtyRun RunOnPty(const std::string& file, const struct winsize* size) {
  PtyRun run;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, size);
  if (pid < 0) return run;
  if (pid == 0) {
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::execl(DETCALC_CLI_PATH, DETCALC_CLI_PATH, "--no-output", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.seen.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO once the child has gone
    }
  }
  ::close(master);
  while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

// On a terminal of 40 columns the progress line of a file with a long name
// stays within one row, and nothing of it is left once the run has ended.
TEST_F(CliProcess, ProgressLineFitsANarrowTerminal) {
  const std::string name = "a-matrix-file-with-a-name-longer-than-the-terminal.txt";
  cwd.write(name, std::string(4000, '\n'));
  struct winsize size{};
  size.ws_row = 24;
  size.ws_col = 40;
  const PtyRun run = RunOnPty(name, &size);
  const std::string& seen = run.seen;
  const int status = run.status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::ReadAll(cwd.path("out.txt")), "0\n");
  // Each writing of the line: shorter than the width, the stage in it.
  size_t shown = 0;
  for (size_t at = seen.find("\r\x1b[K"); at != std::string::npos; at = seen.find("\r\x1b[K", at + 1)) {
    const size_t from = at + 4;
    const std::string line = seen.substr(from, seen.find_first_of("\r\n", from) - from);
    if (line.find("reading") == std::string::npos && line.find("eliminating") == std::string::npos) continue;
    ++shown;
    EXPECT_LT(line.size(), 40u) << line;
    EXPECT_EQ(line.rfind("detcalc-cli: ...", 0), 0u) << line;
  }
  EXPECT_GT(shown, 0u) << seen;
  // The screen holds the warning, wrapped as any long line, and nothing
  // else: no row of the progress line.
  std::string screen;
  for (std::string row : Screen(seen, 40)) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (!row.empty()) screen += row.size() == 40 ? row : row + "\n";
  }
  EXPECT_EQ(screen, "detcalc-cli: " + name + ": warning: not 4000 lines of 4000 numbers: line 1 holds none\n");
}

// On a real terminal a long run shows its progress line, and erases it.
TEST_F(CliProcess, ProgressOnATerminal) {
  cwd.write("long.txt", std::string(4000, '\n'));
  const PtyRun run = RunOnPty("long.txt", nullptr);
  const std::string& seen = run.seen;
  const int status = run.status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(testing::ReadAll(cwd.path("out.txt")), "0\n");
  EXPECT_NE(seen.find("detcalc-cli: long.txt: eliminating"), std::string::npos) << seen;
  // Erased before the warning, the last thing said.
  const std::string warning = "\r\x1b[Kdetcalc-cli: long.txt: warning:";
  EXPECT_NE(seen.find(warning), std::string::npos) << seen;
}

// Only --exact loads FLINT, and only for a value it must compute: a plain
// run, a run whose matrix has a zero row and a run whose value cannot wrap
// never map it (the loader's record of every library it opens says so).
TEST_F(CliProcess, OnlyAnExactComputationLoadsFlint) {
  cwd.write("m.txt", "2 0 1\n1 3 2\n1 1 2\n");
  cwd.write("zero.txt", "1 2\n0 0\n");
  cwd.write("wraps.txt", "65536 0\n0 65536\n");
  struct Run {
    std::vector<std::string> args;
    bool flint;
  };
  for (const Run& run : {Run{{"--no-output", "m.txt"}, false}, Run{{"--no-output", "wraps.txt"}, false},
                         Run{{"--no-output", "--exact", "zero.txt"}, false},
                         Run{{"--no-output", "--exact", "wraps.txt"}, true}}) {
    std::vector<std::string> argv{"-c", "LD_DEBUG=files exec \"$@\" 2>&1", "sh", DETCALC_CLI_PATH};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const Stream streams[3] = {Reading("/dev/null"), testing::Captured(), testing::Captured()};
    const testing::ChildRun r = testing::RunChild("/bin/sh", argv, streams);
    SCOPED_TRACE(run.args.back());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("libflint") != std::string::npos, run.flint);
  }
}

}  // namespace
}  // namespace detcalc
