// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Determinant of a square integer matrix in 32-bit two's-complement arithmetic.
//
// The value is defined by the cofactor expansion along the first column with
// every product and sum wrapping modulo 2^32. Since those are ring operations,
// that value is the exact integer determinant reduced into [-2^31, 2^31 - 1];
// any method that computes exactly that residue gives the same answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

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
// elimination works on them: the block starts on a 2 MiB page when large,
// each row is padded with zeros up to the stride, and a fresh matrix is
// zero without having been written (its pages are touched first by whoever
// fills it). Copies are deep.
class Tmatr {
 public:
  using value_type = TmatrRow;
  using iterator = TmatrRow*;
  using const_iterator = const TmatrRow*;

  Tmatr() = default;
  // `rows` rows, each a copy of `row` (so `row.size()` columns).
  Tmatr(size_t rows, const std::vector<int32_t>& row);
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
  int32_t* Block() { return block_; }

  // Padded row length for `cols` columns (a multiple of 16).
  static size_t StrideFor(size_t cols);
  // Bytes that a rows x cols matrix takes.
  static size_t BytesFor(size_t rows, size_t cols);

  friend bool operator==(const Tmatr& a, const Tmatr& b);

 private:
  void Allocate(size_t rows, size_t cols);
  void Release();

  int32_t* block_ = nullptr;
  size_t bytes_ = 0;
  bool mapped_ = false;
  size_t cols_ = 0;
  size_t stride_ = 0;
  std::unique_ptr<TmatrRow[]> rows_;
  size_t rowCount_ = 0;
};

// Determinant of the top-left n x n block of m. An order below 1 gives 0.
// Never changes m. Picks the fastest method for the order.
int32_t Det(const Tmatr& m, int32_t n);

// The same value, computed in m's own block where m is exactly n x n: m's
// values are lost (it still holds n rows of n values), and no copy is made.
int32_t DetInPlace(Tmatr& m, int32_t n);

// Bytes that Det allocates, at most, for a matrix of order n (beyond the
// caller's matrix, which it only reads).
size_t DetMemoryBytes(int32_t n);
// The same for DetInPlace.
size_t DetInPlaceMemoryBytes(int32_t n);

// The cofactor expansion along column 0, recursive on the order: the method
// that defines the result. Cost grows as n!, so only small orders use it.
int32_t DetByExpansion(const Tmatr& m, int32_t n);

// m without row `row` and without column 0: a matrix of order n - 1.
Tmatr Minor(const Tmatr& m, int32_t row, int32_t n);

// +1 for an even row index, -1 for an odd one.
int32_t CofactorSign(int32_t row);

}  // namespace detcalc
