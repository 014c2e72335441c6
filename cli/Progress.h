// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The progress line of a long run on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>

namespace detcalc::cli {

// One line on a terminal's standard error that tells how far a long run has
// come, rewritten in place and erased at the end. Never as wide as the
// terminal (whose width is asked each time, so a resize counts), so it never
// wraps and erasing its one row leaves nothing. Silent where standard error
// is not a terminal, and for runs of orders expected to end within about a
// second.
class Progress {
 public:
  Progress(std::ostream& err, bool terminal, std::function<int()> columns)
      : err_(err), terminal_(terminal), columns_(std::move(columns)) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { Clear(); }

  // The least orders that show the line, whose runs last about a second or
  // more (bench/run.sh times both methods): the elimination grows as n^3,
  // the exact method much faster.
  static constexpr int64_t kPlainOrder = 4000;
  static constexpr int64_t kExactOrder = 1200;
  // The width taken where the terminal does not tell its own.
  static constexpr int kDefaultColumns = 80;

  void Start(const std::string& name, int64_t order, bool exact) {
    on_ = terminal_ && order >= (exact ? kExactOrder : kPlainOrder);
    name_ = name;
  }

  bool On() const { return on_; }

  // `text` replaces the line; within a stage, `force` false shows it at most
  // a few times a second.
  void Show(const std::string& text, bool force);

  void Clear();

 private:
  std::ostream& err_;
  bool terminal_;
  std::function<int()> columns_;
  bool on_ = false;
  bool shown_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace detcalc::cli
