// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/TestSupport.h"
#include "tests/support/FakeFileSystem.h"

namespace detcalc {
namespace {

using testing::FakeFileSystem;

// Brings a file into one of its four states.
enum class Start { NeverAssigned, Closed, Input, Output };

// Start::Closed needs no branch of its own, as Assign alone leads there. The ASSERTs need a
// function returning void and leave only this helper, so the calling test still goes on after one
// fails.
void Prepare(TextFile& f, Start s) {
  if (s == Start::NeverAssigned) return;
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  if (s == Start::Input) {
    ASSERT_EQ(f.Reset(), kOk);
  }
  if (s == Start::Output) {
    ASSERT_EQ(f.Rewrite(), kOk);
  }
}

// One row of the state table: the operation done in a starting state, the code it returns and the
// mode it leaves.
struct StateCase {
  const char* name;
  Start start;
  std::function<int(TextFile&)> op;
  int code;
  // Checked after refused operations too, which must leave the mode as it was.
  FileMode after;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class TextFileStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(TextFileStates, OperationGivesCodeAndState) {
  const StateCase& c = GetParam();
  // Declared outside the inner block because the TextFile keeps a pointer to it and must be
  // destroyed first.
  FakeFileSystem files("m.txt", "1 2");
  {
    // The block ends the file's life before the handles are counted, so the destructor has to
    // close whatever the operation left open.
    TextFile f(&files);
    Prepare(f, c.start);
    EXPECT_EQ(c.op(f), c.code);
    EXPECT_EQ(f.Mode(), c.after);
  }
  // Whatever happened, no handle outlives the file.
  EXPECT_EQ(files.OpenHandles(), 0u);
}

// Names a file that the fake system does not hold: Assign still gives kOk, since a missing file
// shows only on opening.
const auto kAssign = [](TextFile& f) { return f.Assign("other.txt"); };
const auto kReset = [](TextFile& f) { return f.Reset(); };
const auto kRewrite = [](TextFile& f) { return f.Rewrite(); };
const auto kClose = [](TextFile& f) { return f.Close(); };
const auto kWrite = [](TextFile& f) { return f.Write("x"); };

// The rows show that Assign closes an open file without an error, that Reset and Rewrite work from
// every state but NeverAssigned, switching direction where needed, and that Close reports an error
// when nothing is open.
INSTANTIATE_TEST_SUITE_P(
    Table, TextFileStates,
    ::testing::Values(
        StateCase{"assignNever", Start::NeverAssigned, kAssign, kOk, FileMode::Closed},
        StateCase{"assignClosed", Start::Closed, kAssign, kOk, FileMode::Closed},
        StateCase{"assignInputClosesIt", Start::Input, kAssign, kOk, FileMode::Closed},
        StateCase{"assignOutputClosesIt", Start::Output, kAssign, kOk, FileMode::Closed},
        StateCase{"resetNever", Start::NeverAssigned, kReset, kFileNotAssigned, FileMode::NeverAssigned},
        StateCase{"resetClosed", Start::Closed, kReset, kOk, FileMode::Input},
        StateCase{"resetInput", Start::Input, kReset, kOk, FileMode::Input},
        StateCase{"resetOutput", Start::Output, kReset, kOk, FileMode::Input},
        StateCase{"rewriteNever", Start::NeverAssigned, kRewrite, kFileNotAssigned, FileMode::NeverAssigned},
        StateCase{"rewriteClosed", Start::Closed, kRewrite, kOk, FileMode::Output},
        StateCase{"rewriteInput", Start::Input, kRewrite, kOk, FileMode::Output},
        StateCase{"rewriteOutput", Start::Output, kRewrite, kOk, FileMode::Output},
        StateCase{"closeNever", Start::NeverAssigned, kClose, kFileNotOpen, FileMode::NeverAssigned},
        StateCase{"closeClosed", Start::Closed, kClose, kFileNotOpen, FileMode::Closed},
        StateCase{"closeInput", Start::Input, kClose, kOk, FileMode::Closed},
        StateCase{"closeOutput", Start::Output, kClose, kOk, FileMode::Closed},
        StateCase{"writeNever", Start::NeverAssigned, kWrite, kFileNotOpenForOutput, FileMode::NeverAssigned},
        StateCase{"writeInput", Start::Input, kWrite, kFileNotOpenForOutput, FileMode::Input},
        StateCase{"writeOutput", Start::Output, kWrite, kOk, FileMode::Output}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFile, ResetStartsAgainFromTheBeginning) {
  FakeFileSystem files("m.txt", "10 20");
  TextFile f(&files);
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  ASSERT_EQ(f.Reset(), kOk);
  int code = 0;
  EXPECT_EQ(f.ReadInteger(code), 10);
  // The second Reset has to drop the text already buffered as well as the position; otherwise the
  // next read would give 20.
  ASSERT_EQ(f.Reset(), kOk);
  EXPECT_EQ(f.ReadInteger(code), 10);
  EXPECT_EQ(f.ReadInteger(code), 20);
}

TEST(TextFile, FailedOpenOrCreateLeavesItClosedWithTheSystemCode) {
  FakeFileSystem files("m.txt", "1");
  // Faults are set by file name and separately for opening and creating, so the two failures can
  // be told apart by their codes.
  files.openReadFault["m.txt"] = kFileNotFound;
  files.createFault["m.txt"] = kAccessDenied;
  TextFile f(&files);
  EXPECT_EQ(f.Assign("m.txt"), kOk);
  EXPECT_EQ(f.Reset(), kFileNotFound);
  EXPECT_EQ(f.Mode(), FileMode::Closed);
  // The name survives the failed open, which lets Rewrite follow without another Assign.
  EXPECT_EQ(f.Name(), "m.txt");
  EXPECT_EQ(f.Rewrite(), kAccessDenied);
  EXPECT_EQ(f.Mode(), FileMode::Closed);
}

TEST(TextFile, FailedWriteLeavesTheFileEmpty) {
  FakeFileSystem files;
  files.writeRoom = 1;  // one byte lands before the disk is full
  TextFile f(&files);
  EXPECT_EQ(f.Assign("output.txt"), kOk);
  ASSERT_EQ(f.Rewrite(), kOk);
  // Of the three bytes only "-" fits. Left in place, it would look like the start of a result, so
  // the file must end up empty.
  EXPECT_EQ(f.Write("-2\n"), kDiskFull);
  EXPECT_EQ(files.Content("output.txt"), "");
}

// The real file system: the codes that the system's errors map to.
TEST(TextFileOnDisk, SystemErrorsMapToCodes) {
  testing::TempCwd cwd;
  cwd.write("m.txt", "1");
  std::filesystem::create_directory(cwd.path("folder"));
  // An absent file in an existing folder gives kFileNotFound, but an absent folder on the way
  // gives kPathNotFound, although the system reports ENOENT for both. The empty name passes Assign
  // and fails only in Reset.
  struct Case {
    std::string name;
    int reset;
  } cases[] = {
      {cwd.path("m.txt"), kOk},
      {cwd.path("missing.txt"), kFileNotFound},
      {cwd.path("no-such-folder/m.txt"), kPathNotFound},
      {cwd.path("m.txt/inside"), kPathNotFound},
      {cwd.path("folder"), kAccessDenied},
      {"", kFileNotFound},
      {std::string(5000, 'a'), kPathNotFound},
  };
  for (const auto& c : cases) {
    TextFile f;
    EXPECT_EQ(f.Assign(c.name), kOk);
    // The cut keeps the name of 5000 letters from flooding the failure message.
    EXPECT_EQ(f.Reset(), c.reset) << c.name.substr(0, 80);
    EXPECT_EQ(f.IsOpen(), c.reset == kOk);
  }
  TextFile out;
  // A folder opens neither for reading nor for writing, and both ways give the same code.
  EXPECT_EQ(out.Assign(cwd.path("folder")), kOk);
  EXPECT_EQ(out.Rewrite(), kAccessDenied);
}

TEST(TextFileOnDisk, RewriteEmptiesAnExistingFile) {
  testing::TempCwd cwd;
  cwd.write("output.txt", "old contents");
  TextFile f;
  EXPECT_EQ(f.Assign("output.txt"), kOk);
  ASSERT_EQ(f.Rewrite(), kOk);
  // The old contents are gone as soon as Rewrite returns, before anything is written.
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "");
  EXPECT_EQ(f.Write("42\n"), kOk);
  EXPECT_EQ(f.Close(), kOk);
  // Read after Close, when the written text must have reached the disk.
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "42\n");
}

}  // namespace
}  // namespace detcalc
