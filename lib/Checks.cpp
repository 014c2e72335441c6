// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "lib/Checks.h"

#include <cstdint>

#include "detcalc/detcalc.h"
#include "engine/Det.h"
#include "engine/Tmatr.h"
#include "lib/Detail.h"
#include "platform/SystemMemory.h"

namespace detcalc::lib {

bool LastEntryWithin(const void* a, size_t n, size_t rowStride, size_t count, size_t matrixStride,
                     size_t size) {
  const size_t last = n - 1;
  size_t offset = 0, stack = 0;
  // The builtins return true on overflow and || stops at the first, so each step starts from a
  // valid product. With n = 3, rowStride = 4, count = 1 and size = 4, the last entry is 2 * 4 + 2
  // = 10 entries in, or 40 bytes.
  return !(__builtin_mul_overflow(last, rowStride, &offset) ||
           __builtin_add_overflow(offset, last, &offset) ||
           __builtin_mul_overflow(count - 1, matrixStride, &stack) ||
           __builtin_add_overflow(offset, stack, &offset) || __builtin_mul_overflow(offset, size, &offset) ||
           offset > static_cast<size_t>(PTRDIFF_MAX) - size ||
           reinterpret_cast<uintptr_t>(a) > UINTPTR_MAX - offset - size);
}

int CheckMatrix(const void* a, size_t n, size_t rowStride, size_t size) {
  // An empty matrix has no entry to read, so a may be NULL and row_stride anything; this must come
  // before those checks.
  if (n == 0) return DETCALC_OK;
  if (a == nullptr) return SetDetail("a is NULL");
  if (n > INT32_MAX) return SetDetail("n is %zu, above %d", n, INT32_MAX);
  if (rowStride < n) return SetDetail("row_stride is %zu, below n = %zu", rowStride, n);
  // One matrix: with count 1 the matrix stride is multiplied by 0. n is already at least 1 here,
  // as n - 1 requires.
  if (!LastEntryWithin(a, n, rowStride, 1, 0, size))
    return SetDetail("n = %zu rows, row_stride = %zu entries apart, pass the end of the address space", n,
                     rowStride);
  return DETCALC_OK;
}

int Det32MemoryGate(size_t n) {
  if (n <= 64) return DETCALC_OK;
  // The cast to int32_t relies on CheckMatrix having bounded n first.
  const uint64_t needed =
      Tmatr::BytesFor(n, n) + n * sizeof(TmatrRow) + DetInPlaceMemoryBytes(static_cast<int32_t>(n));
  if (needed <= AvailableMemory()) return DETCALC_OK;
  SetDetail("order %zu needs about %llu MB", n, static_cast<unsigned long long>(needed >> 20));
  return DETCALC_ERROR_NO_MEMORY;
}

}  // namespace detcalc::lib
