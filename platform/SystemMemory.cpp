// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "platform/SystemMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace detcalc {

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;

// A decimal number at the start of `text` (after blanks); nothing when there
// is none or it overflows.
std::optional<uint64_t> LeadingNumber(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos || text[i] < '0' || text[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The number after `key` (which ends in its separator, as "MemAvailable:"
// or "inactive_file ") on the line that starts with it.
std::optional<uint64_t> FieldValue(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.substr(0, key.size()) == key) return LeadingNumber(line.substr(key.size()));
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<uint64_t> MemAvailable(const ReadSystemFile& read) {
  const std::optional<std::string> meminfo = read("/proc/meminfo");
  if (!meminfo) return std::nullopt;
  const std::optional<uint64_t> kib = FieldValue(*meminfo, "MemAvailable:");
  if (kib && *kib <= UINT64_MAX / 1024) return *kib * 1024;
  return std::nullopt;
}

// The files of one cgroup version that tell its memory limit and use.
struct CgroupFiles {
  const char* limit;
  const char* usage;
  // The fields of memory.stat that count file pages not used lately and
  // those used lately (with those of every cgroup below, on v1).
  const char* inactiveFileKey;
  const char* activeFileKey;
};

constexpr CgroupFiles kCgroupV2{"memory.max", "memory.current", "inactive_file ", "active_file "};
constexpr CgroupFiles kCgroupV1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file ",
                                "total_active_file "};

// Limit less usage of one cgroup folder; unlimited when it sets no limit.
// The usage counts the page cache of files its processes read or wrote,
// which the kernel reclaims when the cgroup nears its limit: the part not
// used lately first, then the part used lately, which it moves to the first
// as it goes, and pages still being written back once they are written. So
// the inactive file pages count as free, as container tools count them,
// and so does half of the active ones, as the kernel's own estimate of
// available memory keeps back at most half of the cache. A cgroup that has
// written a large file would otherwise seem full.
uint64_t CgroupHeadroom(const ReadSystemFile& read, const std::string& folder, const CgroupFiles& files) {
  const std::optional<std::string> limitText = read(folder + "/" + files.limit);
  if (!limitText) return kUnlimited;
  const std::optional<uint64_t> limit = LeadingNumber(*limitText);  // "max": none
  if (!limit) return kUnlimited;
  const std::optional<std::string> usageText = read(folder + "/" + files.usage);
  std::optional<uint64_t> usage = usageText ? LeadingNumber(*usageText) : std::nullopt;
  if (!usage) return *limit;
  if (const std::optional<std::string> stat = read(folder + "/memory.stat")) {
    const uint64_t inactive = FieldValue(*stat, files.inactiveFileKey).value_or(0);
    const uint64_t active = FieldValue(*stat, files.activeFileKey).value_or(0);
    *usage -= std::min(*usage, inactive + active / 2);
  }
  return *usage < *limit ? *limit - *usage : 0;
}

// The least headroom of the cgroup at `path` under `mount` and its ancestors:
// a limit anywhere above applies to everything below it.
uint64_t CgroupChainHeadroom(const ReadSystemFile& read, const std::string& mount, std::string path,
                             const CgroupFiles& files) {
  uint64_t least = kUnlimited;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string folder = path == "/" ? mount : mount + path;
    least = std::min(least, CgroupHeadroom(read, folder, files));
    if (path.empty() || path == "/") return least;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

uint64_t CgroupsHeadroom(const ReadSystemFile& read) {
  const std::optional<std::string> cgroups = read("/proc/self/cgroup");
  if (!cgroups) return kUnlimited;
  uint64_t least = kUnlimited;
  // Lines "hierarchy:controllers:path"; v2 is "0::path".
  for (size_t start = 0; start < cgroups->size();) {
    size_t end = cgroups->find('\n', start);
    if (end == std::string::npos) end = cgroups->size();
    const std::string line = cgroups->substr(start, end - start);
    start = end + 1;
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string path = line.substr(c2 + 1);
    if (path.empty() || path[0] != '/') continue;
    if (line.compare(0, c1, "0") == 0 && controllers.empty()) {
      // The unified hierarchy: mounted on its own, or beside v1 ones.
      for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        least = std::min(least, CgroupChainHeadroom(read, mount, path, kCgroupV2));
      continue;
    }
    bool memory = false;
    for (size_t p = 0; p <= controllers.size();) {
      size_t comma = controllers.find(',', p);
      if (comma == std::string::npos) comma = controllers.size();
      memory = memory || controllers.compare(p, comma - p, "memory") == 0;
      p = comma + 1;
    }
    if (memory) least = std::min(least, CgroupChainHeadroom(read, "/sys/fs/cgroup/memory", path, kCgroupV1));
  }
  return least;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  // Small, as a caller's thread may have little stack.
  char chunk[512];
  // These files are small; a bound keeps a strange one from costing much.
  while (text.size() < (1u << 20)) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

uint64_t AvailableMemory(const ReadSystemFile& read) {
  uint64_t available = kUnlimited;
  if (const std::optional<uint64_t> bytes = MemAvailable(read)) {
    available = *bytes;
  } else {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) available = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }
  return std::min(available, CgroupsHeadroom(read));
}

uint64_t AvailableMemory() { return AvailableMemory(&ReadWholeFile); }

}  // namespace detcalc
