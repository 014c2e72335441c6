// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memory cap: Open refuses an order whose matrix, with every copy that
// Execute makes of it, does not fit in what the system and the process's
// cgroups still allow.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "engine/Det.h"
#include "matrix/Commands.h"
#include "matrix/MatrixState.h"
#include "matrix/ResultCodes.h"
#include "tests/TestSupport.h"
#include "matrix/HeadlessView.h"

namespace detcalc {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

struct SourcesCase {
  const char* name;
  std::map<std::string, std::string> files;
  uint64_t expected;
};

std::string MemInfo(uint64_t availableKiB) {
  return "MemTotal:       24683588 kB\nMemFree:         1000000 kB\nMemAvailable:   " +
         std::to_string(availableKiB) + " kB\nBuffers:          123456 kB\n";
}

class Sources : public ::testing::TestWithParam<SourcesCase> {};

TEST_P(Sources, LeastOfMemAvailableAndEveryCgroupHeadroom) {
  const auto& files = GetParam().files;
  const ReadSystemFile read = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(AvailableMemory(read), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sources,
    ::testing::Values(
        SourcesCase{"NoCgroup", {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)}}, 8 * kGiB},
        SourcesCase{"V2LimitBelowMemAvailable",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "1073741824\n"},
                     {"/sys/fs/cgroup/box/memory.current", "268435456\n"}},
                    768 * kMiB},
        SourcesCase{"V2LimitAboveMemAvailable",
                    {{"/proc/meminfo", MemInfo(1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "4294967296\n"},
                     {"/sys/fs/cgroup/box/memory.current", "0\n"}},
                    kGiB},
        SourcesCase{"V2UnlimitedLeafUnderLimitedParent",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/user/app.scope\n"},
                     {"/sys/fs/cgroup/user/app.scope/memory.max", "max\n"},
                     {"/sys/fs/cgroup/user/app.scope/memory.current", "5000\n"},
                     {"/sys/fs/cgroup/user/memory.max", "536870912\n"},
                     {"/sys/fs/cgroup/user/memory.current", "134217728\n"}},
                    384 * kMiB},
        SourcesCase{"V2UsageOverLimit",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "1000\n"},
                     {"/sys/fs/cgroup/box/memory.current", "2000\n"}},
                    0},
        SourcesCase{"V2InsideANamespace",  // the container's own cgroup is the root
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/\n"},
                     {"/sys/fs/cgroup/memory.max", "2147483648\n"},
                     {"/sys/fs/cgroup/memory.current", "1073741824\n"}},
                    kGiB},
        SourcesCase{"V2BesideV1",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "4:memory:/\n0::/job\n"},
                     {"/sys/fs/cgroup/unified/job/memory.max", "209715200\n"},
                     {"/sys/fs/cgroup/unified/job/memory.current", "104857600\n"}},
                    100 * kMiB},
        SourcesCase{"V1Limit",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "5:devices:/x\n4:cpu,memory:/grp/job\n1:name=systemd:/\n"},
                     {"/sys/fs/cgroup/memory/grp/job/memory.limit_in_bytes", "2147483648\n"},
                     {"/sys/fs/cgroup/memory/grp/job/memory.usage_in_bytes", "1610612736\n"}},
                    512 * kMiB},
        SourcesCase{"V1NoLimit",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "4:memory:/grp\n"},
                     {"/sys/fs/cgroup/memory/grp/memory.limit_in_bytes", "9223372036854771712\n"},
                     {"/sys/fs/cgroup/memory/grp/memory.usage_in_bytes", "787038208\n"}},
                    8 * kGiB}),
    [](const auto& info) { return std::string(info.param.name); });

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
                         ::testing::Values(CapCase{1000, 6 * kMiB, false},
                                           CapCase{1000, 12 * kMiB, true},
                                           CapCase{1000, 0, false},
                                           CapCase{39'000, 8 * kGiB, false},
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

// The real sources on this machine give some room, and no more than the
// machine has.
TEST(AvailableMemory, RealSourcesAreReadable) {
  const uint64_t available = AvailableMemory();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, uint64_t{1} << 50);
}

}  // namespace
}  // namespace detcalc
