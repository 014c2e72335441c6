// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a run may do to files other than its own: output.txt is never written
// through a link, never the input itself, never shared by two writers; an
// input that changes after Open is never computed over; a file-size limit is
// a clear "Disk full". In-memory where the rule is the program's own, real
// files and processes where the kernel decides.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "tests/TestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeFileSystem.h"
#include "matrix/HeadlessView.h"

namespace detcalc {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileSystem;
using testing::ReadAll;

template <typename F>
std::string FailureOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

// Where the file system has no locks, the identity of the files still keeps
// Open from emptying its own input.
TEST(OutputIsTheInput, RefusedWithoutLocksByIdentity) {
  for (const char* input : {"output.txt", "linked.txt"}) {
    SCOPED_TRACE(input);
    FakeFileSystem os;
    os.Put("output.txt", "1 2\n3 4\n");
    os.Link("output.txt", "linked.txt");
    MatrixState state;
    state.InputFile.SetOs(&os);
    state.OutputFile.SetOs(&os);
    HeadlessView view;
    view.answer = input;
    try {
      OpenCommand(state, view);
      ADD_FAILURE() << "Open succeeded";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), kSharingViolation);
    }
    EXPECT_EQ(os.Content("output.txt"), "1 2\n3 4\n");
    EXPECT_FALSE(state.InputFile.IsOpen());  // a failed Open closes it again
    EXPECT_FALSE(state.OutputFile.IsOpen());
  }
}

// ---------------------------------------------------------------------------
// Real files and processes.

// detcalc-cli in a second process, in the current folder, with its output
// captured and an optional file-size limit.
testing::ChildRun RunCli(const std::vector<std::string>& args,
                         std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  const testing::Stream streams[3] = {testing::Reading("/dev/null"), testing::Captured(),
                                      testing::Captured()};
  return testing::RunChild(DETCALC_CLI_PATH, args, streams, fileSizeLimit);
}

class RealFiles : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

TEST_F(RealFiles, OutputSymlinkIsNeverFollowed) {
  cwd.write("m.txt", "1 2\n3 4\n");
  cwd.write("victim.txt", "KEEP\n");
  struct Target {
    const char* link;
    const char* pointsTo;
  };
  for (const Target t : {Target{"to-existing", "victim.txt"}, Target{"to-missing", "created.txt"},
                         Target{"to-absolute", nullptr}}) {
    SCOPED_TRACE(t.link);
    const std::string target = t.pointsTo != nullptr ? t.pointsTo : cwd.path("victim.txt");
    fs::create_symlink(target, "output.txt");

    HeadlessView view;
    view.answer = "m.txt";
    MatrixState state;
    try {
      OpenCommand(state, view);
      ADD_FAILURE() << "Open succeeded";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), kAccessDenied);
    }
    EXPECT_FALSE(state.OutputFile.IsOpen());

    const testing::ChildRun r = RunCli({"m.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("File access denied."), std::string::npos) << r.err;

    EXPECT_EQ(ReadAll("victim.txt"), "KEEP\n");
    EXPECT_FALSE(fs::exists("created.txt"));
    EXPECT_TRUE(fs::is_symlink("output.txt"));
    fs::remove("output.txt");
  }
}

TEST_F(RealFiles, InputThatIsOutputByAnyNameIsASharingViolation) {
  cwd.write("output.txt", "1 2\n3 4\n");
  fs::create_hard_link("output.txt", "hard.txt");
  fs::create_symlink("output.txt", "soft.txt");
  for (const char* input : {"output.txt", "hard.txt", "soft.txt"}) {
    SCOPED_TRACE(input);
    HeadlessView view;
    view.answer = input;
    MatrixState state;
    try {
      OpenCommand(state, view);
      ADD_FAILURE() << "Open succeeded";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode(), kSharingViolation);
    }
    EXPECT_EQ(ReadAll("output.txt"), "1 2\n3 4\n");

    const testing::ChildRun r = RunCli({input});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("I/O error 32."), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll("output.txt"), "1 2\n3 4\n");
  }
}

