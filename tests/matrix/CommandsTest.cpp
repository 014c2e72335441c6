// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "tests/TestSupport.h"
#include "tests/support/LineBreaks.h"
#include "tests/support/StartTexts.h"

namespace detcalc {
namespace {

using testing::kMemoStartText;
using testing::NormaliseLineBreaks;

// The window's services: a dialog primed with the next answer, a text box and
// a label.
class StubView : public MatrixView {
 public:
  std::optional<std::string> answer;
  std::string memo = NormaliseLineBreaks(kMemoStartText);
  std::string label = kLabelStartCaption;
  int dialogs = 0;
  // The text box takes no text (as a file beyond its capacity).
  bool refuseText = false;

  std::optional<std::string> RunOpenDialog() override {
    ++dialogs;
    return answer;
  }
  int64_t LoadText(const std::string& path, OsFiles& files) override {
    testing::BytesSink sink;
    const int64_t lines = LoadFile(path, &sink, files);
    if (refuseText) throw ELoadError("refused by the text box");
    memo = NormaliseLineBreaks(sink.bytes);
    return lines;
  }
  void SetResultText(const std::string& text) override {
    label = text;
    if (onResult) onResult();
  }

  // Runs while Execute shows its result, before anything is written.
  std::function<void()> onResult;
};

class Commands : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
  MatrixState state;
  StubView view;

  void Open(const std::string& name, const std::string& content) {
    view.answer = cwd.write(name, content);
    OpenCommand(state, view);
  }
  // Runs a command that must fail and returns the message it fails with.
  template <class Command>
  std::string FailureOf(Command command) {
    try {
      command(state, view);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }
  int InOutCodeOf(void (*command)(MatrixState&, MatrixView&)) {
    try {
      command(state, view);
    } catch (const EInOutError& e) {
      return e.ErrorCode();
    }
    return 0;
  }
  std::string Output() const { return testing::ReadAll(cwd.path("output.txt")); }
  void ExpectConsistent() const {
    ASSERT_EQ(state.Matrix.size(), static_cast<size_t>(state.Order));
    for (const auto& row : state.Matrix) EXPECT_EQ(row.size(), static_cast<size_t>(state.Order));
  }
};

struct FileCase {
  const char* name;
  std::string content;
  int32_t order;
  std::string label;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CommandsOnFile : public Commands, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CommandsOnFile, OpenThenExecute) {
  const FileCase& c = GetParam();
  Open("m.txt", c.content);
  EXPECT_EQ(state.Order, c.order);
  EXPECT_EQ(view.memo, NormaliseLineBreaks(c.content));
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Input);
  EXPECT_EQ(state.OutputFile.Mode(), FileMode::Output);
  EXPECT_EQ(Output(), "");
  ExpectConsistent();

  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, c.label);
  EXPECT_EQ(DecimalText(state.LastResult), c.label);
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Closed);
  EXPECT_EQ(state.OutputFile.Mode(), FileMode::Closed);
  EXPECT_EQ(Output(), c.label + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, CommandsOnFile,
                         ::testing::Values(FileCase{"twoByTwo", "1 2\n3 4\n", 2, "-2"},
                                           FileCase{"noFinalBreak", "1 2\n3 4", 2, "-2"},
                                           FileCase{"missingElementIsZero", "1 2\n3\n", 2, "-6"},
                                           FileCase{"emptyFile", "", 0, "0"},
                                           FileCase{"firstNineOfTwelve", "1 2 3 4\n5 6 7 8\n9 0 1 2\n", 3,
                                                    "0"},
                                           FileCase{"overview", "2 0 1\n1 3 2\n1 1 2\n", 3, "6"},
                                           FileCase{"wrapsToMin", "32768 0\r\n0 65536\r\n", 2, "-2147483648"},
                                           FileCase{"largestValue", "2147483647", 1, "2147483647"},
                                           FileCase{"hexAndCtrlZ", "$10 0\n0 x2\x1A 99 99", 2, "32"},
                                           FileCase{"extraBlankLineRaisesOrder", "1 2\n3 4\n\n", 3, "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, ExecuteBeforeAnyOpenShowsZeroThenFailsWith103) {
  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpen);
  EXPECT_EQ(view.label, "0");
  EXPECT_FALSE(std::filesystem::exists(cwd.path("output.txt")));
}

TEST_F(Commands, SecondExecuteFailsWith104AndKeepsTheLabel) {
  Open("m.txt", "1 2\n3 4\n");
  ExecuteCommand(state, view);
  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpenForInput);
  EXPECT_EQ(view.label, "-2");
  EXPECT_EQ(Output(), "-2\n");
}

