// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Why the bound holds. For any unit upper triangular T, det(A T) = det(A),
// and Hadamard's inequality over the columns g_j of G = A T gives
// |det(A)| <= prod ||g_j||. Hadamard's bound for A itself is the case T = I;
// it is far from |det(A)| when the columns of A lean on each other, by about
// n/2 * log2(e) bits for random matrices. With T = R^-1 diag(R), R the
// Cholesky factor of A^T A, the columns of A T are nearly orthogonal and the
// product of their norms is |det(A)| to a few parts in a million.
//
// T comes from floating-point arithmetic, but nothing depends on its
// accuracy: it is an exact matrix of doubles with exactly 1 on its diagonal
// and 0 below, both stored as such, so det(T) = 1 whatever its other
// entries. Only G's norms must be bounded from above rigorously. G is
// computed as fl(A T), a block of rows at a time; each entry is a dot
// product of length n, in any order, with or without fused multiply-adds
// (some of its terms with T's zeros may be left out: a shorter sum, with
// no larger error), so |fl(A T) - A T| <= gamma_n |A| |T| entrywise with
// gamma_n = n u / (1 - n u), u = 2^-53 (Higham, Accuracy and Stability of
// Numerical Algorithms, 3.5). By Cauchy-Schwarz, the error in column j has
// norm at most gamma_n ||A||_F ||t_j||. So
//   ||g_j|| <= ||fl(g_j)|| + gamma_n ||A||_F ||t_j||,
// each norm on the right computed with relative error below 2 n u (a sum of
// n squares, carried from one block of rows to the next, then a square
// root), which a factor (1 + 2^-20) covers for any order below 2^25; the
// logarithms and their sum are then good to far below one bit, and one bit
// is added.
#include "exact/OrthogonalBound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Hadamard.h"
#include "exact/Dense.h"
#include "exact/ModularKernel.h"
#include "platform/PageBuffer.h"

namespace detcalc::bound {

namespace {

using modular::kBlock;
using modular::Matrix;

// Upper Cholesky factor of m in place (only its upper triangle is read and
// written); false if a pivot is not positive.
bool Cholesky(Matrix& m, InstructionSet set, const modular::Poll& poll) {
  const size_t n = m.n(), ld = m.ld();
  const PageBuffer panelBuffer(n * kBlock * sizeof(double), false, true);
  double* const panel = panelBuffer.as<double>();
  for (size_t k0 = 0; k0 < n; k0 += kBlock) {
    const size_t kend = std::min(k0 + kBlock, n);
    for (size_t k = k0; k < kend; ++k) {
      double* rk = m.row(k);
      if (!(rk[k] > 0) || !std::isfinite(rk[k])) return false;
      const double r = std::sqrt(rk[k]);
      rk[k] = r;
      const double inv = 1 / r;
      for (size_t j = k + 1; j < n; ++j) rk[j] *= inv;
      for (size_t i = k + 1; i < kend; ++i) dense::AxpyRow(m.row(i) + i, rk + i, rk[i], n - i, set);
    }
    if (kend == n) break;
    // M22 -= R12^T R12, the upper triangle.
    const size_t kb = kend - k0, rest = n - kend;
    for (size_t i = 0; i < rest; ++i)
      for (size_t k = 0; k < kb; ++k) panel[i * kb + k] = m.row(k0 + k)[kend + i];
    dense::MulSub(m.row(kend) + kend, ld, panel, kb, m.row(k0) + kend, ld, rest, ld - kend, kb, true, set,
                  poll);
  }
  return true;
}

// C (m x ncols, rows ldc apart) -= A (m x n) B, for B (n x ncols, rows
// ldb apart, ncols a multiple of 32, every row readable that far) zero below
// its diagonal, its origin on it: the 64 rows of B from k0 on meet only its
// columns from k0 on, so the products with those zeros are left out. Each
// entry of C still takes its terms one by one in the order of k.
void MulSubUpperRight(double* c, size_t ldc, const double* a, size_t lda, const double* b, size_t ldb,
                      size_t m, size_t ncols, size_t n, InstructionSet set, const modular::Poll& poll) {
  for (size_t k0 = 0; k0 < n; k0 += kBlock)
    dense::MulSub(c + k0, ldc, a + k0, lda, b + k0 * ldb + k0, ldb, m, ncols - k0, std::min(kBlock, n - k0),
                  false, set, poll);
}

// T = R'^-1 in place over the unit upper triangular R' that m holds (1 on
// its diagonal and 0 below it, both exact), block row by block row from the
// bottom: T11 = R'11^-1, then T12 = -T11 R'12 T22 over R'12 once R'12 T22
// is formed. The ones on the diagonal and the zeros below it stay as R'
// had them.
void InvertUnitUpper(Matrix& m, InstructionSet set, const modular::Poll& poll) {
  const size_t n = m.n(), ld = m.ld();
  const size_t blocks = (n + kBlock - 1) / kBlock;
  const PageBuffer cBuffer(kBlock * ld * sizeof(double), false, true);
  double* const c = cBuffer.as<double>();
  std::vector<double> negT11(kBlock * kBlock);
  for (size_t b = blocks; b-- > 0;) {
    poll();
    const size_t k0 = b * kBlock, kend = std::min(k0 + kBlock, n), kb = kend - k0;
    std::fill(negT11.begin(), negT11.end(), 0.0);
    for (size_t i = kb; i-- > 0;) {
      double* ti = negT11.data() + i * kBlock;
      ti[i] = -1;
      // -t_i = -e_i - sum over k > i of r'_ik (-t_k), within the block.
      for (size_t k = i + 1; k < kb; ++k)
        dense::AxpyRow(ti + k, negT11.data() + k * kBlock + k, m.row(k0 + i)[k0 + k], kb - k, set);
    }
    for (size_t i = 0; i < kb; ++i)
      for (size_t k = i + 1; k < kb; ++k) m.row(k0 + i)[k0 + k] = -negT11[i * kBlock + k];
    if (kend == n) continue;
    const size_t cols = ld - kend, rest = n - kend;
    std::fill(c, c + kb * cols, 0.0);
    // C = -R'12 T22, then T12 = -(-T11) C over R'12.
    MulSubUpperRight(c, cols, m.row(k0) + kend, ld, m.row(kend) + kend, ld, kb, cols, rest, set, poll);
    for (size_t i = 0; i < kb; ++i) std::fill(m.row(k0 + i) + kend, m.row(k0 + i) + ld, 0.0);
    dense::MulSub(m.row(k0) + kend, ld, negT11.data(), kBlock, c, cols, kb, cols, kb, false, set);
  }
}

// Rows [i0, i0 + rows) of the n x n integers a, negated, into p (rows ld
// apart; its columns from n on stay zero).
void LoadNegatedRows(const int32_t* a, size_t n, size_t i0, size_t rows, double* p, size_t ld) {
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < n; ++j) p[i * ld + j] = -static_cast<double>(a[(i0 + i) * n + j]);
}

}  // namespace