// One run holds output.txt from Open to Execute; a second run in the same
// folder meanwhile is refused and leaves the file alone.
TEST_F(RealFiles, SecondWriterInTheSameFolderIsASharingViolation) {
  cwd.write("m.txt", "1 2\n3 4\n");
  cwd.write("n.txt", "5\n");
  HeadlessView view;
  view.answer = "m.txt";
  MatrixState state;
  OpenCommand(state, view);

  const testing::ChildRun second = RunCli({"n.txt"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find("I/O error 32."), std::string::npos) << second.err;

  ExecuteCommand(state, view);
  EXPECT_EQ(ReadAll("output.txt"), "-2\n");

  // Once the first run has closed it, the next one writes as usual.
  const testing::ChildRun third = RunCli({"n.txt"});
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.out, "5\n");
  EXPECT_EQ(ReadAll("output.txt"), "5\n");
}

// The input held for writing by another program's output is not read.
TEST_F(RealFiles, InputHeldByAnotherWriterIsASharingViolation) {
  cwd.write("m.txt", "1 2\n3 4\n");
  fs::create_directory("other");
  HeadlessView view;
  view.answer = "m.txt";
  MatrixState state;
  OpenCommand(state, view);  // holds ./output.txt

  fs::current_path("other");
  const testing::ChildRun r = RunCli({"../output.txt"});
  fs::current_path(cwd.dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("I/O error 32."), std::string::npos) << r.err;
}

// The order comes from the file's lines at Open; whatever happens to the file
// before Execute, its values are never computed against that order.
struct RealChange {
  const char* name;
  void (*make)(const std::string& path);
  const char* after;     // the file once changed, as a new Open finds it
  const char* afterDet;  // and its determinant
};

void PrintTo(const RealChange& c, std::ostream* os) { *os << c.name; }

class RealInputChange : public RealFiles, public ::testing::WithParamInterface<RealChange> {};

TEST_P(RealInputChange, IsNotComputedAndANewOpenTakesTheFileAsItIs) {
  const std::string path = cwd.write("w.txt", "1 2\n3 4\n");
  HeadlessView view;
  view.answer = "w.txt";
  MatrixState state;
  OpenCommand(state, view);
  GetParam().make(path);
  EXPECT_EQ(FailureOf([&] { ExecuteCommand(state, view); }),
            "The matrix file has changed since it was opened");
  EXPECT_EQ(view.label, kLabelStartCaption);
  EXPECT_EQ(ReadAll("output.txt"), "");

  if (!fs::exists(path)) cwd.write("w.txt", GetParam().after);
  EXPECT_EQ(ReadAll(path), GetParam().after);
  OpenCommand(state, view);
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, GetParam().afterDet);
}

INSTANTIATE_TEST_SUITE_P(
    BetweenOpenAndExecute, RealInputChange,
    ::testing::Values(
        // In place, as an editor that writes over the file does.
        RealChange{"RewrittenInPlace",
                   [](const std::string& path) {
                     const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
                     const std::string bigger = "1 2 3\n4 5 6\n7 8 10\n";
                     ASSERT_EQ(::write(fd, bigger.data(), bigger.size()),
                               static_cast<ssize_t>(bigger.size()));
                     ::close(fd);
                   },
                   "1 2 3\n4 5 6\n7 8 10\n", "-3"},
        RealChange{"Truncated", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 5), 0); },
                   "1 2\n3", "-6"},
        RealChange{"Removed", [](const std::string& path) { fs::remove(path); }, "5\n", "5"},
        // As an editor that saves to a new file and renames it over the old.
        RealChange{"ReplacedByRename",
                   [](const std::string& path) {
                     std::ofstream(path + ".new") << "4 3\n2 1\n";
                     fs::rename(path + ".new", path);
                   },
                   "4 3\n2 1\n", "-2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealFiles, FileSizeLimitIsDiskFullNotASignal) {
  cwd.write("m.txt", "1 2\n3 4\n");
  const testing::ChildRun r = RunCli({"m.txt"}, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Disk full."), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll("output.txt"), "");
}

}  // namespace
}  // namespace detcalc
