// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/ModularKernel.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/RoundUp.h"

namespace detcalc::modular {

#include "exact/KernelSets.inc"

namespace {

// Every kernel of one instruction set's copy; KernelsFor is the one place
// that picks the copy.
struct Kernels {
  decltype(&baseline::Factor) factor;
  decltype(&baseline::ToFloat) toFloat;
  decltype(&baseline::Solve) solve;
  decltype(&baseline::Load) load;
  decltype(&baseline::MulInt8) mulInt8;
  decltype(&baseline::MulDouble<int16_t>) mulInt16;
  decltype(&baseline::MulDouble<uint16_t>) mulUint16;
  decltype(&baseline::MulSplit) mulSplit;
  decltype(&baseline::AccumulateHalves) accumulateHalves;
  decltype(&baseline::ReduceRange) reduceRange;
};

#define MK_KERNELS(ns)                                                                       \
  Kernels {                                                                                  \
    &ns::Factor, &ns::ToFloat, &ns::Solve, &ns::Load, &ns::MulInt8, &ns::MulDouble<int16_t>, \
        &ns::MulDouble<uint16_t>, &ns::MulSplit, &ns::AccumulateHalves, &ns::ReduceRange     \
  }
constexpr Kernels kAvx512 = MK_KERNELS(avx512);
constexpr Kernels kAvx2 = MK_KERNELS(avx2);
constexpr Kernels kBaseline = MK_KERNELS(baseline);
#undef MK_KERNELS

const Kernels& KernelsFor(InstructionSet set) { return ForInstructionSet(set, kAvx512, kAvx2, kBaseline); }

size_t Stride(size_t n) {
  // 32 values: the widest micro-kernel's strip of columns.
  return PaddedStride(n, sizeof(double), 32 * sizeof(double));
}

}  // namespace

Matrix::Matrix(size_t n) : n_(n), ld_(Stride(n)), data_((n ? n : 1) * ld_ * sizeof(double), true, true) {}

PageBuffer Matrix::Release() && {
  n_ = 0;
  return std::move(data_);
}

uint32_t Residue(double v, uint32_t p) { return baseline::ResidueU(v, p); }

uint32_t MulMod(uint32_t a, uint32_t b, uint32_t p) { return baseline::MulModU(a, b, p); }

uint32_t InvMod(uint32_t a, uint32_t p) { return baseline::InvModU(a, p); }

uint32_t Factor(Lu& lu, const Poll& poll) {
  const size_t n = lu.a.n();
  if (n == 0) return 1;
  // The work areas live on the heap, not the stack: a thread may have as
  // little as a few KiB of stack. One strip of U (kBlock deep, as wide as
  // the widest micro-kernel), one inverted diagonal block, and the rows
  // below a block column.
  const PageBuffer work((kBlock * 32 + kBlock * kBlock + n * kBlock) * sizeof(double), false);
  double* pack = work.as<double>();
  double* w = pack + kBlock * 32;
  double* scratch = w + kBlock * kBlock;
  return KernelsFor(lu.isa).factor(lu.a.data(), n, lu.a.ld(), lu.p, lu.piv.get(), pack, w, scratch, poll);
}

Solver::Solver(const Lu& lu, const Poll& poll)
    : n_(lu.a.n()),
      ld_(lu.a.ld()),
      p_(lu.p),
      isa_(lu.isa),
      piv_(new int32_t[n_ ? n_ : 1]),
      uinv_(new double[n_ ? n_ : 1]) {
  a_ = PageBuffer((n_ ? n_ : 1) * ld_ * sizeof(float), false, true);
  poll();
  TakeDiagonal(lu);
  KernelsFor(isa_).toFloat(lu.a.data(), n_, ld_, a_.as<float>());
}

Solver::Solver(Lu&& lu, const Poll& poll)
    : n_(lu.a.n()),
      ld_(lu.a.ld()),
      p_(lu.p),
      isa_(lu.isa),
      piv_(std::move(lu.piv)),
      uinv_(new double[n_ ? n_ : 1]) {
  TakeDiagonal(lu);
  a_ = std::move(lu.a).Release();
  // Row i in single precision ends at byte 4 (i + 1) ld, where row i in
  // double precision begins at byte 8 i ld: from the second row on, each
  // float row lands on double rows already read. The first goes through a
  // row of its own.
  const Kernels& kernels = KernelsFor(isa_);
  const auto* from = a_.as<const double>();
  auto* to = a_.as<float>();
  std::vector<float> first(ld_);
  kernels.toFloat(from, 1, ld_, first.data());
  std::copy(first.begin(), first.end(), to);
  for (size_t i = 1; i < n_; ++i) {
    if (i % 256 == 0) poll();
    kernels.toFloat(from + i * ld_, 1, ld_, to + i * ld_);
  }
  a_.Clear(n_ * ld_ * sizeof(float), n_ * ld_ * sizeof(float));
}

void Solver::TakeDiagonal(const Lu& lu) {
  if (lu.piv) std::copy(lu.piv.get(), lu.piv.get() + n_, piv_.get());
  for (size_t i = 0; i < n_; ++i) {
    const uint32_t inv = InvMod(Residue(lu.a.row(i)[i], p_), p_);
    uinv_[i] = baseline::Symmetric(inv, p_);
  }
}

void Solver::Solve(double* x) const {
  KernelsFor(isa_).solve(a_.as<float>(), n_, ld_, p_, piv_.get(), uinv_.get(), x);
}

void Load(const int32_t* a, size_t lda, Lu& lu) {
  const size_t n = lu.a.n();
  KernelsFor(lu.isa).load(a, n, lda, lu.a.data(), lu.a.ld(), lu.p);
}

namespace {

// Below this order, full 32-bit entries times either half of a 22-bit
// digit split at 2^12 sum exactly in doubles (n 2^31 2^11 < 2^53).

}  // namespace

IntMatrix::IntMatrix(const int32_t* a, size_t n, size_t lda, InstructionSet set, const Poll& poll)
    : n_(n), isa_(Resolve(set)), bytes_(1), sum_(new double[n ? 4 * n + 32 : 1]) {
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const int32_t v = a[i * lda + j];
      if (v < INT16_MIN || v > INT16_MAX)
        bytes_ = 4;
      else if ((v < INT8_MIN || v > INT8_MAX) && bytes_ < 2)
        bytes_ = 2;
    }
  const size_t size = n * n + 64;  // the products read past the last row
  const bool split = bytes_ == 4 && n < kSplitMaxOrder;
  poll();
  if (bytes_ == 1) {
    small_ = PageBuffer(size * sizeof(int8_t), true, true);
    halves_.reset(new int16_t[2 * (n + 64)]());
  }
  if (split) whole_ = PageBuffer(size * sizeof(int32_t), true, true);
  if (bytes_ == 2 || (bytes_ == 4 && !split)) high_ = PageBuffer(size * sizeof(int16_t), true, true);
  poll();
  if (bytes_ == 4 && !split) low_ = PageBuffer(size * sizeof(uint16_t), true, true);
  poll();
  auto* small = small_.as<int8_t>();
  auto* whole = whole_.as<int32_t>();
  auto* high = high_.as<int16_t>();
  auto* low = low_.as<uint16_t>();
  for (size_t i = 0; i < n; ++i) {
    if (i % kBlock == 0) poll();
    for (size_t j = 0; j < n; ++j) {
      const int32_t v = a[i * lda + j];
      if (bytes_ == 1) small[i * n + j] = static_cast<int8_t>(v);
      if (bytes_ == 2) high[i * n + j] = static_cast<int16_t>(v);
      if (whole) whole[i * n + j] = v;
      if (bytes_ == 4 && !whole) {
        low[i * n + j] = static_cast<uint16_t>(v & 0xffff);
        high[i * n + j] = static_cast<int16_t>((int64_t{v} - (v & 0xffff)) / 65536);
      }
    }
  }
}