int64_t OrthogonalBits(const int32_t* a, size_t n, InstructionSet set, const modular::Poll& poll) {
  if (n < 2 || n >= (size_t{1} << 25)) return -1;
  Matrix m(n);
  const size_t ld = m.ld();
  // A block of rows of A at a time: -A's rows, and A's transposed for M.
  // Its height is a multiple of the micro-kernels' rows (4 and 6) and of 64.
  constexpr size_t kRows = 192;
  // Both come in whole pages at once: a page fault each costs more than
  // filling the page.
  const PageBuffer rowsBuffer(kRows * ld * sizeof(double), true, true);
  const PageBuffer workBuffer(kRows * ld * sizeof(double), false, true);
  double* const p = rowsBuffer.as<double>();
  double* const pt = workBuffer.as<double>();
  double frobenius = 0;
  {
    // M = A^T A = sum over the row blocks of 0 - A_rows^T (-A_rows), the
    // upper triangle, taking the terms of each entry in the order of A's
    // rows, as one product over the whole of A would. ||A||_F^2 is summed
    // exactly.
    hadamard::Wide squares = 0;
    for (size_t i0 = 0; i0 < n; i0 += kRows) {
      poll();
      const size_t rows = std::min(kRows, n - i0);
      LoadNegatedRows(a, n, i0, rows, p, ld);
      for (size_t i = 0; i < rows; ++i) squares += hadamard::SquaredNorm(a + (i0 + i) * n, n);
      // A cache line of each row at a time, both ways.
      for (size_t j0 = 0; j0 < n; j0 += 8)
        for (size_t i = 0; i < rows; ++i)
          for (size_t j = j0; j < std::min(j0 + 8, n); ++j) pt[j * kRows + i] = -p[i * ld + j];
      dense::MulSub(m.data(), ld, pt, kRows, p, ld, n, ld, rows, true, set, poll);
    }
    frobenius = static_cast<double>(std::sqrt(static_cast<long double>(squares))) * (1 + 0x1p-20);
  }
  if (!Cholesky(m, set, poll)) return -1;
  // R' = diag(R)^-1 R, with its unit diagonal and the zeros below it (the
  // products left garbage there) stored, exactly.
  for (size_t i = 0; i < n; ++i) {
    if (i % kRows == 0) poll();
    double* ri = m.row(i);
    const double inv = 1 / ri[i];
    std::fill(ri, ri + i, 0.0);
    ri[i] = 1;
    for (size_t j = i + 1; j < n; ++j) ri[j] *= inv;
  }
  InvertUnitUpper(m, set, poll);
  const Matrix& t = m;

  // Column norms of T, then of G = A T a block of rows at a time.
  std::vector<double> tNorm2(n, 0.0), g2(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    if (i % kRows == 0) poll();
    for (size_t j = i; j < n; ++j) tNorm2[j] += t.row(i)[j] * t.row(i)[j];
  }
  double* const g = workBuffer.as<double>();
  for (size_t i0 = 0; i0 < n; i0 += kRows) {
    poll();
    const size_t rows = std::min(kRows, n - i0);
    LoadNegatedRows(a, n, i0, rows, p, ld);
    std::fill(g, g + rows * ld, 0.0);
    MulSubUpperRight(g, ld, p, ld, t.data(), ld, rows, ld, n, set, poll);
    // The squares of each column add up in the order of its rows.
    for (size_t i = 0; i < rows; ++i) {
      const double* gi = g + i * ld;
      for (size_t j = 0; j < n; ++j) g2[j] += gi[j] * gi[j];
    }
  }
  const double u = 0x1p-53;
  const double gamma = n * u / (1 - n * u);
  double bits = 0;
  for (size_t j = 0; j < n; ++j) {
    const double norm = std::sqrt(g2[j]) * (1 + 0x1p-20) +
                        gamma * frobenius * std::sqrt(tNorm2[j]) * (1 + 0x1p-20) * (1 + 0x1p-20);
    if (!std::isfinite(norm) || !(norm > 0)) return -1;
    bits += std::log2(norm);
  }
  if (!std::isfinite(bits)) return -1;
  return static_cast<int64_t>(std::ceil(bits + std::fabs(bits) * 1e-12 + 1));
}

}  // namespace detcalc::bound
