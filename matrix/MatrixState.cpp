// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/MatrixState.h"

#include <algorithm>
#include <cstdint>

#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

namespace {

constexpr uint64_t kUnlimited = UINT64_MAX;

}  // namespace

uint64_t ExecuteMemoryBytes(int64_t n, bool keepValues) {
  if (n <= 0) return 0;
  if (n > (int64_t{1} << 24)) return kUnlimited;  // a petabyte and more: beyond any machine
  const auto order = static_cast<size_t>(n);
  const auto det = static_cast<int32_t>(n);
  return Tmatr::BytesFor(order, order) + order * sizeof(TmatrRow) +
         (keepValues ? DetMemoryBytes(det) : DetInPlaceMemoryBytes(det));
}

void ResizeMatrix(MatrixState& state, int64_t n) {
  if (n < 0) n = 0;
  // A matrix up to order 64 takes less than 40 KB: not worth asking the system.
  ResizeMatrix(state, n, n <= 64 ? kUnlimited : AvailableMemory());
}

void ResizeMatrix(MatrixState& state, int64_t n, uint64_t available) {
  if (n < 0) n = 0;
  // Checked before allocating: memory that the system promises lazily would
  // otherwise run out while the matrix is being filled, or during Execute's
  // working copy, and end the process without a word.
  if (n > INT32_MAX || ExecuteMemoryBytes(n, state.KeepValues) > available) throw EOutOfMemory();

  const auto order = static_cast<size_t>(n);
  if (order == state.Matrix.size() && order == state.Matrix.Cols()) {
    state.Order = static_cast<int32_t>(n);  // every element overlaps: nothing changes
    return;
  }
  // A fresh matrix is zero without being written; only the overlap is copied.
  Tmatr resized = Tmatr::Zero(order, order);
  const size_t keepRows = std::min(order, state.Matrix.size());
  const size_t keepCols = std::min(order, state.Matrix.Cols());
  for (size_t i = 0; i < keepRows; ++i)
    std::copy(state.Matrix[i].begin(), state.Matrix[i].begin() + keepCols, resized[i].begin());
  state.Matrix = std::move(resized);
  state.Order = static_cast<int32_t>(n);
}

}  // namespace detcalc
