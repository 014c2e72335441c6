// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/DetKernel.h"

#include <immintrin.h>

#include "platform/RoundUp.h"

namespace detcalc::kernel {

namespace {

// Pause instructions that a waiting side spins through (some microseconds)
// before it sleeps in the kernel.
constexpr int kSpinCount = 4000;

}  // namespace

Team::Team(std::thread (*start)(void (*body)(void*), void* arg))
    : thread_(start != nullptr ? start(&Team::Run, this) : std::thread(&Team::Run, this)) {}

Team::~Team() {
  stop_ = true;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
  thread_.join();
}

void Team::Start(void (*fn)(void*), void* arg) {
  fn_ = fn;
  arg_ = arg;
  posted_.fetch_add(1, std::memory_order_release);
  posted_.notify_one();
}

// Hand-overs come every few tens of microseconds during one elimination, so
// both sides spin briefly before sleeping in the kernel.
//
// Every task is shared work that the calling thread also takes from until
// none is left, so by the time it waits the helper's part is optional: a
// helper that has not begun (asleep, or held off its core by other work) is
// told not to, and the caller goes on at once. Task k is begun or revoked by
// moving `claimed_` from k - 1 to k, whichever side gets there first.
void Team::Wait() {
  const uint32_t target = posted_.load(std::memory_order_relaxed);
  uint32_t before = target - 1;
  if (claimed_.compare_exchange_strong(before, target, std::memory_order_acq_rel)) return;
  for (int i = 0; i < kSpinCount; ++i) {
    if (finished_.load(std::memory_order_acquire) == target) return;
    _mm_pause();
  }
  for (uint32_t f = finished_.load(std::memory_order_acquire); f != target;
       f = finished_.load(std::memory_order_acquire))
    finished_.wait(f, std::memory_order_acquire);
}

void Team::Loop() {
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
    fn_(arg_);
    finished_.store(seen, std::memory_order_release);
    finished_.notify_one();
  }
}

size_t WorkingStride(size_t n) {
  return PaddedStride(n, sizeof(uint32_t), kBlockWidth * sizeof(uint32_t));
}

}  // namespace detcalc::kernel

namespace detcalc::kernel {

#define DK_NS avx512
#define DK_TARGET "avx512f,avx512vl,avx512bw,avx512dq,bmi,bmi2"
#define DK_W 16
#define DK_MR 8
#define DK_NV 2
#include "engine/DetKernelImpl.inc"
#undef DK_NS
#undef DK_TARGET
#undef DK_W
#undef DK_MR
#undef DK_NV

#define DK_NS avx2
#define DK_TARGET "avx2,bmi,bmi2"
#define DK_W 8
#define DK_MR 6
#define DK_NV 2
#include "engine/DetKernelImpl.inc"
#undef DK_NS
#undef DK_TARGET
#undef DK_W
#undef DK_MR
#undef DK_NV

// Plain x86-64 (SSE2): 32-bit vector multiplies are synthesised by the
// compiler from 32 x 32 -> 64-bit ones.
#define DK_NS baseline
#define DK_TARGET "sse2"
#define DK_W 4
#define DK_MR 4
#define DK_NV 4
#include "engine/DetKernelImpl.inc"
#undef DK_NS
#undef DK_TARGET
#undef DK_W
#undef DK_MR
#undef DK_NV

uint32_t DetOfWorkingCopy(InstructionSet set, Elimination& e) {
  switch (set) {
    case InstructionSet::Avx512:
      return avx512::DetOfWorkingCopy(e);
    case InstructionSet::Avx2:
      return avx2::DetOfWorkingCopy(e);
    default:
      return baseline::DetOfWorkingCopy(e);
  }
}

}  // namespace detcalc::kernel
