// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Whatever name and whatever bytes a user hands the tool: names that are not
// regular files, the nasty files in tests/data, and sizes far beyond any real
// matrix. Each ends at once with the right answer or a clear message.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "tests/TestSupport.h"
#include "matrix/HeadlessView.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

namespace fs = std::filesystem;

const fs::path kDataDir = fs::path(__FILE__).parent_path().parent_path() / "data";

testing::CliRun RunCliOn(const std::string& path) { return testing::RunWith({path}); }

// A name that makes a read block or run without end would hang the suite;
// the alarm ends the process instead, which fails the test run clearly.
class Watchdog : public ::testing::Test {
 protected:
  void SetUp() override { ::alarm(60); }
  void TearDown() override { ::alarm(0); }
  testing::TempCwd cwd;
};

// ---------------------------------------------------------------------------
// Names that are not regular files.

struct OddName {
  const char* name;
  // Makes the thing in the current folder; returns the name to open.
  std::string (*make)();
  ResultCode code;
  // The command line reads a pipe the way it reads standard input (waiting
  // for its writer); only the commands, and so the window, refuse it.
  bool cliReadsIt = false;
};

void PrintTo(const OddName& c, std::ostream* os) { *os << c.name; }

class HostileName : public Watchdog, public ::testing::WithParamInterface<OddName> {};

