// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "engine/Hadamard.h"

#include <cmath>

#include "engine/MayWrap.h"

namespace detcalc {
namespace hadamard {

// Each square is below 2^62 and there are far fewer than 2^64 of them, so
// every sum is exact.
Wide SquaredNorm(const int32_t* v, size_t count) {
  Wide sum = 0;
  for (size_t j = 0; j < count; ++j) sum += static_cast<Wide>(int64_t{v[j]} * v[j]);
  return sum;
}

std::vector<Wide> SquaredNorms(const int32_t* a, size_t lda, size_t rows, size_t cols, bool columns) {
  std::vector<Wide> out(columns ? cols : rows, 0);
  if (!columns) {
    for (size_t i = 0; i < rows; ++i) out[i] = SquaredNorm(a + i * lda, cols);
    return out;
  }
  // Row by row, so that the matrix is read in the order it lies.
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < cols; ++j) out[j] += static_cast<Wide>(int64_t{a[i * lda + j]} * a[i * lda + j]);
  return out;
}

// Each conversion and logarithm is good to far better than 2^-40, so one
// bit of margin covers their errors for any practical order.
int64_t BitsOfProduct(const std::vector<double>& log2Squared) {
  double sum = 0;
  for (const double l : log2Squared) sum += 0.5 * l;
  return static_cast<int64_t>(std::ceil(sum * (1 + 1e-12) + 1e-9 * double(log2Squared.size()) + 1));
}

int64_t Log2NormProduct(const std::vector<Wide>& squared) {
  std::vector<double> log2Squared(squared.size(), 0.0);
  for (size_t i = 0; i < squared.size(); ++i)
    if (squared[i] > 1) log2Squared[i] = std::log2(static_cast<double>(squared[i]));
  return BitsOfProduct(log2Squared);
}

bool ProductBelow2To31(const std::vector<Wide>& squared) {
  constexpr Wide kSquaredLimit = Wide{1} << 62;
  bool saturated = false;
  Wide product = 1;
  for (const Wide s : squared) {
    if (s == 0) return true;
    if (saturated) continue;  // keep looking for a zero line
    // Both factors are below 2^62, so the product fits in 124 bits; every
    // nonzero factor is at least 1, so the running product never shrinks.
    product = s >= kSquaredLimit ? kSquaredLimit : product * s;
    if (product >= kSquaredLimit) saturated = true;
  }
  return !saturated;
}

std::vector<Wide> AtLeastOne(std::vector<Wide> v) {
  for (Wide& s : v)
    if (s == 0) s = 1;
  return v;
}

}  // namespace hadamard

bool MayWrap(const Tmatr& m, int32_t n) {
  if (n < 1) return false;
  const auto order = static_cast<size_t>(n);
  return !hadamard::ProductBelow2To31(hadamard::SquaredNorms(m.Block(), m.Stride(), order, order, false)) &&
         !hadamard::ProductBelow2To31(hadamard::SquaredNorms(m.Block(), m.Stride(), order, order, true));
}

}  // namespace detcalc
