// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "engine/DetElimination.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/DetKernel.h"
#include "platform/HelperThread.h"
#include "platform/PageBuffer.h"
#include "platform/RoundUp.h"

namespace detcalc {

namespace {

// Below this order a helper thread costs more than it saves.
constexpr size_t kParallelMinOrder = 384;

// The layout of the one block that an elimination of order n allocates: the
// working copy, then each thread's packing buffers, sized for this order so
// that small matrices stay small. Counts in uint32 values.
struct BlockLayout {
  size_t ld, matrix, packA, packB, perThread, total;
};

BlockLayout LayoutFor(size_t N) {
  BlockLayout b{};
  b.ld = kernel::WorkingStride(N);
  const size_t kc = N < kernel::kKC ? N : kernel::kKC;
  const size_t nc = b.ld < kernel::kNC ? b.ld : kernel::kNC;
  b.packA = kernel::kMaxMR * kc;
  b.packB = kc * (nc + kernel::kMaxNR);
  b.matrix = RoundUp(N * b.ld, kernel::kBlockWidth);
  b.perThread = RoundUp(b.packA + b.packB, kernel::kBlockWidth);
  b.total = b.matrix + 2 * b.perThread;
  return b;
}

}  // namespace

int32_t DetByElimination(const Tmatr& m, int32_t n) { return DetByElimination(m, n, {}); }

size_t EliminationMemoryBytes(int32_t n) {
  if (n < 1) return 0;
  return PageBuffer::Footprint(LayoutFor(static_cast<size_t>(n)).total * sizeof(uint32_t));
}

// Gaussian elimination in Z/2^32 on one working copy. A pivot need not be
// invertible: choosing the entry with the fewest trailing zero bits makes
// every other entry of its column a multiple of 2^v, so (a >> v) * u^-1 is an
// exact quotient and each row operation leaves the determinant unchanged. The
// determinant is the sign of the row swaps times the product of the pivots.
// Delaying the row operations and applying them in blocks (as matrix
// products) reorders ring operations only, so the value is the same.
namespace {

// Runs the elimination on e.a (n rows of e.ld values, zero padded), with the
// packing buffers starting at `pack`.
int32_t EliminateWorkingCopy(kernel::Elimination& e, uint32_t* pack, const BlockLayout& layout, int32_t n,
                             const EliminationOptions& options) {
  const InstructionSet set = Resolve(options.instructionSet);
  for (size_t t = 0; t < 2; ++t) {
    e.ws[t].packA = pack + t * layout.perThread;
    e.ws[t].packB = e.ws[t].packA + layout.packA;
  }

  // Without a thread to be had (a process or memory limit) the calling
  // thread does all the work the helper would share, to the same value.
  HelperThread helper(HelperPaysOff(static_cast<size_t>(n), kParallelMinOrder, options.threads),
                      options.startHelper);
  e.helper = helper.Running() ? &helper : nullptr;
  return static_cast<int32_t>(kernel::DetOfWorkingCopy(set, e));
}

}  // namespace

int32_t DetByElimination(const Tmatr& m, int32_t n, const EliminationOptions& options) {
  if (n < 1) return 0;
  const size_t N = static_cast<size_t>(n);
  // A zero first column makes the determinant 0. Seen before any copy, a
  // matrix that is mostly missing values (a file of empty lines) costs no
  // working memory.
  size_t first = 0;
  while (first < N && m[first][0] == 0) ++first;
  if (first == N) return 0;
  const BlockLayout layout = LayoutFor(N);
  kernel::Elimination e;
  e.n = N;
  e.ld = layout.ld;
  const PageBuffer block(layout.total * sizeof(uint32_t), false);
  e.a = block.as<uint32_t>();
  if (m.size() == N && m.Cols() == N && m.Stride() == e.ld) {
    // The same layout, padding included: one copy of the whole block.
    std::memcpy(e.a, m[0].data(), N * e.ld * sizeof(uint32_t));
  } else {
    for (size_t i = 0; i < N; ++i) {
      uint32_t* row = e.a + i * e.ld;
      std::memcpy(row, m[i].data(), N * sizeof(uint32_t));
      std::memset(row + N, 0, (e.ld - N) * sizeof(uint32_t));
    }
  }
  return EliminateWorkingCopy(e, e.a + layout.matrix, layout, n, options);
}

int32_t DetByEliminationInPlace(Tmatr& m, int32_t n, const EliminationOptions& options) {
  if (n < 1) return 0;
  const size_t N = static_cast<size_t>(n);
  const BlockLayout layout = LayoutFor(N);
  if (m.size() != N || m.Cols() != N || m.Stride() != layout.ld) return DetByElimination(m, n, options);
  kernel::Elimination e;
  e.n = N;
  e.ld = layout.ld;
  e.a = reinterpret_cast<uint32_t*>(m.Block());
  const PageBuffer pack(2 * layout.perThread * sizeof(uint32_t), false);
  return EliminateWorkingCopy(e, pack.as<uint32_t>(), layout, n, options);
}

size_t EliminationInPlaceMemoryBytes(int32_t n) {
  if (n < 1) return 0;
  return PageBuffer::Footprint(2 * LayoutFor(static_cast<size_t>(n)).perThread * sizeof(uint32_t));
}

}  // namespace detcalc
