// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Stacks of matrices through the C interface: detcalc_det32_stack
// (Stack32.cpp) and detcalc_det_exact_stack (StackExact.cpp). Small orders
// have code of their own that allocates nothing per matrix: closed forms up
// to order 3, elimination modulo 2^32 (32-bit value) or modulo a few 62-bit
// primes with the Chinese remainder theorem (exact value) up to order 16.
// Larger orders go one by one through the engine (32-bit) or
// detcalc_det_exact_ex (exact); a large 32-bit matrix is computed on a
// thread of its own so that the caller's callback can stop the call while
// the elimination, which has no stopping points, runs. This header holds
// what both forms check and how both ask the callback.
#pragma once

#include <chrono>
#include <cstddef>

#include "detcalc/detcalc.h"

namespace detcalc::lib::stack {

using Clock = std::chrono::steady_clock;

// The largest order of the code made for small matrices.
inline constexpr size_t kSmallOrder = 16;
// How often the caller's callback is asked, at most.
inline constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Options {
  detcalc_progress_fn progress = nullptr;
  void* userData = nullptr;
};

// The arguments every stack form checks: the last value's offset must not
// overflow nor pass the largest object.
bool ValidStack(const void* a, size_t count, size_t n, size_t matrixStride, size_t rowStride,
                size_t valueSize);

bool ReadOptions(const detcalc_exact_options* options, Options& out);

// What was wrong with a stack that ValidStack refused, for detcalc_error_detail.
int BadStack(const void* a, size_t n, size_t rowStride);

int BadOptions(const detcalc_exact_options* options);

// Asks the callback whether to stop, at most once per kPollInterval.
class Poller {
 public:
  explicit Poller(const Options& options) : options_(options), next_(Clock::now() + kPollInterval) {}
  bool Stop(double done) {
    if (options_.progress == nullptr) return false;
    const Clock::time_point now = Clock::now();
    if (now < next_) return false;
    next_ = now + kPollInterval;
    return options_.progress(options_.userData, DETCALC_STAGE_STACK, done) != 0;
  }
  bool StopNow(double done) {
    next_ = Clock::now() + kPollInterval;
    return options_.progress != nullptr &&
           options_.progress(options_.userData, DETCALC_STAGE_STACK, done) != 0;
  }

 private:
  Options options_;
  Clock::time_point next_;
};

}  // namespace detcalc::lib::stack
