// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// detcalc_det32_stack: the 32-bit value of each matrix of a stack (see Stack.h).
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "detcalc/detcalc.h"
#include "engine/Det.h"
#include "engine/Tmatr.h"
#include "lib/Checks.h"
#include "lib/Detail.h"
#include "lib/Stack.h"

namespace {

using namespace detcalc::lib::stack;

// From this order on, one 32-bit determinant takes long enough (a few
// milliseconds and up) to be worth a thread of its own that can be left.
constexpr size_t kThreadOrder = 192;

// The inverse of an odd u modulo 2^32, by Newton's iteration (each step
// doubles the bits that are right; u is its own inverse modulo 8).
uint32_t InverseOdd(uint32_t u) {
  uint32_t x = u;
  for (int i = 0; i < 4; ++i) x *= 2u - u * x;
  return x;
}

// Elimination modulo 2^32 in a copy of order n <= kSmallOrder: the pivot
// with the fewest trailing zero bits makes every quotient exact (see
// engine/DetElimination.cpp for the same method at large orders).
uint32_t Det32Small(const int32_t* a, size_t n, size_t rowStride) {
  const auto at = [&](size_t i, size_t j) { return static_cast<uint32_t>(a[i * rowStride + j]); };
  if (n == 1) return at(0, 0);
  if (n == 2) return at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0);
  if (n == 3)
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  uint32_t m[kSmallOrder][kSmallOrder];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) m[i][j] = at(i, j);
  uint32_t det = 1;
  for (size_t k = 0; k < n; ++k) {
    size_t best = n;
    int fewest = 32;
    for (size_t i = k; i < n; ++i) {
      if (m[i][k] == 0) continue;
      const int zeros = __builtin_ctz(m[i][k]);
      if (zeros < fewest) {
        fewest = zeros;
        best = i;
        if (zeros == 0) break;
      }
    }
    if (best == n) return 0;
    if (best != k) {
      for (size_t j = k; j < n; ++j) std::swap(m[k][j], m[best][j]);
      det = 0u - det;
    }
    const uint32_t pivot = m[k][k];
    det *= pivot;
    if (det == 0) return 0;
    const uint32_t inverse = InverseOdd(pivot >> fewest);
    for (size_t i = k + 1; i < n; ++i) {
      const uint32_t e = m[i][k];
      if (e == 0) continue;
      const uint32_t c = (e >> fewest) * inverse;
      for (size_t j = k + 1; j < n; ++j) m[i][j] -= c * m[k][j];
    }
  }
  return det;
}

// One large matrix, copied for a thread that may outlive the call.
struct Det32Job {
  detcalc::Tmatr m;
  int32_t n = 0;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  int status = DETCALC_OK;
  int32_t det = 0;

  void Run() {
    int32_t value = 0;
    int result = DETCALC_OK;
    try {
      value = detcalc::DetInPlace(m, n);
    } catch (const std::bad_alloc&) {
      result = DETCALC_ERROR_NO_MEMORY;
    } catch (...) {
      result = DETCALC_ERROR_INTERNAL;
    }
    m = detcalc::Tmatr();  // the copy goes as soon as it is used
    const std::lock_guard<std::mutex> hold(lock);
    det = value;
    status = result;
    finished = true;
    done.notify_all();
  }
};

int Det32Large(const int32_t* a, size_t n, size_t rowStride, Poller& poller, double done, int32_t* det) {
  // The memory gate of detcalc_det32_checked (an elimination left running
  // by a cancelled call holds its share until it ends).
  if (const int status = detcalc::lib::Det32MemoryGate(n); status != DETCALC_OK) return status;
  auto job = std::make_shared<Det32Job>();
  job->n = static_cast<int32_t>(n);
  job->m = detcalc::Tmatr::Zero(n, n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(job->m[i].data(), a + i * rowStride, n * sizeof(int32_t));
    if ((i & 63) == 63 && poller.Stop(done)) return DETCALC_ERROR_CANCELLED;
  }
  if (n < kThreadOrder) {
    job->Run();
  } else {
    try {
      std::thread([job] { job->Run(); }).detach();
    } catch (const std::system_error&) {
      job->Run();  // no thread to be had: computed here, without stopping
    }
  }
  std::unique_lock<std::mutex> hold(job->lock);
  while (!job->finished) {
    job->done.wait_for(hold, kPollInterval);
    if (job->finished) break;
    hold.unlock();
    const bool stop = poller.StopNow(done);
    hold.lock();
    if (stop && !job->finished) return DETCALC_ERROR_CANCELLED;
  }
  if (job->status == DETCALC_OK) *det = job->det;
  return job->status;
}

int Det32Stack(const int32_t* a, size_t count, size_t n, size_t matrixStride, size_t rowStride,
               const detcalc_exact_options* options, int32_t* dets) {
  Options o;
  if (!ReadOptions(options, o)) return BadOptions(options);
  if (count > 0 && dets == nullptr) return detcalc::lib::SetDetail("dets is NULL");
  if (!ValidStack(a, count, n, matrixStride, rowStride, sizeof(int32_t))) return BadStack(a, n, rowStride);
  Poller poller(o);
  if (n == 0) {
    for (size_t k = 0; k < count; ++k) dets[k] = 1;
    return poller.StopNow(1) ? DETCALC_ERROR_CANCELLED : DETCALC_OK;
  }
  if (n <= kSmallOrder) {
    for (size_t k = 0; k < count; ++k) {
      dets[k] = static_cast<int32_t>(Det32Small(a + k * matrixStride, n, rowStride));
      if ((k & 1023) == 1023 && poller.Stop(static_cast<double>(k) / static_cast<double>(count)))
        return DETCALC_ERROR_CANCELLED;
    }
    return DETCALC_OK;
  }
  for (size_t k = 0; k < count; ++k) {
    const double done = static_cast<double>(k) / static_cast<double>(count);
    const int status = Det32Large(a + k * matrixStride, n, rowStride, poller, done, &dets[k]);
    if (status != DETCALC_OK) return status;
    if (poller.Stop(done)) return DETCALC_ERROR_CANCELLED;
  }
  return DETCALC_OK;
}

}  // namespace

extern "C" {

int detcalc_det32_stack(const int32_t* a, size_t count, size_t n, size_t matrix_stride, size_t row_stride,
                        const detcalc_exact_options* options, int32_t* dets) {
  detcalc::lib::ClearDetail();
  try {
    return Det32Stack(a, count, n, matrix_stride, row_stride, options, dets);
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}

}  // extern "C"
