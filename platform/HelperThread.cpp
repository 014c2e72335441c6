// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "platform/HelperThread.h"

#include <immintrin.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

namespace detcalc {

namespace {

// Pause instructions that a waiting side spins through (some microseconds)
// before it sleeps in the kernel.
constexpr int kSpinCount = 4000;

std::thread StartThread(ThreadStarter start, void (*body)(void*), void* arg) {
  return start != nullptr ? start(body, arg) : std::thread(body, arg);
}

}  // namespace

HelperThread::HelperThread(bool wanted, ThreadStarter start) {
  if (!wanted) return;
  try {
    thread_ = StartThread(start, &HelperThread::Run, this);
  } catch (const std::system_error&) {
    // no thread to be had: every Share runs on the calling thread alone
  }
}

HelperThread::~HelperThread() {
  if (!Running()) return;
  stop_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
  thread_.join();
}

void HelperThread::Post(void (*fn)(void*), void* arg) {
  fn_ = fn;
  arg_ = arg;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

// Hand-overs come every few tens of microseconds during one 32-bit
// elimination, so both sides spin briefly before sleeping in the kernel.
//
// The helper's task is shared work that the calling thread also takes from
// until none is left, so by the time the caller settles it the helper's part
// may be optional: a helper that has not begun (asleep, or held off its core
// by other work) is then told not to, and the caller goes on at once. Task k
// is begun or revoked by moving `claimed_` from k - 1 to k, whichever side
// gets there first.
std::exception_ptr HelperThread::Settle(Unbegun unbegun) noexcept {
  const uint32_t target = posted_.load(std::memory_order_relaxed);
  if (unbegun == Unbegun::Revoke) {
    uint32_t before = target - 1;
    if (claimed_.compare_exchange_strong(before, target, std::memory_order_acq_rel)) return {};
  }
  for (int i = 0; i < kSpinCount; ++i) {
    if (finished_.load(std::memory_order_acquire) == target) return std::exchange(failed_, {});
    _mm_pause();
  }
  for (uint32_t f = finished_.load(std::memory_order_acquire); f != target;
       f = finished_.load(std::memory_order_acquire))
    finished_.wait(f, std::memory_order_acquire);
  return std::exchange(failed_, {});
}

void HelperThread::Loop() {
  uint32_t seen = 0;
  for (;;) {
    uint32_t p = posted_.load(std::memory_order_acquire);
    for (int i = 0; i < kSpinCount && p == seen; ++i) {
      _mm_pause();
      p = posted_.load(std::memory_order_acquire);
    }
    while (p == seen) {
      posted_.wait(p, std::memory_order_acquire);
      p = posted_.load(std::memory_order_acquire);
    }
    seen = p;
    if (stop_) return;
    uint32_t before = p - 1;
    if (!claimed_.compare_exchange_strong(before, p, std::memory_order_acq_rel)) continue;  // revoked
    try {
      fn_(arg_);
    } catch (...) {
      failed_ = std::current_exception();
    }
    finished_.store(seen, std::memory_order_release);
    finished_.notify_one();
  }
}

// The helper pays only when a core is free for it. The kernel's count of
// runnable threads (which includes this one) tells; it also counts threads
// that run for a moment, such as the kernel's own workers, so a busy reading
// is taken again a little later before the helper is given up. When the
// count cannot be read, the helper is used. (A helper kept off its core
// costs little anyway where its unbegun tasks are revoked: the calling
// thread does every share the helper has not begun.)
bool SpareCore() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2) return false;
  for (int look = 0; look < 3; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return true;
    double l1 = 0, l5 = 0, l15 = 0;
    unsigned running = 0, total = 0;
    const int got = std::fscanf(f, "%lf %lf %lf %u/%u", &l1, &l5, &l15, &running, &total);
    std::fclose(f);
    if (got != 5 || running < cores) return true;
  }
  return false;
}

bool HelperPaysOff(size_t order, size_t minOrder, int threads) {
  if (order < minOrder) return false;
  return threads >= 2 || (threads == 0 && SpareCore());
}

}  // namespace detcalc
