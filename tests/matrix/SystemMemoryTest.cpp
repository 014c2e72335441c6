// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the system and the process's memory cgroups still allow.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/SystemMemory.h"
#include "tests/TestSupport.h"
#include "tests/support/InChild.h"

namespace detcalc {
namespace {

// Tests AvailableMemory first on made-up system files and then on the running machine. The
// expected figure is the smallest of MemAvailable and the headroom of the process's cgroup and
// those above it, where headroom is the limit less the usage, with reclaimable file pages taken
// out of the usage. The table feeds the function through a reader backed by a map, so the results
// are exact to the byte. The last test fills a real v1 cgroup with page cache from a child process
// and can only check bounds, because the kernel decides how much of the cache stays inactive.
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// One imagined machine: the system files it shows and the memory that must result from them.
struct SourcesCase {
  const char* name;
  // Full path to content. A path left out reads as a file that does not exist, which is how a case
  // leaves out a cgroup version or a memory.stat.
  std::map<std::string, std::string> files;
  // In bytes, whereas /proc/meminfo counts in units of 1024 bytes.
  uint64_t expected;
};

// Keeps a failure message to the case name instead of the whole map of files.
void PrintTo(const SourcesCase& c, std::ostream* os) { *os << c.name; }

// Puts other fields before and after MemAvailable, so the right line has to be found by its name.
// An argument of 8 * 1024 * 1024 stands for 8 GiB.
std::string MemInfo(uint64_t availableKiB) {
  return "MemTotal:       24683588 kB\nMemFree:         1000000 kB\nMemAvailable:   " +
         std::to_string(availableKiB) + " kB\nBuffers:          123456 kB\n";
}

class Sources : public ::testing::TestWithParam<SourcesCase> {};

TEST_P(Sources, LeastOfMemAvailableAndEveryCgroupHeadroom) {
  const auto& files = GetParam().files;
  // Capturing by reference is fine here, as the parameter outlives the reader, which is used only
  // within this test.
  const ReadSystemFile read = [&](const std::string& path) -> std::optional<std::string> {
    const auto it = files.find(path);
    // Tells "no such file" apart from an empty one.
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(AvailableMemory(read), GetParam().expected);
}

// Worked figures: V2UnlimitedLeafUnderLimitedParent skips the leaf's "max" and takes 512 - 128 =
// 384 MiB from the parent. V2UsageOverLimit stops at 0, where an unsigned 1000 - 2000 would wrap
// to a huge number. V2FileCacheCountsAsFree has 250 MiB in use, less 200 inactive and half of 40
// active, so 30 count and 226 remain. V2InactiveFileAboveUsage likewise holds the usage at 0,
// which leaves the full 256. V2StatWithoutTheField must not take inactive_file_x for
// inactive_file, so 256 - 250 = 6 MiB remain.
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
                    8 * kGiB},
        // File pages are reclaimed before the limit is hit: the usage
        // leaves out the inactive ones and half the active ones.
        SourcesCase{"V2FileCacheCountsAsFree",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "268435456\n"},
                     {"/sys/fs/cgroup/box/memory.current", "262144000\n"},
                     {"/sys/fs/cgroup/box/memory.stat",
                      "anon 10485760\nfile 251658240\nactive_file 41943040\n"
                      "inactive_file 209715200\nslab 1024\n"}},
                    256 * kMiB - 30 * kMiB},
        // As measured in a 110 MB cgroup right after writing a 100 MB file,
        // the active pages all under writeback: the order-1000 exact value
        // (80.8 MB) fits.
        SourcesCase{
            "V1CacheUnderWritebackCountsHalf",
            {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
             {"/proc/self/cgroup", "4:memory:/grp\n"},
             {"/sys/fs/cgroup/memory/grp/memory.limit_in_bytes", "115343360\n"},
             {"/sys/fs/cgroup/memory/grp/memory.usage_in_bytes", "108789760\n"},
             {"/sys/fs/cgroup/memory/grp/memory.stat",
              "total_inactive_file 73596928\ntotal_active_file 21000192\ntotal_writeback 21000192\n"}},
            115343360 - (108789760 - 73596928 - 10500096)},
        SourcesCase{"V2InactiveFileOfAParentToo",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/user/app.scope\n"},
                     {"/sys/fs/cgroup/user/app.scope/memory.max", "max\n"},
                     {"/sys/fs/cgroup/user/memory.max", "536870912\n"},
                     {"/sys/fs/cgroup/user/memory.current", "536870912\n"},
                     {"/sys/fs/cgroup/user/memory.stat", "inactive_file 134217728\n"}},
                    128 * kMiB},
        SourcesCase{"V2InactiveFileAboveUsage",  // read at different moments
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "268435456\n"},
                     {"/sys/fs/cgroup/box/memory.current", "1048576\n"},
                     {"/sys/fs/cgroup/box/memory.stat", "inactive_file 2097152\n"}},
                    256 * kMiB},
        SourcesCase{"V2StatWithoutTheField",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "0::/box\n"},
                     {"/sys/fs/cgroup/box/memory.max", "268435456\n"},
                     {"/sys/fs/cgroup/box/memory.current", "262144000\n"},
                     {"/sys/fs/cgroup/box/memory.stat", "inactive_file_x 209715200\nfile 1\n"}},
                    6 * kMiB},
        // v1 gives the cgroup's own inactive_file and, with every cgroup
        // below it, total_inactive_file; its usage counts the cgroups below.
        SourcesCase{"V1TotalInactiveFileCountsAsFree",
                    {{"/proc/meminfo", MemInfo(8 * 1024 * 1024)},
                     {"/proc/self/cgroup", "4:memory:/grp/job\n"},
                     {"/sys/fs/cgroup/memory/grp/job/memory.limit_in_bytes", "268435456\n"},
                     {"/sys/fs/cgroup/memory/grp/job/memory.usage_in_bytes", "266338304\n"},
                     {"/sys/fs/cgroup/memory/grp/job/memory.stat",
                      "cache 255852544\nrss 10485760\ninactive_file 1048576\nactive_file 0\n"
                      "hierarchical_memory_limit 268435456\ntotal_cache 255852544\n"
                      "total_inactive_file 255852544\ntotal_active_file 3317760\n"}},
                    256 * kMiB - 10 * kMiB + 3317760 / 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The real sources on this machine give some room, and no more than the
// machine has.
TEST(AvailableMemory, RealSourcesAreReadable) {
  const uint64_t available = AvailableMemory();
  EXPECT_GT(available, 0u);
  // 2^50 bytes is a loose upper bound, but a wrapped subtraction or a "no limit" value passed
  // through as memory would exceed it.
  EXPECT_LE(available, uint64_t{1} << 50);
}

// A v1 memory cgroup of its own, removed again at the end: a child process
// that joins it and writes a file larger than its limit fills the cgroup's
// usage with page cache, which must still count as memory to be had.
class MemoryCgroup {
 public:
  // The usual mount point of the v1 memory controller; on a machine with only v2 the check in Make
  // fails and the test is skipped.
  static constexpr const char* kRoot = "/sys/fs/cgroup/memory";

  // Empty when this machine gives none (no v1 hierarchy, not root).
  static std::optional<std::string> Make(uint64_t limit) {
    // Being root is not enough: the hierarchy may be absent or mounted read-only, which the access
    // check finds out.
    if (::geteuid() != 0 || ::access((std::string(kRoot) + "/cgroup.procs").c_str(), W_OK) != 0)
      return std::nullopt;
    // The process id keeps test runs at the same time from sharing one cgroup.
    std::string folder = std::string(kRoot) + "/detcalc-test-" + std::to_string(::getpid());
    // In this file system making a folder creates the cgroup, and the kernel fills it with its
    // control files.
    if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
    // The limit is set while the cgroup is still empty, so it holds from the first page charged.
    // If it cannot be set, the folder is removed again and nothing is left behind.
    if (!WriteText(folder + "/memory.limit_in_bytes", std::to_string(limit))) {
      ::rmdir(folder.c_str());
      return std::nullopt;
    }
    // From here on the caller has to remove the folder, once no process is left in it.
    return folder;
  }

  // Opens without O_CREAT, since control files exist already, and hands over the text in a single
  // write, which the kernel takes as one value.
  static bool WriteText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write.
    return ::close(fd) == 0 && written;
  }

  // Gives 0 when the file cannot be opened or does not begin with a number.
  static uint64_t ReadNumber(const std::string& path) {
    std::ifstream in(path);
    uint64_t value = 0;
    in >> value;
    return value;
  }
};

