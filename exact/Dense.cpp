// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Dense.h"

#include <immintrin.h>

#include <cstdint>

#include "exact/ModularKernel.h"

namespace detcalc::dense {
namespace {

using modular::kBlock;
using modular::Poll;

#include "exact/KernelSets.inc"

// The products of one instruction set's copy.
struct Kernels {
  // The baseline signatures set the pointer types, so a copy whose signature differs fails to
  // compile in the tables below.
  decltype(&baseline::MulSub) mulSub;
  decltype(&baseline::Axpy) axpy;
};

// Taking the address of a function runs none of its instructions, so this table can exist on
// processors without AVX-512.
constexpr Kernels kAvx512{&avx512::MulSub, &avx512::Axpy};
constexpr Kernels kAvx2{&avx2::MulSub, &avx2::Axpy};
constexpr Kernels kBaseline{&baseline::MulSub, &baseline::Axpy};

const Kernels& KernelsFor(InstructionSet set) { return ForInstructionSet(set, kAvx512, kAvx2, kBaseline); }

}  // namespace

void MulSub(double* c, size_t ldc, const double* a, size_t lda, const double* b, size_t ldb, size_t m,
            size_t ncols, size_t k, bool upper, InstructionSet set, const Poll& poll) {
  // Each call has its own scratch strip, released on return, so concurrent calls do not share it.
  // AxpyRow needs none.
  const PageBuffer pack(kBlock * 32 * sizeof(double), false);  // on the heap, like Factor's
  KernelsFor(set).mulSub(c, ldc, a, lda, b, ldb, m, ncols, k, upper, pack.as<double>(), poll);
}

void AxpyRow(double* dst, const double* src, double l, size_t len, InstructionSet set) {
  KernelsFor(set).axpy(dst, src, l, len);
}

}  // namespace detcalc::dense
