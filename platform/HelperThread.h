// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The one second thread that both determinants share their work with, and
// the check for a core to run it on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <thread>
#include <type_traits>

namespace detcalc {

// Starts a thread running body(arg), as std::thread does; tests pass their
// own to see what happens when no thread can be had.
using ThreadStarter = std::thread (*)(void (*body)(void*), void* arg);

// What Share does with a helper's task that the helper has not begun by the
// time the calling thread is done with its own part.
enum class Unbegun {
  Revoke,  // take it back: the calling thread's part covers it
  Await,   // wait for the helper to run it
};

// A helper thread that runs one task at a time beside the calling thread.
// It lives as long as the object (one computation), so no state outlives a
// call. When no thread can be had (a process or memory limit), there is no
// helper and Share runs the caller's part alone: every use must give the
// same value without the helper's part, which is therefore only ever a
// share of work the caller could do itself.
//
// Exceptions: one thrown by either part reaches the caller of Share once the
// helper has finished or dropped its task, never std::terminate. When both
// throw, the calling thread's wins.
class HelperThread {
 public:
  // Starts the thread when `wanted`, by `start` (null: std::thread). When
  // that throws std::system_error there is no helper.
  explicit HelperThread(bool wanted = true, ThreadStarter start = nullptr);
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  bool Running() const { return thread_.joinable(); }

  // Runs theirs() on the helper and ours() here, and returns once both are
  // done (or theirs() was revoked).
  template <typename Theirs, typename Ours>
  void Share(Theirs&& theirs, Ours&& ours, Unbegun unbegun = Unbegun::Revoke) {
    if (!Running()) {
      ours();
      return;
    }
    Post(&Call<std::remove_reference_t<Theirs>>, &theirs);
    try {
      ours();
    } catch (...) {
      Settle(Unbegun::Revoke);  // its own failure, if any, comes second
      throw;
    }
    if (std::exception_ptr failed = Settle(unbegun)) std::rethrow_exception(failed);
  }

 private:
  template <typename F>
  static void Call(void* f) {
    (*static_cast<F*>(f))();
  }
  void Post(void (*fn)(void*), void* arg);
  // Returns once the posted task is finished or revoked, with what it threw.
  std::exception_ptr Settle(Unbegun unbegun) noexcept;
  void Loop();
  static void Run(void* self) { static_cast<HelperThread*>(self)->Loop(); }

  void (*fn_)(void*) = nullptr;
  void* arg_ = nullptr;
  std::exception_ptr failed_;  // what the last task threw
  bool stop_ = false;
  std::atomic<uint32_t> posted_{0};
  std::atomic<uint32_t> finished_{0};
  std::atomic<uint32_t> claimed_{0};  // the last task begun or revoked
  std::thread thread_;
};

// Whether a second core is free to run a helper right now, from the
// kernel's count of runnable threads.
bool SpareCore();

// Whether a computation of order `order` pays for a helper thread: never
// below `minOrder`, where handing work over costs more than the helper
// saves; above it as `threads` says, the number of threads the caller asks
// for (1: none besides its own, 2 or more: a helper), or 0 for a helper
// when a core is free right now (SpareCore).
bool HelperPaysOff(size_t order, size_t minOrder, int threads);

}  // namespace detcalc
