// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// Faults of the disk and the system, injected through the OsFiles seam (and,
// where the kernel can be made to fail on demand, through the real one): each
// ends the command with the code the rules give and leaves Order, Matrix, the
// two files and "output.txt" consistent.
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/FakeFileSystem.h"
#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "tests/TestSupport.h"
#include "matrix/HeadlessView.h"
#include "matrix/OsFiles.h"

namespace detcalc {
namespace {

using testing::FakeFileSystem;

// ---------------------------------------------------------------------------
// A failed system read, one value at a time.

struct Read {
  int32_t value;
  int code;
};

struct ReadFaultCase {
  const char* name;
  std::string content;
  size_t faultAt;     // offset at which the system read fails
  size_t chunk;       // most bytes one system read hands out
  ResultCode faultCode;
  std::vector<Read> reads;  // in order; code 106 values are not compared
};

void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.name; }

class InjectedReadFault : public ::testing::TestWithParam<ReadFaultCase> {};

TEST_P(InjectedReadFault, KeepsTheTokenSoFarReportsTheCodeOnceThenEnds) {
  const auto& c = GetParam();
  for (size_t bufferSize : {size_t{1}, size_t{4}, size_t{128}, TextFile::kDefaultBufferSize}) {
    SCOPED_TRACE("buffer " + std::to_string(bufferSize));
    FakeFileSystem os;
    os.Put("m.txt", c.content);
    os.readFaultAt = c.faultAt;
    os.readFaultCode = c.faultCode;
    os.readChunk = c.chunk;
    TextFile file(&os, bufferSize);
    ASSERT_EQ(file.Assign("m.txt"), kOk);
    ASSERT_EQ(file.Reset(), kOk);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      int code = -1;
      const int32_t value = file.ReadInteger(code);
      EXPECT_EQ(code, c.reads[i].code) << "read " << i;
      if (code != kInvalidNumericInput) {
        EXPECT_EQ(value, c.reads[i].value) << "read " << i;
      }
    }
    // The input has ended: nothing more, and the system is not asked again.
    const size_t calls = os.readCalls;
    for (int i = 0; i < 3; ++i) {
      int code = -1;
      EXPECT_EQ(file.ReadInteger(code), 0);
      EXPECT_EQ(code, kOk);
    }
    EXPECT_EQ(os.readCalls, calls);
    EXPECT_EQ(os.readsAfterEnd, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seam, InjectedReadFault,
    ::testing::Values(
        ReadFaultCase{"AtTheFirstRead", "12 34", 0, FakeFileSystem::kNever, kReadFault, {{0, kReadFault}}},
        ReadFaultCase{"MidToken", "1234 5", 2, 2, kReadFault, {{12, kReadFault}}},
        ReadFaultCase{"MidTokenOfTheSecondValue", "7 98765 4", 5, 3, kReadFault,
                      {{7, kOk}, {987, kReadFault}}},
        ReadFaultCase{"MidInvalidTokenTheSystemCodeWins", "1e3 5", 2, FakeFileSystem::kNever, kReadFault,
                      {{0, kReadFault}}},
        ReadFaultCase{"RightAfterTheLastToken", "12 34", 5, FakeFileSystem::kNever, kReadFault,
                      {{12, kOk}, {34, kReadFault}}},
        ReadFaultCase{"AfterTheLastTokenAndItsSeparator", "12 34 ", 6, FakeFileSystem::kNever, kReadFault,
                      {{12, kOk}, {34, kOk}, {0, kReadFault}}},
        ReadFaultCase{"AfterA32ByteTokenTheNextReadReports", std::string(32, '0') + "7", 32,
                      FakeFileSystem::kNever, kReadFault, {{0, kOk}, {0, kReadFault}}},
        ReadFaultCase{"BehindCtrlZNeverReached", "5\x1A 6", 3, 1, kReadFault, {{5, kOk}}},
        ReadFaultCase{"AccessDeniedCode", "42", 1, FakeFileSystem::kNever, kAccessDenied,
                      {{4, kAccessDenied}}},
        ReadFaultCase{"UnnamedCode", "-8 9", 3, FakeFileSystem::kNever, kGeneralFailure,
                      {{-8, kOk}, {0, kGeneralFailure}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Faults during Open and Execute, through the seam.


enum class Step { Open, Execute };

struct CommandFaultCase {
  const char* name;
  std::string content;
  std::function<void(FakeFileSystem&)> beforeOpen;
  std::function<void(FakeFileSystem&)> beforeExecute;
  Step fails;              // the command that fails
  int code;                // its code
  const char* message;     // as the error carries it
  int32_t order;           // Order afterwards
  const char* label;       // the label's text afterwards
  bool inputOpen, outputOpen;
  const char* output;      // "output.txt" afterwards
};

void PrintTo(const CommandFaultCase& c, std::ostream* os) { *os << c.name; }

// The code of a case whose error is not an EInOutError.
constexpr int kNotAnInOutError = -1;

class InjectedCommandFault : public ::testing::TestWithParam<CommandFaultCase> {
 protected:
  FakeFileSystem os;
  HeadlessView view;

  void SetUp() override { view.answer = "m.txt"; }

  static int CodeOf(const std::function<void()>& command, std::string& message) {
    try {
      command();
    } catch (const EInOutError& e) {
      message = e.what();
      return e.ErrorCode();
    } catch (const std::exception& e) {
      message = e.what();
      return kNotAnInOutError;
    }
    return kOk;
  }
};

TEST_P(InjectedCommandFault, EndsWithItsCodeAndLeavesAConsistentState) {
  const auto& c = GetParam();
  os.Put("m.txt", c.content);
  os.Put(kOutputFileName, "from an earlier run");
  if (c.beforeOpen) c.beforeOpen(os);
  {
    MatrixState state;
    state.InputFile.SetOs(&os);
    state.OutputFile.SetOs(&os);

    std::string message;
    const int opened = CodeOf([&] { OpenCommand(state, view); }, message);
    if (c.fails == Step::Open) {
      EXPECT_EQ(opened, c.code);
      EXPECT_EQ(message, c.message);
    } else {
      ASSERT_EQ(opened, kOk);
      if (c.beforeExecute) c.beforeExecute(os);
      const int executed = CodeOf([&] { ExecuteCommand(state, view); }, message);
      EXPECT_EQ(executed, c.code);
      EXPECT_EQ(message, c.message);
    }

    EXPECT_EQ(state.Order, c.order);
    ASSERT_EQ(state.Matrix.size(), static_cast<size_t>(state.Order));
    for (const auto& row : state.Matrix) EXPECT_EQ(row.size(), static_cast<size_t>(state.Order));
    EXPECT_EQ(view.label, c.label);
    EXPECT_EQ(state.InputFile.IsOpen(), c.inputOpen);
    EXPECT_EQ(state.OutputFile.IsOpen(), c.outputOpen);
    EXPECT_EQ(os.OpenHandles(), size_t{c.inputOpen} + size_t{c.outputOpen});
    EXPECT_EQ(os.Content(kOutputFileName), c.output);

    // Once the fault has passed, the next Open closes whatever was left open
    // and starts afresh: no handle is forgotten.
    os.readFaultAt = os.writeRoom = FakeFileSystem::kNever;
    os.createFault.clear();
    os.openReadFault.clear();
    os.closeFault.clear();
    if (!os.Exists("m.txt")) os.Put("m.txt", c.content);
    EXPECT_EQ(CodeOf([&] { OpenCommand(state, view); }, message), kOk) << message;
    EXPECT_EQ(os.OpenHandles(), 2u);
    EXPECT_EQ(os.Content(kOutputFileName), "");
  }
  EXPECT_EQ(os.OpenHandles(), 0u);
  EXPECT_EQ(os.opens, os.closes);
}

const std::string kTwoByTwo = "12 34\n56 78";  // determinant -968
const char* const kChanged = "The matrix file has changed since it was opened";
const char* const kOutputReplaced = "output.txt has been removed or replaced since it was opened";

INSTANTIATE_TEST_SUITE_P(
    Seam, InjectedCommandFault,
    ::testing::Values(
        CommandFaultCase{"InputCannotBeOpened", kTwoByTwo,
                         [](FakeFileSystem& os) { os.openReadFault["m.txt"] = kTooManyOpenFiles; }, {},
                         Step::Open, kTooManyOpenFiles, "Too many open files", 0, kLabelStartCaption, false, false,
                         "from an earlier run"},
        // A failed Open closes the input it had opened.
        CommandFaultCase{"OutputCannotBeCreatedAccessDenied", kTwoByTwo,
                         [](FakeFileSystem& os) { os.createFault[kOutputFileName] = kAccessDenied; }, {},
                         Step::Open, kAccessDenied, "File access denied", 2, kLabelStartCaption, false, false,
                         "from an earlier run"},
        CommandFaultCase{"OutputHeldByAnotherWriter", kTwoByTwo,
                         [](FakeFileSystem& os) { os.createFault[kOutputFileName] = kSharingViolation; }, {},
                         Step::Open, kSharingViolation, "I/O error 32", 2, kLabelStartCaption, false, false,
                         "from an earlier run"},
        CommandFaultCase{"ReadFailsAtTheFirstRead", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.readFaultAt = 0; }, Step::Execute, kReadFault,
                         "I/O error 30", 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"ReadFailsMidToken", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.readFaultAt = 4; }, Step::Execute, kReadFault,
                         "I/O error 30", 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"ReadFailsRightAfterTheLastValue", "1 2\n3 4", {},
                         [](FakeFileSystem& os) { os.readFaultAt = 7; }, Step::Execute, kReadFault,
                         "I/O error 30", 2, kLabelStartCaption, true, true, ""},
        // The last value ends at its line break, so the failing read is never made.
        CommandFaultCase{"ReadFailsBeyondTheValuesNeeded", "1 2\n3 4\n", {},
                         [](FakeFileSystem& os) { os.readFaultAt = 8; }, Step::Execute, kOk, "", 2,
                         "-2", false, false, "-2\n"},
        CommandFaultCase{"DiskFullOnTheFirstByte", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.writeRoom = 0; }, Step::Execute, kDiskFull, "Disk full",
                         2, "-968", false, false, ""},
        CommandFaultCase{"DiskFullAfterAPartialWrite", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.writeRoom = 2; }, Step::Execute, kDiskFull,
                         "Disk full", 2, "-968", false, false, ""},
        CommandFaultCase{"ClosingTheInputFails", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.closeFault["m.txt"] = kReadFault; }, Step::Execute,
                         kReadFault, "I/O error 30", 2, "-968", false, true, ""},
        // The result is already written when the close reports its error.
        CommandFaultCase{"ClosingTheOutputFails", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.closeFault[kOutputFileName] = kReadFault; },
                         Step::Execute, kReadFault, "I/O error 30", 2, "-968", false, false, "-968\n"},
        // The order was counted from the file as it was at Open: any change
        // since then stops Execute before a value is used, output.txt stays
        // empty, and both files stay open as after any failed read.
        CommandFaultCase{"InputRemovedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Remove("m.txt"); }, Step::Execute, kNotAnInOutError,
                         kChanged, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"InputTruncatedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.TruncateFile("m.txt", 8); }, Step::Execute,
                         kNotAnInOutError, kChanged, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"InputEmptiedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.TruncateFile("m.txt", 0); }, Step::Execute,
                         kNotAnInOutError, kChanged, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"InputRewrittenLargerAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Overwrite("m.txt", "1 2 3\n4 5 6\n7 8 10\n"); },
                         Step::Execute, kNotAnInOutError, kChanged, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"InputRewrittenSameSizeAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Overwrite("m.txt", "21 43\n65 87"); }, Step::Execute,
                         kNotAnInOutError, kChanged, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"InputReplacedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Put("m.txt", kTwoByTwo); }, Step::Execute,
                         kNotAnInOutError, kChanged, 2, kLabelStartCaption, true, true, ""},
        // The result would go through the handle into a file that the name
        // output.txt no longer leads to: nothing is read or written.
        CommandFaultCase{"OutputRemovedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Remove(kOutputFileName); }, Step::Execute,
                         kNotAnInOutError, kOutputReplaced, 2, kLabelStartCaption, true, true, ""},
        CommandFaultCase{"OutputReplacedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) { os.Put(kOutputFileName, "mine\n"); }, Step::Execute,
                         kNotAnInOutError, kOutputReplaced, 2, kLabelStartCaption, true, true, "mine\n"},
        CommandFaultCase{"OutputMovedAndReplacedAfterOpen", kTwoByTwo, {},
                         [](FakeFileSystem& os) {
                           os.Link(kOutputFileName, "moved.txt");
                           os.Put(kOutputFileName, "mine\n");
                         },
                         Step::Execute, kNotAnInOutError, kOutputReplaced, 2, kLabelStartCaption, true, true,
                         "mine\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The same faults from the real system.

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class RealSystemFault : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
  HeadlessView view;

  template <class Command>
  static std::string FailureOf(Command command) {
    try {
      command();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
};

TEST_F(RealSystemFault, OutputInAReadOnlyFolderIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  view.answer = cwd.write("m.txt", "1 2\n3 4");
  std::filesystem::create_directory("ro");
  ::chmod("ro", 0555);
  std::filesystem::current_path("ro");
  MatrixState state;
  EXPECT_EQ(FailureOf([&] { OpenCommand(state, view); }), "File access denied");
  EXPECT_EQ(state.Order, 2);
  EXPECT_TRUE(state.InputFile.IsOpen());
  EXPECT_FALSE(state.OutputFile.IsOpen());
  EXPECT_FALSE(std::filesystem::exists("output.txt"));
  std::filesystem::current_path(cwd.dir());
  ::chmod("ro", 0755);
}

// Root passes permission checks, but no one can create a file where a folder
// of that name stands.
TEST_F(RealSystemFault, OutputNameTakenByAFolderIsAccessDenied) {
  view.answer = cwd.write("m.txt", "1 2\n3 4");
  std::filesystem::create_directory("output.txt");
  MatrixState state;
  EXPECT_EQ(FailureOf([&] { OpenCommand(state, view); }), "File access denied");
  EXPECT_EQ(state.Order, 2);
  EXPECT_EQ(state.Matrix.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory("output.txt"));
}

// A device under the output's name is refused untouched, not written to.
TEST_F(RealSystemFault, OutputNameLinkedToADeviceIsRefused) {
  view.answer = cwd.write("m.txt", "1 2\n3 4");
  std::filesystem::create_symlink("/dev/full", "output.txt");
  MatrixState state;
  EXPECT_EQ(FailureOf([&] { OpenCommand(state, view); }), "File access denied");
  EXPECT_FALSE(state.OutputFile.IsOpen());
}

// The kernel refuses to grow any file past RLIMIT_FSIZE: a real "disk full"
// when the result is written, without a special file system.
TEST_F(RealSystemFault, FileSizeLimitOnTheResultIsDiskFull) {
  view.answer = cwd.write("m.txt", "1 2\n3 4");
  MatrixState state;
  OpenCommand(state, view);

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // As each program's main does it.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_DFL);
  IgnoreFileSizeSignal();
  struct rlimit tiny = old;
  tiny.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const std::string failure = FailureOf([&] { ExecuteCommand(state, view); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(failure, "Disk full");
  EXPECT_EQ(view.label, "-2");
  EXPECT_FALSE(state.InputFile.IsOpen());
  EXPECT_FALSE(state.OutputFile.IsOpen());
  EXPECT_EQ(testing::ReadAll("output.txt"), "");
}

// RLIMIT_NOFILE just above the descriptors in use: the kernel itself refuses
// the first, then the second opening of Open.
TEST_F(RealSystemFault, DescriptorLimitIsTooManyOpenFiles) {
  view.answer = cwd.write("m.txt", "1 2\n3 4");
  MatrixState state;
  // A full run first, and both kinds of failure thrown and caught once: the
  // sanitizers' checks of these calls then need no descriptor while the
  // limit is tight.
  OpenCommand(state, view);
  ExecuteCommand(state, view);
  static_cast<void>(FailureOf([&] { throw EInOutError(kTooManyOpenFiles); }));
  static_cast<void>(FailureOf([&] { throw ELoadError("x"); }));
  const int lowestFree = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  const auto openWithLimit = [&](rlim_t limit) {
    struct rlimit tight = old;
    tight.rlim_cur = limit;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Nothing inspects the error until the limit is back, for the same reason.
    std::exception_ptr error;
    try {
      OpenCommand(state, view);
    } catch (...) {
      error = std::current_exception();
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    return FailureOf([&] { if (error) std::rethrow_exception(error); });
  };

  EXPECT_EQ(openWithLimit(static_cast<rlim_t>(lowestFree)), "Too many open files");
  EXPECT_FALSE(state.InputFile.IsOpen());
  // The input opens; loading its text for the window finds no descriptor.
  EXPECT_EQ(openWithLimit(static_cast<rlim_t>(lowestFree) + 1),
            "Cannot open file \"" + *view.answer + "\". Too many open files");
  EXPECT_FALSE(state.InputFile.IsOpen());  // a failed Open closes it again
  EXPECT_EQ(state.Order, 2);

  OpenCommand(state, view);
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, "-2");
}

TEST_F(RealSystemFault, FailedCommandsLeaveNoDescriptorBehind) {
  const size_t before = OpenDescriptors();
  {
    MatrixState state;
    view.answer = cwd.write("bad.txt", "1 x\n2 3");
    OpenCommand(state, view);
    EXPECT_EQ(FailureOf([&] { ExecuteCommand(state, view); }), "Invalid numeric input");
    std::filesystem::create_directory("sub");
    std::filesystem::current_path("sub");
    std::filesystem::create_directory("output.txt");
    view.answer = cwd.write("good.txt", "5");
    EXPECT_EQ(FailureOf([&] { OpenCommand(state, view); }), "File access denied");
    std::filesystem::current_path(cwd.dir());
    OpenCommand(state, view);
    ExecuteCommand(state, view);
    EXPECT_EQ(view.label, "5");
    view.answer = cwd.path("missing.txt");
    EXPECT_EQ(FailureOf([&] { OpenCommand(state, view); }), "File not found");
    view.answer = cwd.write("again.txt", "1 2\n3 4");
    OpenCommand(state, view);  // left open on purpose: the state's end closes it
    EXPECT_EQ(OpenDescriptors(), before + 2);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace detcalc
