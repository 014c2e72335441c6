// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The integer matrix that every part of the program hands around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/PageBuffer.h"

namespace detcalc {

// One row of a Tmatr: its values, in place.
class TmatrRow {
 public:
  using value_type = int32_t;
  using iterator = int32_t*;
  using const_iterator = const int32_t*;

  // A row is a place in its matrix: it is never copied out as a view, and
  // assigning one row to another copies the values (rows of one length).
  TmatrRow(const TmatrRow&) = delete;
  TmatrRow& operator=(const TmatrRow& other);

  size_t size() const { return size_; }
  int32_t* data() { return values_; }
  const int32_t* data() const { return values_; }
  int32_t& operator[](size_t j) { return values_[j]; }
  const int32_t& operator[](size_t j) const { return values_[j]; }
  int32_t* begin() { return values_; }
  int32_t* end() { return values_ + size_; }
  const int32_t* begin() const { return values_; }
  const int32_t* end() const { return values_ + size_; }

 private:
  friend class Tmatr;
  TmatrRow() = default;

  int32_t* values_ = nullptr;
  size_t size_ = 0;
};

// A matrix as an array of rows; Matrix[i][j] is row i, column j, both from 0.
// The rows lie in one block, `Stride()` values apart, laid out as the
// elimination works on them, in one PageBuffer: the block starts on a 2 MiB
// page when large, each row is padded with zeros up to the stride, and a
// fresh large matrix is zero without having been written (its pages are
// touched first by whoever fills it). Copies are deep.
class Tmatr {
 public:
  using value_type = TmatrRow;
  using iterator = TmatrRow*;
  using const_iterator = const TmatrRow*;

  Tmatr() = default;
  // Rows of equal length, as in {{1, 2}, {3, 4}}.
  Tmatr(std::initializer_list<std::initializer_list<int32_t>> rows);
  // `rows` x `cols`, all zero.
  static Tmatr Zero(size_t rows, size_t cols);

  Tmatr(const Tmatr& other);
  Tmatr& operator=(const Tmatr& other);
  Tmatr(Tmatr&& other) noexcept;
  Tmatr& operator=(Tmatr&& other) noexcept;
  ~Tmatr();

  size_t size() const { return rowCount_; }
  bool empty() const { return rowCount_ == 0; }
  size_t Cols() const { return cols_; }
  size_t Stride() const { return stride_; }
  TmatrRow& operator[](size_t i) { return rows_[i]; }
  const TmatrRow& operator[](size_t i) const { return rows_[i]; }
  TmatrRow* begin() { return rows_.get(); }
  TmatrRow* end() { return rows_.get() + rowCount_; }
  const TmatrRow* begin() const { return rows_.get(); }
  const TmatrRow* end() const { return rows_.get() + rowCount_; }

  // The whole block: size() rows of Stride() values.
  int32_t* Block() { return block_.as<int32_t>(); }
  const int32_t* Block() const { return block_.as<int32_t>(); }

  // Sets rows [from, to) to zero, padding included, giving their memory back
  // where it can (PageBuffer::Clear).
  void ZeroRows(size_t from, size_t to);

  // Padded row length for `cols` columns (a multiple of 16).
  static size_t StrideFor(size_t cols);
  // Bytes that a rows x cols matrix takes.
  static size_t BytesFor(size_t rows, size_t cols);

  friend bool operator==(const Tmatr& a, const Tmatr& b);

 private:
  void Allocate(size_t rows, size_t cols);

  PageBuffer block_;
  size_t cols_ = 0;
  size_t stride_ = 0;
  std::unique_ptr<TmatrRow[]> rows_;
  size_t rowCount_ = 0;
};

}  // namespace detcalc
