// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/ModularKernel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace detcalc::modular {

// Builds the same kernel source three times, once per instruction set and namespace, and at run
// time sends each matrix operation to the copy this processor can run. Load fills an Lu from
// integers, Factor works on it in place, and Solve then uses the result, so they must be called in
// that order. The choice of set is made once and shared by all of them. The scalar residue
// functions and RankProfile use the baseline copy on every processor.
#define MK_NS avx512
#define MK_TARGET "avx512f,avx512vl,avx512dq,fma"
#define MK_W 8
#define MK_MR 6
// Eight doubles times four vectors make 32 columns, against 8 for avx2 and 4 for baseline. The
// pack strip in Factor is sized for this widest case, so a larger product here needs a larger
// strip there.
#define MK_NV 4
#include "engine/ModularImpl.h"
#undef MK_NS
#undef MK_TARGET
#undef MK_W
#undef MK_MR
#undef MK_NV

#define MK_NS avx2
#define MK_TARGET "avx2,fma"
#define MK_W 4
#define MK_MR 6
#define MK_NV 2
#include "engine/ModularImpl.h"
#undef MK_NS
#undef MK_TARGET
#undef MK_W
#undef MK_MR
#undef MK_NV

// Plain x86-64 (SSE2): no fused multiply-add, which changes nothing here
// since every product and sum is exact.
#define MK_NS baseline
#define MK_TARGET "sse2"
#define MK_W 2
#define MK_MR 4
#define MK_NV 2
#include "engine/ModularImpl.h"
#undef MK_NS
#undef MK_TARGET
#undef MK_W
#undef MK_MR
#undef MK_NV

namespace {

enum class Isa { Avx512, Avx2, Baseline };

Isa Detect() {
  __builtin_cpu_init();
  // Each test covers the features named in the matching MK_TARGET; with one of them absent the
  // choice falls through to the next set, as running that copy would raise an illegal instruction.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("fma"))
    return Isa::Avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Isa::Avx2;
  return Isa::Baseline;
}

Isa Best() {
  // A function-local static is initialised once even when several threads arrive together, so
  // detection runs a single time and the answer cannot change between Load, Factor and Solve.
  static const Isa isa = Detect();
  return isa;
}

// Rounds a row of n doubles up to a multiple of 32, so 33 gives 64. For n = 100 the rounding gives
// 128, which is 1 KiB, and the extra 32 make it 160. Zero gives 32, never an empty row.
size_t Stride(size_t n) {
  size_t ld = (n + 31) / 32 * 32;
  if (ld == 0) ld = 32;
  // Rows a multiple of 1 KiB apart put a column's values into few cache
  // sets; an extra 256 bytes spreads them out.
  if (ld % 128 == 0) ld += 32;
  return ld;
}

}  // namespace

void Matrix::Free::operator()(double* p) const { std::free(p); }

Matrix::Matrix(size_t n) : n_(n), ld_(Stride(n)) {
  // An empty matrix still gets one row, so data_ is not null. The stride is a multiple of 256
  // bytes, which keeps the size a multiple of 64 as aligned_alloc requires and starts each row on
  // a 64-byte boundary.
  const size_t bytes = (n ? n : 1) * ld_ * sizeof(double);
  void* p = std::aligned_alloc(64, bytes);
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, bytes);
  data_.reset(static_cast<double*>(p));
}

uint32_t Residue(double v, uint32_t p) { return baseline::ResidueU(v, p); }

uint32_t MulMod(uint32_t a, uint32_t b, uint32_t p) { return baseline::MulModU(a, b, p); }

uint32_t InvMod(uint32_t a, uint32_t p) { return baseline::InvModU(a, p); }

uint32_t Factor(Lu& lu) {
  const size_t n = lu.a.n();
  // The determinant of an empty matrix is 1 by convention.
  if (n == 0) return 1;
  // One strip of U, kBlock deep and as wide as the widest micro-kernel.
  alignas(64) double pack[kBlock * 32];
  switch (Best()) {
    case Isa::Avx512:
      return avx512::Factor(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), pack);
    case Isa::Avx2:
      return avx2::Factor(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), pack);
    default:
      return baseline::Factor(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), pack);
  }
}

