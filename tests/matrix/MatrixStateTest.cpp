// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memory cap: Open refuses an order whose matrix, with every copy that
// Execute makes of it, does not fit in the memory available.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "engine/Det.h"
#include "matrix/Commands.h"
#include "matrix/MatrixState.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "tests/TestSupport.h"
#include "tests/support/InChild.h"
#include "matrix/HeadlessView.h"

namespace detcalc {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The cap counts the matrix and Det's working copy: an order whose matrix
// alone fits in half the memory, but not twice over, is refused, and the
// state stays as it was.
struct CapCase {
  int64_t order;
  uint64_t available;
  bool accepted;
};

class Cap : public ::testing::TestWithParam<CapCase> {};

TEST_P(Cap, OpenTakesAnOrderOnlyWhenExecuteFits) {
  const CapCase& c = GetParam();
  MatrixState state;
  ResizeMatrix(state, 2);
  state.Matrix[1][1] = 7;
  if (c.accepted) {
    ResizeMatrix(state, c.order, c.available);
    EXPECT_EQ(state.Order, c.order);
    EXPECT_EQ(state.Matrix[1][1], 7);
    return;
  }
  EXPECT_THROW(ResizeMatrix(state, c.order, c.available), EOutOfMemory);
  EXPECT_EQ(state.Order, 2);
  ASSERT_EQ(state.Matrix.size(), 2u);
  EXPECT_EQ(state.Matrix[1][1], 7);
}

// 1000 x 1000 values are 4 MB; with the working copy about 8.1 MB.
INSTANTIATE_TEST_SUITE_P(Table, Cap,
                         ::testing::Values(CapCase{1000, 6 * kMiB, false}, CapCase{1000, 12 * kMiB, true},
                                           CapCase{1000, 0, false}, CapCase{39'000, 8 * kGiB, false},
                                           CapCase{int64_t{1} << 40, UINT64_MAX, false}));

// Without KeepValues, Det works in Matrix itself: the same label, Order and
// Matrix still agree, less memory is asked for, and a second Open and Execute
// (of another order, and of the same one) read every value afresh.
TEST(KeepValues, WithoutThemExecuteGivesTheSameResults) {
  testing::TempCwd cwd;
  std::mt19937 rng(4);
  std::string big;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 40; ++j) big += std::to_string(static_cast<int32_t>(rng() % 2001) - 1000) + ' ';
    big += '\n';
  }
  const std::string files[] = {cwd.write("big.txt", big), cwd.write("small.txt", "1 2\n3 4\n"),
                               cwd.write("few.txt", big.substr(0, big.size() / 3) + std::string(27, '\n')),
                               cwd.write("big2.txt", big)};
  std::string kept[4], inPlace[4];
  for (const bool keep : {true, false}) {
    MatrixState state;
    state.KeepValues = keep;
    HeadlessView view;
    for (int k = 0; k < 4; ++k) {
      view.answer = files[k];
      OpenCommand(state, view);
      ExecuteCommand(state, view);
      ASSERT_EQ(state.Matrix.size(), static_cast<size_t>(state.Order));
      ASSERT_EQ(state.Matrix.Cols(), static_cast<size_t>(state.Order));
      (keep ? kept : inPlace)[k] = view.label;
    }
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(inPlace[k], kept[k]) << files[k];
  EXPECT_EQ(kept[1], "-2");
  EXPECT_LT(ExecuteMemoryBytes(2000, false), ExecuteMemoryBytes(2000, true) * 6 / 10);
}

// A field of /proc/self/status in bytes ("VmRSS:", "VmHWM:"), 0 if missing.
uint64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
  return 0;
}

// Starts the peak resident memory of this process afresh, at what it holds
// now; returns that, or 0 where the peak cannot be reset.
uint64_t ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear ? StatusBytes("VmRSS:") : 0;
}

// A file of 20,000 empty lines is a matrix of order 20,000 that holds
// nothing but zeros: 1.6 GB if every page were touched. Open and Execute in a
// child process, whose peak memory is its own, must touch almost none of it:
// the peak grows by far less than the matrix.
TEST(EmptyLines, CostNoMoreThanTheirZerosEvenAtOrder20000) {
  testing::TempCwd cwd;
  const std::string file = cwd.write("blank.txt", std::string(20'000, '\n'));
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping the values" : "in place");
    const testing::ChildAnswer child = testing::RunInChild([&](uint64_t(&values)[2]) {
      const uint64_t before = ResetPeak();
      if (before == 0) return 2;
      MatrixState state;
      state.KeepValues = keep;
      HeadlessView view;
      view.answer = file;
      try {
        OpenCommand(state, view);
      } catch (const EOutOfMemory&) {
        return 3;
      }
      ExecuteCommand(state, view);
      values[0] = StatusBytes("VmHWM:") - std::min(before, StatusBytes("VmHWM:"));
      values[1] = state.Order == 20'000 && view.label == "0";
      return 0;
    });
    if (child.exitCode == 2) GTEST_SKIP() << "no way to measure the peak here";
    if (child.exitCode == 3) GTEST_SKIP() << "not 1.6 GB of memory to spare here";
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.values[1], 1u) << "the result is 0 at order 20,000";
    EXPECT_LT(child.values[0], 128 * kMiB);
  }
}

}  // namespace
}  // namespace detcalc
