// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the companion in-process, as a shell would run it, and keeps what it
// printed; what the tests of every part of the companion share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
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

// The same with standard input read from `input`, and standard error a
// terminal of `columns` columns when `terminal`.
inline CliRun RunOn(std::streambuf& input, std::vector<std::string> args, bool terminal = false,
                    int columns = 0) {
  args.insert(args.begin(), "detcalc-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::istream in(&input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit = RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err, terminal,
                          [columns] { return columns; });
  return {exit, out.str(), err.str()};
}

// Standard input that never ends: `line` over and over, counting what was
// taken, up to `limit` bytes, after which it reports its end.
class EndlessInput final : public std::streambuf {
 public:
  EndlessInput(std::string line, size_t limit) : line_(std::move(line)), limit_(limit) {}
  size_t taken() const { return taken_; }
  bool exhausted() const { return taken_ >= limit_; }

 protected:
  int_type underflow() override {
    if (taken_ >= limit_) return traits_type::eof();
    chunk_.clear();
    while (chunk_.size() < 4096) chunk_ += line_;
    taken_ += chunk_.size();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string line_;
  std::string chunk_;
  size_t limit_;
  size_t taken_ = 0;
};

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
