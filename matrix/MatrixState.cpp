// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/MatrixState.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "matrix/ResultCodes.h"

namespace detcalc {

uint64_t MatrixMemoryLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 30;
  // A quarter: Det takes a working copy of the same size, and the rest of the
  // process and the system need room too.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4;
}

void ResizeMatrix(MatrixState& state, int64_t n) {
  if (n < 0) n = 0;
  // Checked before allocating: memory that the system promises lazily would
  // otherwise run out while the rows are being zeroed, and end the process.
  const uint64_t cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
  if (n > INT32_MAX || cells > MatrixMemoryLimit() / sizeof(int32_t)) throw EOutOfMemory();

  const size_t order = static_cast<size_t>(n);
  Tmatr resized(order);
  const size_t keepRows = std::min(order, state.Matrix.size());
  for (size_t i = 0; i < order; ++i) {
    auto& row = resized[i];
    if (i < keepRows) {
      const auto& old = state.Matrix[i];
      row.assign(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(std::min(order, old.size())));
    }
    row.resize(order, 0);
  }
  state.Matrix = std::move(resized);
  state.Order = static_cast<int32_t>(n);
}

}  // namespace detcalc
