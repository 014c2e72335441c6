// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Standard input and pipes given as FILE (cli/StdinCopy): copied to a file
// without a name in TMPDIR, bounded by the order the memory allows (lines
// counted as the order counts them), with a TMPDIR that cannot take the copy
// named, and a read failure told as such.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/Cli.h"
#include "cli/StdStreams.h"
#include "cli/StdinCopy.h"
#include "matrix/MatrixState.h"
#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::EndlessInput;
using testing::RunOn;
using testing::RunWith;

class StandardInput : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
  testing::PrivateTmpdir tmpdir{cwd.path("tmp")};
  const std::string tmp = tmpdir.path();
};

// `yes | detcalc-cli -`: the copy stops as soon as the lines alone make a
// matrix too large for the memory, and leaves nothing behind.
TEST_F(StandardInput, EndlessIsOutOfMemory) {
  const uint64_t available = AvailableMemory();
  int64_t lines = 1;
  while (ExecuteMemoryBytes(lines, false) <= available) lines *= 2;
  EndlessInput endless("y\n", static_cast<size_t>(lines) * 8 + (size_t{64} << 20));
  const CliRun r = RunOn(endless, {"-"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: -: Out of memory.\n");
  EXPECT_FALSE(endless.exhausted());
  EXPECT_LE(endless.taken(), static_cast<size_t>(lines) * 2 + (size_t{128} << 10));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Writes `text` into the FIFO `path` from a thread of its own, then closes
// it; a reader that stops early ends the writing (EPIPE).
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string text, size_t repeat = 1)
      : thread_([path, text = std::move(text), repeat] {
          const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (size_t i = 0; i < repeat; ++i) {
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) break;
          }
          ::close(fd);
        }) {}
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

// A FIFO given as FILE is read the way standard input is: copied (without a
// name in TMPDIR), with the same bound and messages, after its name. The
// window's commands still refuse it, as a replay session shows.
TEST_F(StandardInput, FifoIsReadLikeStandardInput) {
  std::signal(SIGPIPE, SIG_IGN);
  cwd.write("a.txt", "5\n");
  ASSERT_EQ(::mkfifo(cwd.path("f").c_str(), 0600), 0);
  {
    FifoWriter writer(cwd.path("f"), "1 2\r\n3 4");
    const CliRun r = RunWith({"a.txt", "f"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "a.txt: 5\nf: -2\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "-2\n");
  {
    FifoWriter writer(cwd.path("f"), "x 1\n");
    const CliRun r = RunWith({"--exact", "f"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("detcalc-cli: f: Invalid numeric input.\n", 0), 0u) << r.err;
  }
  {
    // Endless lines: refused as soon as they are too many for any matrix.
    const uint64_t available = AvailableMemory();
    int64_t lines = 1;
    while (ExecuteMemoryBytes(lines, false) <= available) lines *= 2;
    FifoWriter writer(cwd.path("f"), std::string(4096, '\n'), static_cast<size_t>(lines) / 4096 + 64);
    const CliRun r = RunWith({"--no-output", "f"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "detcalc-cli: f: Out of memory.\n");
  }
  // Refused without waiting for a writer.
  EXPECT_EQ(RunWith({"--replay"}, "open f\n").out, "error File access denied.\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A TMPDIR that cannot take the copy is named in the message.
TEST_F(StandardInput, UnusableTmpdirIsNamed) {
  cwd.write("plain", "");
  for (const auto& [folder, reason] : std::vector<std::pair<std::string, std::string>>{
           {cwd.path("missing"), "No such file or directory"}, {cwd.path("plain"), "Not a directory"}}) {
    ::setenv("TMPDIR", folder.c_str(), 1);
    const CliRun r = RunWith({"--no-output", "-"}, "5\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "detcalc-cli: -: Cannot create a temporary file in \"" + folder + "\" (TMPDIR). " +
                         reason + ".\n");
  }
}

// A full TMPDIR: a tiny file system of its own, where the system lets this
// test mount one (as root), removed again at once.
TEST_F(StandardInput, FullTmpdirIsNamed) {
  const std::string small = cwd.path("small");
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  ::setenv("TMPDIR", small.c_str(), 1);
  const CliRun r = RunWith({"--no-output", "-"}, std::string(1 << 20, ' ') + "5\n");
  const bool empty = std::filesystem::is_empty(small);
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: -: Cannot write a temporary file in \"" + small +
                       "\" (TMPDIR). No space left on device.\n");
  EXPECT_TRUE(empty);
}

// Standard input that cannot be read is an error, not an empty input: for a
// session and for the operand "-", whose neighbours still run.
TEST_F(StandardInput, UnreadableIsAnError) {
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

// The copy stops at the first order Open would refuse for the memory, with
// the lines counted as the order counts them: CR, LF and CR LF each one
// break, and a last line without one counts.
struct LineBoundCase {
  const char* name;
  std::string text;
  int64_t order;
};

void PrintTo(const LineBoundCase& c, std::ostream* os) { *os << c.name; }

class CopyBound : public StandardInput, public ::testing::WithParamInterface<LineBoundCase> {};

TEST_P(CopyBound, StopsAtTheOrderOpenWouldRefuse) {
  const LineBoundCase& c = GetParam();
  {
    // Memory for exactly this order: the copy is whole.
    cli::StdinCopy copy;
    std::istringstream in(c.text);
    EXPECT_EQ(copy.Fill(in, ExecuteMemoryBytes(c.order, false), false), std::nullopt);
    std::ifstream copied(copy.Path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << copied.rdbuf();
    EXPECT_EQ(bytes.str(), c.text);
  }
  if (c.order > 0) {
    // Memory for one order less: refused while copying (where TMPDIR is in
    // memory the bytes may stop it first, with the same message).
    cli::StdinCopy copy;
    std::istringstream in(c.text);
    EXPECT_EQ(copy.Fill(in, ExecuteMemoryBytes(c.order - 1, false), false), "Out of memory.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyBound,
    ::testing::Values(LineBoundCase{"empty", "", 0}, LineBoundCase{"lf", "1 2\n3 4\n", 2},
                      LineBoundCase{"crLf", "1 2\r\n3 4\r\n", 2}, LineBoundCase{"loneCr", "1 2\r3 4\r", 2},
                      LineBoundCase{"noFinalBreak", "1 2\n3 4", 2}, LineBoundCase{"lfThenCr", "1\n\r2", 3},
                      LineBoundCase{"breaksOnly", "\r\n\n\r\r", 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