TEST_F(Commands, SecondExecuteWithOrderZeroFailsWith103) {
  Open("empty.txt", "");
  ExecuteCommand(state, view);
  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpen);
  EXPECT_EQ(view.label, "0");
}

TEST_F(Commands, BadTokenKeepsLabelAndOutputEmptyAndReadingGoesOn) {
  Open("m.txt", "1 2 1x 4\n5 6 7 8");
  view.label = "earlier";
  EXPECT_EQ(FailureOf(ExecuteCommand), "Invalid numeric input");
  EXPECT_EQ(view.label, "earlier");
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Input);
  EXPECT_EQ(state.OutputFile.Mode(), FileMode::Output);
  // The next Execute goes on after the bad token and fills from row 0 again.
  ExecuteCommand(state, view);
  EXPECT_EQ(state.Matrix, (Tmatr{{4, 5}, {6, 7}}));
  EXPECT_EQ(view.label, "-2");
  EXPECT_EQ(Output(), "-2\n");
}

// Values an earlier Execute left in Matrix never survive: the elements past
// the end of the input are 0.
TEST_F(Commands, ElementsPastTheEndAreZeroAfterAnEarlierFill) {
  Open("m.txt", "1 2 3 4\n5 6 7 1x 9\n\n");
  EXPECT_EQ(FailureOf(ExecuteCommand), "Invalid numeric input");
  EXPECT_EQ(state.Matrix, (Tmatr{{1, 2, 3}, {4, 5, 6}, {7, 0, 0}}));
  ExecuteCommand(state, view);
  EXPECT_EQ(state.Matrix, (Tmatr{{9, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(view.label, "0");
}

// The same past the size where the matrix comes straight from the system
// and the rows past the end are given back rather than written.
TEST_F(Commands, ElementsPastTheEndAreZeroInALargeMatrixToo) {
  constexpr size_t kOrder = 1100;  // about 5 MB
  std::string full;
  for (size_t i = 0; i < kOrder; ++i) {
    for (size_t j = 0; j < kOrder; ++j) full += (i + j) % 7 == 0 ? "3 " : "1 ";
    full += '\n';
  }
  Open("full.txt", full);
  ExecuteCommand(state, view);
  Open("few.txt", "7 8 9\n" + std::string(kOrder - 1, '\n'));
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, "0");
  ASSERT_EQ(state.Matrix.size(), kOrder);
  size_t nonZero = 0;
  for (const auto& row : state.Matrix)
    for (int32_t v : row) nonZero += v != 0;
  EXPECT_EQ(nonZero, 3u);
  EXPECT_EQ(state.Matrix[0][2], 9);
}

TEST_F(Commands, OpenLeavesTheLabelAlone) {
  Open("a.txt", "1 2\n3 4\n");
  ExecuteCommand(state, view);
  Open("b.txt", "5\n");
  EXPECT_EQ(view.label, "-2");
  EXPECT_EQ(state.Order, 1);
}

TEST_F(Commands, MissingFileChangesNothingButTheInputName) {
  Open("a.txt", "1 2\n3 4\n");
  view.answer = cwd.path("missing.txt");
  EXPECT_EQ(FailureOf(OpenCommand), "File not found");
  EXPECT_EQ(state.Order, 2);
  EXPECT_EQ(view.memo, "1 2\r\n3 4\r\n");
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Closed);
  EXPECT_EQ(state.InputFile.Name(), cwd.path("missing.txt"));
  ExpectConsistent();
}

TEST_F(Commands, CancelledDialogChangesNothing) {
  Open("a.txt", "1 2\n3 4\n");
  view.answer.reset();
  view.memo = "edited by the user";
  OpenCommand(state, view);
  EXPECT_EQ(view.memo, "edited by the user");
  EXPECT_EQ(state.Order, 2);
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Input);
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, "-2");
}