void Solve(Lu& lu, double* x) {
  const size_t n = lu.a.n();
  // The inverses of the diagonal are computed on the first call and kept in lu for later
  // right-hand sides. They describe the diagonal as it stood then, and because this writes to lu,
  // two threads must not make the first call on one Lu together.
  if (!lu.uinv) {
    lu.uinv.reset(new double[n ? n : 1]);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t inv = InvMod(Residue(lu.a.row(i)[i], lu.p), lu.p);
      lu.uinv[i] = baseline::Symmetric(inv, lu.p);
    }
  }
  switch (Best()) {
    case Isa::Avx512:
      return avx512::Solve(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), lu.uinv.get(), x);
    case Isa::Avx2:
      return avx2::Solve(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), lu.uinv.get(), x);
    default:
      return baseline::Solve(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), lu.uinv.get(), x);
  }
}

void Load(const int32_t* a, size_t lda, Lu& lu) {
  const size_t n = lu.a.n();
  switch (Best()) {
    case Isa::Avx512:
      return avx512::Load(a, n, lda, lu.a.data(), lu.a.ld(), lu.p);
    case Isa::Avx2:
      return avx2::Load(a, n, lda, lu.a.data(), lu.a.ld(), lu.p);
    default:
      return baseline::Load(a, n, lda, lu.a.data(), lu.a.ld(), lu.p);
  }
}

void MulExact(const int32_t* a, size_t n, size_t lda, const int32_t* x, int64_t* y) {
  switch (Best()) {
    case Isa::Avx512:
      return avx512::MulExact(a, n, lda, x, y);
    case Isa::Avx2:
      return avx2::MulExact(a, n, lda, x, y);
    default:
      return baseline::MulExact(a, n, lda, x, y);
  }
}

// Gaussian elimination to row echelon form, skipping columns without a
// pivot; the original index of each pivot row is carried along.
size_t RankProfile(Matrix& a, uint32_t p, int32_t* rows, int32_t* cols) {
  const size_t n = a.n();
  const double pd = p, pinv = 1.0 / pd;
  std::unique_ptr<int32_t[]> origin(new int32_t[n ? n : 1]);
  for (size_t i = 0; i < n; ++i) origin[i] = static_cast<int32_t>(i);
  size_t rank = 0;
  for (size_t c = 0; c < n && rank < n; ++c) {
    size_t found = n;
    // The test against exact zero needs entries already reduced modulo p: a nonzero multiple of p
    // would be taken for a pivot.
    for (size_t i = rank; i < n && found == n; ++i)
      if (a.row(i)[c] != 0) found = i;
    // Without a pivot the rank stays put, so the next column is searched from the same row. For
    // {{0, 1}, {0, 2}} column 0 is skipped and the result is rank 1 with rows {0} and cols {1}.
    if (found == n) continue;
    if (found != rank) {
      std::swap_ranges(a.row(found), a.row(found) + a.ld(), a.row(rank));
      std::swap(origin[found], origin[rank]);
    }
    const double* rk = a.row(rank);
    const double inv = baseline::Symmetric(InvMod(Residue(rk[c], p), p), p);
    for (size_t i = rank + 1; i < n; ++i) {
      double* ri = a.row(i);
      if (ri[c] == 0) continue;
      // With p = 7, pivot 3 and entry 6, the inverse is 5 and l is 30, or 2 modulo 7; then 6 - 2 *
      // 3 clears the entry. Reducing l first keeps the products in the next line small.
      const double l = baseline::Red(ri[c] * inv, pd, pinv);
      // Starting at c is enough, since the columns to its left are already zero from row rank
      // down.
      for (size_t j = c; j < n; ++j) ri[j] = baseline::Red(ri[j] - l * rk[j], pd, pinv);
    }
    rows[rank] = origin[rank];
    cols[rank] = static_cast<int32_t>(c);
    ++rank;
  }
  return rank;
}

const char* KernelName() {
  switch (Best()) {
    case Isa::Avx512:
      return "avx512";
    case Isa::Avx2:
      return "avx2";
    default:
      return "baseline";
  }
}

}  // namespace detcalc::modular
