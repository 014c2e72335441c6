// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// How the threads of one exact computation are watched and shared: the
// monitor asked between steps, and the helper thread that takes half the
// work when a second core is there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "exact/ExactTypes.h"
#include "exact/Share.h"
#include "platform/HelperThread.h"

namespace detcalc::exact {

// The monitor of one computation, asked between steps and, through Poll,
// between blocks within a long step. Only the thread that started the
// computation calls it; once it has asked to stop, or that thread has
// failed, every thread ends at its next check with ExactCancelled.
class Watch {
 public:
  explicit Watch(const ExactMonitor& monitor) : monitor_(monitor), caller_(std::this_thread::get_id()) {}

  void Check(ExactStage stage, double done = -1) {
    if (std::this_thread::get_id() == caller_ && monitor_) {
      last_ = ExactProgress{stage, done};
      asked_ = std::chrono::steady_clock::now();
      if (!monitor_(last_)) stop_ = true;
    }
    if (stop_.load(std::memory_order_relaxed)) throw ExactCancelled();
  }
  void Stop() { stop_ = true; }

  // For the blocks of a long step on any thread. On the calling thread the
  // monitor hears the step's progress again, at most once per kPollPeriod:
  // a monitor may be dear to call (one that takes a lock), and the blocks
  // are far shorter at small orders. Elsewhere only the stop is read.
  modular::Poll Poll() {
    return {[](void* watch) { static_cast<Watch*>(watch)->Between(); }, this};
  }

 private:
  static constexpr std::chrono::milliseconds kPollPeriod{10};

  void Between() {
    if (std::this_thread::get_id() == caller_ && monitor_) {
      const auto now = std::chrono::steady_clock::now();
      if (now - asked_ >= kPollPeriod) {
        asked_ = now;
        if (!monitor_(last_)) stop_ = true;
      }
    }
    if (stop_.load(std::memory_order_relaxed)) throw ExactCancelled();
  }

  const ExactMonitor& monitor_;
  std::thread::id caller_;
  std::atomic<bool> stop_{false};
  // The calling thread's alone.
  ExactProgress last_{ExactStage::Preparing, -1};
  std::chrono::steady_clock::time_point asked_;
};

// Runs share(0) on a helper thread and share(1) on this one when useHelper
// (HelperWanted), else share(1) alone. The helper is joined before this
// returns or throws; an exception on either thread reaches the caller (this
// thread's first), and one on this thread stops the helper at its next check.
// The helper's share always runs once the helper is there.
template <typename Fn>
void WithHelper(bool useHelper, Watch& watch, Fn share) {
  const auto fn = [&share](int who) {
    RunShare([](void* context, int part) { (*static_cast<Fn*>(context))(part); }, &share, who);
  };
  HelperThread helper(useHelper);
  helper.Share([&fn] { fn(0); },
               [&fn, &watch] {
                 try {
                   fn(1);
                 } catch (...) {
                   watch.Stop();
                   throw;
                 }
               },
               Unbegun::Await);
}

// Whether a parallel stage of order n takes a helper: the exact method asks
// for as many threads as the machine has cores, from order 64.
inline bool HelperWanted(size_t n) {
  return HelperPaysOff(n, 64, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace detcalc::exact
