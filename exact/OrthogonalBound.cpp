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
// and 0 below, so det(T) = 1 whatever its other entries. Only G's norms must
// be bounded from above rigorously. G is computed as fl(A T); each entry is a
// dot product of length n, in any order, with or without fused
// multiply-adds, so |fl(A T) - A T| <= gamma_n |A| |T| entrywise with
// gamma_n = n u / (1 - n u), u = 2^-53 (Higham, Accuracy and Stability of
// Numerical Algorithms, 3.5). By Cauchy-Schwarz, the error in column j has
// norm at most gamma_n ||A||_F ||t_j||. So
//   ||g_j|| <= ||fl(g_j)|| + gamma_n ||A||_F ||t_j||,
// each norm on the right computed with relative error below 2 n u, which a
// factor (1 + 2^-20) covers for any order below 2^25; the logarithms and
// their sum are then good to far below one bit, and one bit is added.
#include "exact/OrthogonalBound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "exact/Dense.h"
#include "exact/ModularKernel.h"

namespace detcalc::bound {

namespace {

using modular::kBlock;
using modular::Matrix;

// Upper Cholesky factor of m in place (only its upper triangle is read and
// written); false if a pivot is not positive.
bool Cholesky(Matrix& m, InstructionSet set, const modular::Poll& poll) {
  const size_t n = m.n(), ld = m.ld();
  std::vector<double> panel(n * kBlock);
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
    dense::MulSub(m.row(kend) + kend, ld, panel.data(), kb, m.row(k0) + kend, ld, rest, ld - kend, kb, true,
                  set, poll);
  }
  return true;
}

// T = R'^-1 for the unit upper triangular R' held in r's upper triangle
// (its diagonal ignored), block column by block column from the bottom:
// T12 = -T11 R'12 T22. T's diagonal is exactly 1 and below it exactly 0.
void InvertUnitUpper(const Matrix& r, Matrix& t, InstructionSet set, const modular::Poll& poll) {
  const size_t n = r.n(), ld = r.ld();
  const size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<double> c, negT11(kBlock * kBlock);
  for (size_t b = blocks; b-- > 0;) {
    poll();
    const size_t k0 = b * kBlock, kend = std::min(k0 + kBlock, n), kb = kend - k0;
    for (size_t i = kend; i-- > k0;) {
      double* ti = t.row(i);
      ti[i] = 1;
      // t_i = e_i - sum over k > i of r'_ik t_k, within the block.
      for (size_t k = i + 1; k < kend; ++k) dense::AxpyRow(ti + k, t.row(k) + k, r.row(i)[k], kend - k, set);
    }
    if (kend == n) continue;
    const size_t cols = ld - kend, rest = n - kend;
    c.assign(kb * cols, 0.0);
    // C = -R'12 T22, then T12 = -(-T11) C.
    dense::MulSub(c.data(), cols, r.row(k0) + kend, ld, t.row(kend) + kend, ld, kb, cols, rest, false, set,
                  poll);
    for (size_t i = 0; i < kb; ++i)
      for (size_t k = 0; k < kb; ++k) negT11[i * kBlock + k] = -t.row(k0 + i)[k0 + k];
    dense::MulSub(t.row(k0) + kend, ld, negT11.data(), kBlock, c.data(), cols, kb, cols, kb, false, set);
  }
}

}  // namespace

int64_t OrthogonalBits(const int32_t* a, size_t n, InstructionSet set, const modular::Poll& poll) {
  if (n < 2 || n >= (size_t{1} << 25)) return -1;
  Matrix negA(n);
  double frobenius = 0;
  {
    long double squares = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        const double v = a[i * n + j];
        negA.row(i)[j] = -v;
        squares += static_cast<long double>(v) * v;
      }
    frobenius = static_cast<double>(std::sqrt(squares)) * (1 + 0x1p-20);
  }
  Matrix m(n);
  {
    Matrix at(n);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) at.row(j)[i] = a[i * n + j];
    // M = A^T A = 0 - A^T (-A), the upper triangle.
    dense::MulSub(m.data(), m.ld(), at.data(), at.ld(), negA.data(), negA.ld(), n, m.ld(), n, true, set,
                  poll);
  }
  if (!Cholesky(m, set, poll)) return -1;
  // R' = diag(R)^-1 R.
  for (size_t i = 0; i < n; ++i) {
    double* ri = m.row(i);
    const double inv = 1 / ri[i];
    for (size_t j = i + 1; j < n; ++j) ri[j] *= inv;
  }
  Matrix t(n);
  InvertUnitUpper(m, t, set, poll);
  m = Matrix(0);

  // Column norms of T, then of G = A T strip by strip.
  std::vector<double> tNorm2(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) tNorm2[j] += t.row(i)[j] * t.row(i)[j];
  constexpr size_t kStrip = 32;
  std::vector<double> g(n * kStrip);
  const double u = 0x1p-53;
  const double gamma = n * u / (1 - n * u);
  double bits = 0;
  for (size_t j0 = 0; j0 < n; j0 += kStrip) {
    std::fill(g.begin(), g.end(), 0.0);
    // T is zero below its diagonal: the rows past the strip add nothing.
    const size_t depth = std::min(n, j0 + kStrip);
    dense::MulSub(g.data(), kStrip, negA.data(), negA.ld(), t.row(0) + j0, t.ld(), n, kStrip, depth, false,
                  set, poll);
    for (size_t j = j0; j < depth; ++j) {
      double g2 = 0;
      for (size_t i = 0; i < n; ++i) g2 += g[i * kStrip + (j - j0)] * g[i * kStrip + (j - j0)];
      const double norm = std::sqrt(g2) * (1 + 0x1p-20) +
                          gamma * frobenius * std::sqrt(tNorm2[j]) * (1 + 0x1p-20) * (1 + 0x1p-20);
      if (!std::isfinite(norm) || !(norm > 0)) return -1;
      bits += std::log2(norm);
    }
  }
  if (!std::isfinite(bits)) return -1;
  return static_cast<int64_t>(std::ceil(bits + std::fabs(bits) * 1e-12 + 1));
}

}  // namespace detcalc::bound