namespace {

// x = xh 2^12 + xl with |xl| <= 2^11, so that products with 32-bit entries
// sum exactly in doubles below order 2048; 16 zeros follow each half.
void SplitHalves(const double* x, size_t n, double* xh, double* xl) {
  for (size_t j = 0; j < n + 16; ++j) {
    const double h = j < n ? std::nearbyint(x[j] * 0x1p-12) : 0.0;
    xh[j] = h;
    xl[j] = j < n ? x[j] - h * 4096 : 0.0;
  }
}

}  // namespace

void AccumulateHalves(const int32_t* held, size_t len, double high, double low, double* acc,
                      InstructionSet set) {
  KernelsFor(set).accumulateHalves(held, len, high, low, acc);
}

void ReduceRange(double* v, size_t len, uint32_t p, InstructionSet set) {
  KernelsFor(set).reduceRange(v, len, double(p), 1.0 / double(p));
}

IntBlocks::IntBlocks(const int32_t* blocks, size_t n, size_t count, InstructionSet set)
    : blocks_(blocks), n_(n), count_(count), isa_(Resolve(set)), scratch_(new double[4 * n + 32]) {}

void IntBlocks::Mul(const double* x, int64_t* y) const {
  double* xh = scratch_.get();
  double* xl = xh + n_ + 16;
  double* sh = xl + n_ + 16;
  double* sl = sh + n_;
  SplitHalves(x, n_, xh, xl);
  const Kernels& kernels = KernelsFor(isa_);
  for (size_t k = 0; k < count_; ++k) {
    kernels.mulSplit(blocks_ + k * n_ * n_, n_, xh, xl, sh, sl);
    int64_t* out = y + k * n_;
    for (size_t i = 0; i < n_; ++i) out[i] = static_cast<int64_t>(sh[i]) * 4096 + static_cast<int64_t>(sl[i]);
  }
}