TEST_F(Commands, CancelBeforeAnyChoiceIsNoError) {
  OpenCommand(state, view);
  EXPECT_EQ(state.Order, 0);
  EXPECT_EQ(state.InputFile.Mode(), FileMode::NeverAssigned);
  EXPECT_EQ(view.memo, NormaliseLineBreaks(kMemoStartText));
}

// Files that an earlier Open left open are closed, so opening again always
// works and Execute reads the new file from its start.
TEST_F(Commands, ReopeningWithoutExecuteStartsAfresh) {
  Open("a.txt", "1 2\n3 4\n");
  Open("b.txt", "1 0 0\n0 2 0\n0 0 3\n");
  Open("b.txt", "1 0 0\n0 2 0\n0 0 3\n");
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, "6");
  EXPECT_EQ(Output(), "6\n");
}

TEST_F(Commands, ResizeKeepsTheOverlappingBlock) {
  Open("a.txt", "1 2\n3 4\n");
  ExecuteCommand(state, view);
  view.answer = cwd.write("b.txt", "\n\n\n");
  OpenCommand(state, view);
  EXPECT_EQ(state.Matrix, (Tmatr{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}));
  view.answer = cwd.write("c.txt", "9\n");
  OpenCommand(state, view);
  EXPECT_EQ(state.Matrix, (Tmatr{{1}}));
}

// "output.txt" cannot be created: Order and Matrix still agree, so a later
// Execute reads exactly Order x Order values.
TEST_F(Commands, FailedOutputCreateKeepsOrderAndMatrixTogether) {
  Open("a.txt", "1 2\n3 4\n5 6\n");
  ExecuteCommand(state, view);
  std::filesystem::remove(cwd.path("output.txt"));
  std::filesystem::create_directory(cwd.path("output.txt"));
  view.answer = cwd.write("b.txt", "1 2\n3 4\n");
  EXPECT_EQ(FailureOf(OpenCommand), "File access denied");
  EXPECT_EQ(state.Order, 2);
  ExpectConsistent();
  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpen);
  EXPECT_EQ(view.label, "0");  // b.txt was refused: nothing of it is computed
}

// Open fails after the new file is already open for reading: the file is
// closed again, and Execute fails with code 103 before reading anything, so
// the label never shows a number from a file that was refused. The next
// Open that succeeds starts afresh.
enum class OpenFault { kTextRefused, kOutOfMemory, kOutputRefused };

std::string OpenFaultName(OpenFault fault) {
  switch (fault) {
    case OpenFault::kTextRefused:
      return "TextRefused";
    case OpenFault::kOutOfMemory:
      return "OutOfMemory";
    case OpenFault::kOutputRefused:
      return "OutputRefused";
  }
  return "?";
}

class FailedOpen : public Commands, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(FailedOpen, LeavesTheInputClosedAndExecuteReadsNothing) {
  Open("a.txt", "1 2\n3 4\n");
  ExecuteCommand(state, view);
  ASSERT_EQ(view.label, "-2");
  std::string refused = "-45 7 1\n2 3 4\n5 6 8\n";
  switch (GetParam()) {
    case OpenFault::kTextRefused:
      view.refuseText = true;
      break;
    case OpenFault::kOutOfMemory:
      refused = "-45\n" + std::string(300'000, '\n');  // an order beyond any machine's memory
      break;
    case OpenFault::kOutputRefused:
      std::filesystem::remove(cwd.path("output.txt"));
      std::filesystem::create_directory(cwd.path("output.txt"));
      break;
  }
  view.answer = cwd.write("refused.txt", refused);
  EXPECT_NE(FailureOf(OpenCommand), "(no error)");
  EXPECT_EQ(state.InputFile.Mode(), FileMode::Closed);
  EXPECT_FALSE(state.OutputFile.IsOpen());
  ExpectConsistent();
  const Tmatr before = state.Matrix;

  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpen);
  EXPECT_EQ(view.label, "-2");
  EXPECT_EQ(state.LastResult, -2);
  EXPECT_EQ(state.Matrix, before);
  EXPECT_EQ(InOutCodeOf(ExecuteCommand), kFileNotOpen);  // and again, until an Open succeeds

