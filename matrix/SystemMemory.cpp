// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/SystemMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace detcalc {

namespace {

// Estimates how many bytes of memory the process can still take: the smaller of what the whole
// system has available and what the process's control groups leave it. The system's figure comes
// from /proc/meminfo, or from sysconf when that yields none; the groups are found through
// /proc/self/cgroup. File contents come through the reader passed in, so the parsing does not
// depend on where the text is from. UINT64_MAX stands for "no limit found", which lets the steps
// combine their results with std::min.
constexpr uint64_t kUnlimited = UINT64_MAX;

// A decimal number at the start of `text` (after blanks); nothing when there
// is none or it overflows.
std::optional<uint64_t> LeadingNumber(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos || text[i] < '0' || text[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before the multiplication, which would wrap silently. With 1844674407370955161 read
    // so far, a next digit 5 still fits and gives UINT64_MAX, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<uint64_t> MemAvailable(const ReadSystemFile& read) {
  const std::optional<std::string> meminfo = read("/proc/meminfo");
  if (!meminfo) return std::nullopt;
  constexpr std::string_view kKey = "MemAvailable:";
  for (size_t start = 0; start < meminfo->size();) {
    size_t end = meminfo->find('\n', start);
    if (end == std::string::npos) end = meminfo->size();
    const std::string_view line = std::string_view(*meminfo).substr(start, end - start);
    if (line.substr(0, kKey.size()) == kKey) {
      const std::optional<uint64_t> kib = LeadingNumber(line.substr(kKey.size()));
      // The figure is in units of 1024 bytes: 2048 becomes 2097152. The bound keeps the product
      // from wrapping to a small number.
      if (kib && *kib <= UINT64_MAX / 1024) return *kib * 1024;
      return std::nullopt;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Limit less usage of one cgroup folder; unlimited when it sets no limit.
uint64_t CgroupHeadroom(const ReadSystemFile& read, const std::string& folder, const char* limitFile,
                        const char* usageFile) {
  const std::optional<std::string> limitText = read(folder + "/" + limitFile);
  if (!limitText) return kUnlimited;
  const std::optional<uint64_t> limit = LeadingNumber(*limitText);  // "max": none
  if (!limit) return kUnlimited;
  const std::optional<std::string> usageText = read(folder + "/" + usageFile);
  const std::optional<uint64_t> usage = usageText ? LeadingNumber(*usageText) : std::nullopt;
  // With the usage unknown, the limit itself is still an upper bound.
  if (!usage) return *limit;
  // Usage can stand above the limit, and the unsigned difference would then wrap to a huge
  // headroom.
  return *usage < *limit ? *limit - *usage : 0;
}

// The least headroom of the cgroup at `path` under `mount` and its ancestors:
// a limit anywhere above applies to everything below it.
uint64_t CgroupChainHeadroom(const ReadSystemFile& read, const std::string& mount,
                             std::string path, const char* limitFile, const char* usageFile) {
  uint64_t least = kUnlimited;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // For "/a/b" the rounds read mount/a/b, mount/a and then the mount itself, where the loop
    // ends.
    const std::string folder = path == "/" ? mount : mount + path;
    least = std::min(least, CgroupHeadroom(read, folder, limitFile, usageFile));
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
    // Only the first two colons separate fields, so a path may contain colons itself.
    const size_t c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string::npos) continue;
    const std::string controllers = line.substr(c1 + 1, c2 - c1 - 1);
    const std::string path = line.substr(c2 + 1);
    if (path.empty() || path[0] != '/') continue;
    // Both mounts are tried; one without a readable limit file yields kUnlimited and leaves the
    // minimum as it was.
    if (line.compare(0, c1, "0") == 0 && controllers.empty()) {
      // The unified hierarchy: mounted on its own, or beside v1 ones.
      for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        least = std::min(least, CgroupChainHeadroom(read, mount, path, "memory.max",
                                                    "memory.current"));
      continue;
    }
    bool memory = false;
    // Compares whole names between commas: "cpu,memory" is tested as "cpu", then "memory", and a
    // longer name that merely contains "memory" does not match.
    for (size_t p = 0; p <= controllers.size();) {
      size_t comma = controllers.find(',', p);
      if (comma == std::string::npos) comma = controllers.size();
      memory = memory || controllers.compare(p, comma - p, "memory") == 0;
      p = comma + 1;
    }
    if (memory)
      least = std::min(least, CgroupChainHeadroom(read, "/sys/fs/cgroup/memory", path,
                                                  "memory.limit_in_bytes",
                                                  "memory.usage_in_bytes"));
  }
  return least;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO; O_CLOEXEC keeps the descriptor
  // from programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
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
    // Reached only without a usable MemAvailable. If sysconf fails too, its -1 is rejected before
    // the cast to unsigned and the system's side stays kUnlimited.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
      available = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  }
  // With 8 GiB available and 512 MiB of group headroom the answer is 512 MiB; if neither side is
  // known it is UINT64_MAX.
  return std::min(available, CgroupsHeadroom(read));
}

uint64_t AvailableMemory() { return AvailableMemory(&ReadWholeFile); }

}  // namespace detcalc