namespace {

// A double holding an integer below 2^53, as Out: through 64 bits, since a
// double's conversion to 128 bits is a library call.
template <typename Out>
Out Whole(double v) {
  return static_cast<Out>(static_cast<int64_t>(v));
}

}  // namespace

template <typename Out>
void IntMatrix::MulInto(const double* x, Out* y) const {
  double* sum = sum_.get();
  if (whole_.get() != nullptr) {
    // x = xh 2^12 + xl with |xl| <= 2^11: one pass over the 32-bit entries.
    double* xh = sum + 2 * n_;
    double* xl = xh + n_ + 16;
    SplitHalves(x, n_, xh, xl);
    KernelsFor(isa_).mulSplit(whole_.as<int32_t>(), n_, xh, xl, sum, sum + n_);
    for (size_t i = 0; i < n_; ++i) y[i] = Whole<Out>(sum[i]) * 4096 + Whole<Out>(sum[n_ + i]);
    return;
  }
  const Kernels& kernels = KernelsFor(isa_);
  if (bytes_ == 1) {
    // x = xh 2^11 + xl with |xh| <= 2^11 and |xl| <= 2^10: 16-bit halves,
    // zero past n.
    int16_t* xh = halves_.get();
    int16_t* xl = xh + n_ + 64;
    for (size_t j = 0; j < n_; ++j) {
      const double h = std::nearbyint(x[j] * 0x1p-11);
      xh[j] = static_cast<int16_t>(h);
      xl[j] = static_cast<int16_t>(x[j] - h * 2048);
    }
    kernels.mulInt8(small_.as<int8_t>(), n_, xh, xl, sum);
  }
  if (bytes_ >= 2) kernels.mulInt16(high_.as<int16_t>(), n_, x, sum);
  if (bytes_ == 4) {
    kernels.mulUint16(low_.as<uint16_t>(), n_, x, sum + n_);
    for (size_t i = 0; i < n_; ++i) y[i] = Whole<Out>(sum[i]) * 65536 + Whole<Out>(sum[n_ + i]);
    return;
  }
  for (size_t i = 0; i < n_; ++i) y[i] = Whole<Out>(sum[i]);
}

void IntMatrix::Mul(const double* x, int64_t* y) const { MulInto(x, y); }

void IntMatrix::Mul(const double* x, __int128* y) const { MulInto(x, y); }

// Gaussian elimination to row echelon form, skipping columns without a
// pivot; the original index of each pivot row is carried along.
size_t RankProfile(Matrix& a, uint32_t p, int32_t* rows, int32_t* cols, const Poll& poll) {
  const size_t n = a.n();
  const double pd = p, pinv = 1.0 / pd;
  std::unique_ptr<int32_t[]> origin(new int32_t[n ? n : 1]);
  for (size_t i = 0; i < n; ++i) origin[i] = static_cast<int32_t>(i);
  size_t rank = 0;
  for (size_t c = 0; c < n && rank < n; ++c) {
    poll();
    size_t found = n;
    for (size_t i = rank; i < n && found == n; ++i)
      if (a.row(i)[c] != 0) found = i;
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
      const double l = baseline::Red(ri[c] * inv, pd, pinv);
      for (size_t j = c; j < n; ++j) ri[j] = baseline::Red(ri[j] - l * rk[j], pd, pinv);
    }
    rows[rank] = origin[rank];
    cols[rank] = static_cast<int32_t>(c);
    ++rank;
  }
  return rank;
}

}  // namespace detcalc::modular
