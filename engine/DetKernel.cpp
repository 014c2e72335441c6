// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "engine/DetKernel.h"

#include "platform/RoundUp.h"

namespace detcalc::kernel {

size_t WorkingStride(size_t n) { return PaddedStride(n, sizeof(uint32_t), kBlockWidth * sizeof(uint32_t)); }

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
  return ForInstructionSet(set, avx512::DetOfWorkingCopy, avx2::DetOfWorkingCopy,
                           baseline::DetOfWorkingCopy)(e);
}

}  // namespace detcalc::kernel
