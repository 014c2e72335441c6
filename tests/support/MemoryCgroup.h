// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A memory cgroup of its own for a test's child process.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace detcalc::testing {

// A v1 memory cgroup of its own, which the test removes again at the end
// (rmdir, once its processes have ended).
class MemoryCgroup {
 public:
  static constexpr const char* kRoot = "/sys/fs/cgroup/memory";

  // Empty when this machine gives none (no v1 hierarchy, not root).
  static std::optional<std::string> Make(uint64_t limit) {
    if (::geteuid() != 0 || ::access((std::string(kRoot) + "/cgroup.procs").c_str(), W_OK) != 0)
      return std::nullopt;
    std::string folder = std::string(kRoot) + "/detcalc-test-" + std::to_string(::getpid());
    if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
    if (!WriteText(folder + "/memory.limit_in_bytes", std::to_string(limit))) {
      ::rmdir(folder.c_str());
      return std::nullopt;
    }
    return folder;
  }

  static bool WriteText(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
  }

  static uint64_t ReadNumber(const std::string& path) {
    std::ifstream in(path);
    uint64_t value = 0;
    in >> value;
    return value;
  }
};

}  // namespace detcalc::testing
