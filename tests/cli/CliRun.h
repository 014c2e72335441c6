// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the companion in-process, as a shell would run it, and keeps what it
// printed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace detcalc::testing {

struct CliRun {
  int exit;
  std::string out;
  std::string err;
};

inline CliRun RunWith(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "detcalc-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit = RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err);
  return {exit, out.str(), err.str()};
}

// TMPDIR pointed at a folder of its own (made here) while this lives, then
// put back as it was, so a test sees exactly what a run leaves there.
class PrivateTmpdir {
 public:
  explicit PrivateTmpdir(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directory(folder_);
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~PrivateTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  PrivateTmpdir(const PrivateTmpdir&) = delete;
  PrivateTmpdir& operator=(const PrivateTmpdir&) = delete;
  const std::string& path() const { return folder_; }

 private:
  std::string folder_;
  std::optional<std::string> old_;
};

}  // namespace detcalc::testing
