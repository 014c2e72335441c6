// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How much memory this process can still be given, from /proc and the
// memory cgroups it belongs to.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace detcalc {

// The whole text of a small system file, or nothing when it cannot be read.
using ReadSystemFile = std::function<std::optional<std::string>(const std::string& path)>;

// Bytes that this process can still be given: the least of MemAvailable in
// /proc/meminfo and, for the memory cgroup named in /proc/self/cgroup and
// each of its ancestors, its limit less its usage (cgroup v2 memory.max and
// memory.current; v1 memory.limit_in_bytes and memory.usage_in_bytes), where
// the usage leaves out the inactive file pages of memory.stat (v2
// inactive_file, v1 total_inactive_file): cache the kernel takes back first.
uint64_t AvailableMemory(const ReadSystemFile& read);
uint64_t AvailableMemory();

}  // namespace detcalc