  view.refuseText = false;
  std::filesystem::remove(cwd.path("output.txt"));
  Open("b.txt", "2 0\n0 5\n");
  ExecuteCommand(state, view);
  EXPECT_EQ(view.label, "10");
}

INSTANTIATE_TEST_SUITE_P(Each, FailedOpen,
                         ::testing::Values(OpenFault::kTextRefused, OpenFault::kOutOfMemory,
                                           OpenFault::kOutputRefused),
                         [](const auto& info) { return OpenFaultName(info.param); });

// output.txt renamed and a new file of that name made between Open and
// Execute: the result would go into the renamed file and the new one would
// stay as it is. Execute refuses before reading and writes nothing.
TEST_F(Commands, OutputReplacedBeforeExecuteIsAnErrorAndNothingIsWritten) {
  Open("m.txt", "1 2\n3 4\n");
  std::filesystem::rename(cwd.path("output.txt"), cwd.path("moved.txt"));
  cwd.write("output.txt", "mine\n");
  view.label = "earlier";
  EXPECT_EQ(FailureOf(ExecuteCommand), "output.txt has been removed or replaced since it was opened");
  EXPECT_EQ(view.label, "earlier");
  EXPECT_EQ(Output(), "mine\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("moved.txt")), "");

  std::filesystem::remove(cwd.path("output.txt"));
  EXPECT_EQ(FailureOf(ExecuteCommand), "output.txt has been removed or replaced since it was opened");
  EXPECT_FALSE(std::filesystem::exists(cwd.path("output.txt")));
  EXPECT_EQ(testing::ReadAll(cwd.path("moved.txt")), "");
}

// Replaced while the determinant is computed: the label shows the result,
// and output.txt is closed without a byte written.
TEST_F(Commands, OutputReplacedDuringExecuteGetsNothing) {
  Open("m.txt", "1 2\n3 4\n");
  view.onResult = [&] {
    std::filesystem::rename(cwd.path("output.txt"), cwd.path("moved.txt"));
    cwd.write("output.txt", "mine\n");
  };
  EXPECT_EQ(FailureOf(ExecuteCommand), "output.txt has been removed or replaced since it was opened");
  EXPECT_EQ(view.label, "-2");
  EXPECT_EQ(Output(), "mine\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("moved.txt")), "");
  EXPECT_FALSE(state.InputFile.IsOpen());
  EXPECT_FALSE(state.OutputFile.IsOpen());
}

TEST_F(Commands, UnloadableOrderIsOutOfMemoryAndChangesNothing) {
  Open("a.txt", "1 2\n3 4\n");
  EXPECT_THROW(ResizeMatrix(state, int64_t{1} << 40), EOutOfMemory);
  EXPECT_THROW(ResizeMatrix(state, 1'000'000), EOutOfMemory);
  EXPECT_EQ(state.Order, 2);
  ExpectConsistent();
}

TEST_F(Commands, FolderAsMatrixFileIsAccessDenied) {
  std::filesystem::create_directory(cwd.path("folder"));
  view.answer = cwd.path("folder");
  EXPECT_EQ(FailureOf(OpenCommand), "File access denied");
  EXPECT_EQ(state.Order, 0);
  EXPECT_EQ(view.memo, NormaliseLineBreaks(kMemoStartText));
}

}  // namespace
}  // namespace detcalc
