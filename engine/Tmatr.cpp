// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "engine/Tmatr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/RoundUp.h"

namespace detcalc {

// Keeps an integer matrix as one padded block of values and an array of row views pointing into
// it. Allocate builds both together; Zero, the list constructor and the copy constructor go
// through it, while moves hand over block and views as a pair. Assigning a row copies values into
// its place and leaves its pointer and length alone, so rows of different lengths are refused with
// an exception.
TmatrRow& TmatrRow::operator=(const TmatrRow& other) {
  if (other.size_ != size_) throw std::invalid_argument("Tmatr: rows of different lengths");
  if (this != &other) std::memmove(values_, other.values_, size_ * sizeof(int32_t));
  return *this;
}

// Rows of 64-byte units (one cache line, 16 values), the unit the
// elimination's working copy is padded to as well.
size_t Tmatr::StrideFor(size_t cols) { return cols == 0 ? 0 : PaddedStride(cols, sizeof(int32_t), 64); }

size_t Tmatr::BytesFor(size_t rows, size_t cols) {
  const size_t bytes = rows * StrideFor(cols) * sizeof(int32_t);
  return bytes == 0 ? 0 : PageBuffer::Footprint(bytes);
}

void Tmatr::Allocate(size_t rows, size_t cols) {
  const size_t stride = StrideFor(cols);
  // Dividing instead of multiplying keeps the check itself from overflowing; a stride of 0 is
  // excluded first because it would divide by zero.
  if (stride != 0 && rows > SIZE_MAX / sizeof(int32_t) / stride) throw std::bad_alloc();
  const size_t bytes = rows * stride * sizeof(int32_t);
  PageBuffer block = bytes == 0 ? PageBuffer() : PageBuffer(bytes);
  std::unique_ptr<TmatrRow[]> index(new TmatrRow[rows]);
  auto* values = block.as<int32_t>();
  for (size_t i = 0; i < rows; ++i) {
    // These pointers are taken before block moves into block_, so they rely on a move of
    // PageBuffer keeping the address of its memory.
    index[i].values_ = values + i * stride;
    index[i].size_ = cols;
  }
  // Members change only after both allocations have succeeded, so a throw above leaves the matrix
  // as it was.
  block_ = std::move(block);
  cols_ = cols;
  stride_ = stride;
  rows_ = std::move(index);
  rowCount_ = rows;
}

void Tmatr::ZeroRows(size_t from, size_t to) {
  // With 10 rows, a request for [8, 20) clears rows 8 and 9; an empty or reversed range does
  // nothing.
  to = std::min(to, rowCount_);
  if (from >= to) return;
  block_.Clear(from * stride_ * sizeof(int32_t), (to - from) * stride_ * sizeof(int32_t));
}

Tmatr Tmatr::Zero(size_t rows, size_t cols) {
  Tmatr m;
  m.Allocate(rows, cols);
  return m;
}

Tmatr::Tmatr(std::initializer_list<std::initializer_list<int32_t>> rows) {
  const size_t cols = rows.size() == 0 ? 0 : rows.begin()->size();
  // The lengths are checked before the copy below, which would otherwise run past the end of a
  // shorter row.
  for (const auto& r : rows)
    if (r.size() != cols) throw std::invalid_argument("Tmatr: rows of different lengths");
  Allocate(rows.size(), cols);
  size_t i = 0;
  for (const auto& r : rows) std::copy(r.begin(), r.end(), rows_[i++].begin());
}

// Copies the values row by row into a fresh block; the views must point into the new block, so
// they are rebuilt, not copied.
Tmatr::Tmatr(const Tmatr& other) {
  Allocate(other.size(), other.cols_);
  for (size_t i = 0; i < rowCount_; ++i)
    std::copy(other.rows_[i].begin(), other.rows_[i].end(), rows_[i].begin());
}

Tmatr& Tmatr::operator=(const Tmatr& other) {
  if (this != &other) {
    // The copy is finished before the old contents are given up, so a failed allocation leaves
    // this matrix unchanged.
    Tmatr copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Tmatr::Tmatr(Tmatr&& other) noexcept
    : block_(std::move(other.block_)),
      cols_(std::exchange(other.cols_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      rows_(std::move(other.rows_)),
      rowCount_(std::exchange(other.rowCount_, 0)) {}

Tmatr& Tmatr::operator=(Tmatr&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    cols_ = std::exchange(other.cols_, 0);
    stride_ = std::exchange(other.stride_, 0);
    rows_ = std::move(other.rows_);
    rowCount_ = std::exchange(other.rowCount_, 0);
  }
  return *this;
}

Tmatr::~Tmatr() = default;

bool operator==(const Tmatr& a, const Tmatr& b) {
  // Column counts are ignored when neither matrix has rows, so 0 x 3 equals 0 x 5. Padding is not
  // compared.
  if (a.size() != b.size() || (a.size() > 0 && a.cols_ != b.cols_)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!std::equal(a[i].begin(), a[i].end(), b[i].begin())) return false;
  return true;
}

}  // namespace detcalc