TEST(AvailableMemory, PageCacheOfAWrittenFileCountsAsFreeInACgroup) {
  constexpr uint64_t kLimit = 64 * kMiB;
  testing::TempCwd cwd;
  struct statfs fs {};
  // Pages of a tmpfs file cannot simply be dropped like the cache of a file on disk, so the
  // expectation below would not apply to them.
  if (::statfs(cwd.dir().c_str(), &fs) != 0 || fs.f_type == TMPFS_MAGIC)
    GTEST_SKIP() << "a file in memory is no page cache";
  const std::optional<std::string> group = MemoryCgroup::Make(kLimit);
  if (!group) GTEST_SKIP() << "needs root and a writable v1 memory cgroup";

  // Only the child joins the cgroup. The test process stays outside the limit, and the cgroup is
  // empty again when the child ends.
  const testing::ChildAnswer child = testing::RunInChild([&](uint64_t(&values)[2]) {
    // Must come before the writing, because page cache is charged to the cgroup of the process
    // that brings it in. The exit codes 2 and 3 tell a failed join from a failed write.
    if (!MemoryCgroup::WriteText(*group + "/cgroup.procs", std::to_string(::getpid()))) return 2;
    const int fd = ::open(cwd.path("big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> block(kMiB, 'x');
    // Writes 96 MiB under a limit of 64, in steps of 1 MiB, so the kernel has to reclaim cache
    // along the way. A failed open skips the loop and is reported after it.
    for (uint64_t written = 0; fd >= 0 && written < kLimit * 3 / 2; written += kMiB)
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 3;
    if (fd < 0 || ::close(fd) != 0) return 3;
    // Measured inside the child, since AvailableMemory looks at the cgroup of the calling process.
    values[0] = AvailableMemory();
    values[1] = MemoryCgroup::ReadNumber(*group + "/memory.usage_in_bytes");
    return 0;
  });
  // Cleaning up comes before the checks, because a failed ASSERT or a skip leaves the function at
  // once. The cgroup can be removed only now that the child has ended.
  std::filesystem::remove(cwd.path("big.bin"));
  ::rmdir(group->c_str());

  ASSERT_EQ(child.exitCode, 0);
  const uint64_t available = child.values[0];
  const uint64_t usage = child.values[1];
  // Below 48 MiB of usage the cgroup is not nearly full, and the test would prove nothing about
  // cache.
  if (usage < kLimit * 3 / 4) GTEST_SKIP() << "the cache was not charged to the cgroup";
  // Nearly full by its usage, yet the cache on top of that can be had (how
  // much of it the kernel keeps inactive varies; an eighth of the limit is
  // far less than it keeps).
  EXPECT_GE(available, kLimit - usage + kLimit / 8);
  // However much cache is discounted, the headroom cannot exceed the limit itself.
  EXPECT_LE(available, kLimit);
}

}  // namespace
}  // namespace detcalc
