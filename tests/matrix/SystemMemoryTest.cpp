// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the system and the process's memory cgroups still allow.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "matrix/SystemMemory.h"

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

// The real sources on this machine give some room, and no more than the
// machine has.
TEST(AvailableMemory, RealSourcesAreReadable) {
  const uint64_t available = AvailableMemory();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, uint64_t{1} << 50);
}

}  // namespace
}  // namespace detcalc
