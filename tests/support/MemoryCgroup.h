// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A memory cgroup of the test's own, with a limit, made below the one this
// process belongs to (cgroup v2, or the v1 memory hierarchy) and removed at
// the end. Where the system does not let the test make one, Ready() is false
// and Why() says why, for a clean skip.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace detcalc::testing {

class MemoryCgroup {
 public:
  explicit MemoryCgroup(uint64_t limitBytes) {
    std::ifstream self("/proc/self/cgroup");
    std::string line;
    std::string v1;
    std::string v2;
    while (std::getline(self, line)) {
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      const std::string path = line.substr(second + 1);
      if (line.compare(0, first, "0") == 0 && controllers == ",,") v2 = path;
      if (controllers.find(",memory,") != std::string::npos) v1 = path;
    }
    const std::string name = "detcalc-test-" + std::to_string(::getpid());
    if (!v1.empty() && std::filesystem::exists("/sys/fs/cgroup/memory/memory.limit_in_bytes")) {
      folder_ = "/sys/fs/cgroup/memory" + v1 + "/" + name;
      limitFile_ = "memory.limit_in_bytes";
    } else if (!v2.empty() && std::filesystem::exists("/sys/fs/cgroup/cgroup.controllers")) {
      folder_ = "/sys/fs/cgroup" + v2 + "/" + name;
      limitFile_ = "memory.max";
    } else {
      why_ = "no memory cgroup here";
      return;
    }
    std::error_code ec;
    if (!std::filesystem::create_directory(folder_, ec) || ec) {
      why_ = "cannot create " + folder_ + ": " + ec.message();
      folder_.clear();
      return;
    }
    if (!std::filesystem::exists(folder_ + "/" + limitFile_) ||
        !Write(limitFile_, std::to_string(limitBytes))) {
      why_ = "cannot set " + folder_ + "/" + limitFile_;
      return;
    }
    // No swap to move the pages to, where the system has any.
    if (limitFile_ == "memory.max") {
      Write("memory.swap.max", "0");
    } else {
      Write("memory.memsw.limit_in_bytes", std::to_string(limitBytes));
    }
    ready_ = true;
  }
  ~MemoryCgroup() {
    if (folder_.empty()) return;
    // Members that have just exited may take a moment to leave.
    for (int i = 0; i < 100 && ::rmdir(folder_.c_str()) != 0 && errno == EBUSY; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }
  // The file a process writes its id into to join.
  std::string Procs() const { return folder_ + "/cgroup.procs"; }

 private:
  bool Write(const std::string& file, const std::string& value) const {
    std::ofstream out(folder_ + "/" + file);
    out << value << std::flush;
    return static_cast<bool>(out);
  }

  std::string folder_;
  std::string limitFile_;
  std::string why_;
  bool ready_ = false;
};

}  // namespace detcalc::testing