TEST_P(HostileName, FailsAtOnceThroughOpenAndTheCli) {
  const std::string name = FullPath(GetParam().make());
  const ResultCode code = GetParam().code;
  if (name.rfind("/proc/", 0) == 0 && !fs::exists(name)) GTEST_SKIP() << name << " is not there";

  // After a good Open, so that "unchanged" is visible.
  HeadlessView view;
  MatrixState state;
  view.answer = cwd.write("good.txt", "1 2\n3 4");
  OpenCommand(state, view);
  view.answer = name;
  try {
    OpenCommand(state, view);
    ADD_FAILURE() << "Open succeeded";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode(), code);
  }
  EXPECT_EQ(state.Order, 2);
  EXPECT_EQ(state.Matrix.size(), 2u);
  EXPECT_FALSE(state.InputFile.IsOpen());
  EXPECT_FALSE(state.OutputFile.IsOpen());

  if (GetParam().cliReadsIt) {
    std::thread writer([&] {
      const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0 && ::write(fd, "9\n", 2) == 2) ::close(fd);
    });
    const testing::CliRun r = RunCliOn(name);
    writer.join();
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "9\n");
    return;
  }
  const testing::CliRun r = RunCliOn(name);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "detcalc-cli: " + name + ": " + ErrorDisplayText(InOutMessage(code)) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileName,
    ::testing::Values(OddName{"Folder",
                              [] {
                                fs::create_directory("folder");
                                return std::string("folder");
                              },
                              kAccessDenied},
                      OddName{"FifoWithoutWriter",
                              [] {
                                ::mkfifo("fifo", 0644);
                                return std::string("fifo");
                              },
                              kAccessDenied, true},
                      OddName{"DevZero", [] { return std::string("/dev/zero"); }, kAccessDenied},
                      OddName{"DevUrandom", [] { return std::string("/dev/urandom"); }, kAccessDenied},
                      OddName{"LinkToDevZero",
                              [] {
                                fs::create_symlink("/dev/zero", "zero-link");
                                return std::string("zero-link");
                              },
                              kAccessDenied},
                      // Regular files to stat, but kept by the kernel: one blocks until the
                      // kernel logs something, the other runs to hundreds of gigabytes.
                      OddName{"ProcKmsg", [] { return std::string("/proc/kmsg"); }, kAccessDenied},
                      OddName{"ProcPagemap", [] { return std::string("/proc/self/pagemap"); }, kAccessDenied},
                      OddName{"BrokenSymlink",
                              [] {
                                fs::create_symlink("nowhere.txt", "broken");
                                return std::string("broken");
                              },
                              kFileNotFound},
                      OddName{"SymlinkLoop",
                              [] {
                                fs::create_symlink("loop-b", "loop-a");
                                fs::create_symlink("loop-a", "loop-b");
                                return std::string("loop-a");
                              },
                              kPathNotFound},
                      OddName{"MissingFolder", [] { return std::string("no-such-folder/m.txt"); },
                              kPathNotFound},
                      OddName{"FileUsedAsFolder",
                              [] {
                                std::ofstream("plain.txt") << "1";
                                return std::string("plain.txt/m.txt");
                              },
                              kPathNotFound},
                      // Never cut down to a shorter name that might exist.
                      OddName{"ComponentTooLong", [] { return std::string(300, 'a'); }, kPathNotFound},
                      OddName{"PathTooLong",
                              [] {
                                std::string p;
                                while (p.size() < 5000) p += "abcdefgh/";
                                return p + "m.txt";
                              },
                              kPathNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The small nasty files, end to end through the command-line companion.

struct DataFile {
  const char* file;
  int exit;
  const char* output;        // stdout on success, the message on failure
  const char* warning = "";  // what a successful run says about the file's shape
                             // or, on failure, where the reading stopped
};

void PrintTo(const DataFile& c, std::ostream* os) { *os << c.file; }

class NastyDataFile : public Watchdog, public ::testing::WithParamInterface<DataFile> {};

TEST_P(NastyDataFile, GivesTheRuleAnswerOrAClearMessage) {
  const auto& c = GetParam();
  const std::string path = (kDataDir / c.file).string();
  const testing::CliRun r = RunCliOn(path);
  EXPECT_EQ(r.exit, c.exit);
  if (c.exit == 0) {
    EXPECT_EQ(r.out, std::string(c.output) + "\n");
    EXPECT_EQ(r.err,
              *c.warning == '\0' ? std::string() : "detcalc-cli: " + path + ": warning: " + c.warning + "\n");
    EXPECT_EQ(testing::ReadAll("output.txt"), std::string(c.output) + "\n");
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "detcalc-cli: " + path + ": " + c.output + "\n" +
                  (*c.warning == '\0' ? std::string() : "detcalc-cli: " + path + ": " + c.warning + "\n"));
    EXPECT_EQ(testing::ReadAll("output.txt"), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Data, NastyDataFile,
    ::testing::Values(
        DataFile{"bom.txt", 1, "Invalid numeric input.",
                 "at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\""},
        DataFile{"ctrl_z_middle.txt", 0, "-6",
                 "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0"},
        DataFile{"nul_separators.txt", 0, "-2"}, DataFile{"cr_only.txt", 0, "-2"},
        DataFile{"mixed_breaks.txt", 0, "-3"}, DataFile{"crlf_order3.txt", 0, "6"},
        DataFile{"long_runs.txt", 0, "-36", "not 2 lines of 2 numbers: line 1 holds more than 2"},
        DataFile{"hex_edges.txt", 0, "1"},
        DataFile{"decimal_overflow.txt", 1, "Invalid numeric input.",
                 "at line 1, column 1 (number 1): \"2147483648\""},
        DataFile{"high_bytes.txt", 1, "Invalid numeric input.", "at line 1, column 1 (number 1): \"\\xe9\""},
        DataFile{"only_separators.txt", 0, "0", "not 2 lines of 2 numbers: line 1 holds none"},
        DataFile{"blank_lines.txt", 0, "0", "not 3 lines of 3 numbers: line 1 holds none"},
        DataFile{"wrapping.txt", 0, "65535"}, DataFile{"extra_numbers.txt", 0, "1"},
        DataFile{"comma.txt", 1, "Invalid numeric input.", "at line 1, column 1 (number 1): \"1,2\""},
        DataFile{"nul_only.bin", 0, "0", "not 1 line of 1 number: line 1 holds none"},
        DataFile{"lone_signs.txt", 1, "Invalid numeric input.", "at line 1, column 1 (number 1): \"-\""},
        DataFile{"double_break_end.txt", 0, "0", "not 3 lines of 3 numbers: line 3 holds none"},
        DataFile{"empty.txt", 0, "0"}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// ---------------------------------------------------------------------------
// Sizes. The large ones (a 1 GB file, a 2000 x 2000 matrix) are measured by
// bench/hostile_sizes.sh, not here.

class HostileSize : public Watchdog {};

TEST_F(HostileSize, MillionEmptyLinesIsOutOfMemoryAndChangesNothing) {
  const std::string lines = cwd.write("lines.txt", std::string(1'000'000, '\n'));
  HeadlessView view;
  MatrixState state;
  view.answer = cwd.write("good.txt", "1 2\n3 4");
  OpenCommand(state, view);
  state.Matrix[1][1] = 7;
  view.answer = lines;
  try {
    OpenCommand(state, view);
    ADD_FAILURE() << "Open succeeded";
  } catch (const std::exception& e) {
    EXPECT_EQ(ErrorDisplayText(e), "Out of memory.");
  }
  EXPECT_EQ(state.Order, 2);
  ASSERT_EQ(state.Matrix.size(), 2u);
  EXPECT_EQ(state.Matrix[1][1], 7);

  const testing::CliRun r = RunCliOn(lines);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: " + lines + ": Out of memory.\n");
}

// One line, so order 1: only the first 32 bytes are ever taken as a token.
TEST_F(HostileSize, TenMegabyteTokenReadsOnlyItsFirst32Bytes) {
  const std::string zeros = cwd.write("zeros.txt", std::string(10 << 20, '0'));
  EXPECT_EQ(RunCliOn(zeros).out, "0\n");
  const std::string ones = cwd.write("ones.txt", std::string(10 << 20, '1'));
  EXPECT_EQ(RunCliOn(ones).err, "detcalc-cli: " + ones + ": Invalid numeric input.\n" +
                                    "detcalc-cli: " + ones + ": at line 1, column 1 (number 1): \"" +
                                    std::string(32, '1') + "\"...\n");
}

}  // namespace
}  // namespace detcalc
