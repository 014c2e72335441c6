#include "engine/DetElimination.h"

#include <bit>
#include <utility>

namespace detcalc {

namespace {

// Inverse of an odd number modulo 2^32 by Newton's iteration: each step
// doubles the number of correct low bits, starting from 3 (x = u is its own
// inverse modulo 8).
uint32_t InverseOdd(uint32_t u) {
  uint32_t x = u;
  for (int i = 0; i < 4; ++i) x *= 2u - u * x;
  return x;
}

}  // namespace

// Gaussian elimination in Z/2^32. Invariant: before column k is processed,
// rows k..n-1 of every column < k are zero, and the determinant equals
// sign * (product of pivots so far) * det(trailing block). A pivot need not be
// invertible: choosing the entry with the fewest trailing zero bits makes every
// other entry of the column a multiple of 2^v, so (a >> v) * u^-1 is an exact
// quotient and the row operation leaves the determinant unchanged.
int32_t DetByElimination(const Tmatr& m, int32_t n) {
  const size_t N = static_cast<size_t>(n);
  std::vector<uint32_t> a(N * N);
  for (size_t i = 0; i < N; ++i)
    for (size_t j = 0; j < N; ++j) a[i * N + j] = static_cast<uint32_t>(m[i][j]);

  uint32_t det = 1;
  int zeros = 0;  // trailing zero bits of the product of pivots so far
  for (size_t k = 0; k < N; ++k) {
    size_t best = N;
    int bestTz = 32;
    for (size_t i = k; i < N; ++i) {
      const uint32_t v = a[i * N + k];
      if (v == 0) continue;
      const int tz = std::countr_zero(v);
      if (tz < bestTz) {
        bestTz = tz;
        best = i;
        if (tz == 0) break;
      }
    }
    if (best == N) return 0;
    zeros += bestTz;
    if (zeros >= 32) return 0;
    if (best != k) {
      for (size_t j = k; j < N; ++j) std::swap(a[k * N + j], a[best * N + j]);
      det = 0u - det;
    }
    const uint32_t p = a[k * N + k];
    det *= p;
    const uint32_t uInv = InverseOdd(p >> bestTz);
    const uint32_t* pivotRow = &a[k * N];
    for (size_t i = k + 1; i < N; ++i) {
      uint32_t* row = &a[i * N];
      const uint32_t f = (row[k] >> bestTz) * uInv;
      if (f == 0) continue;
      for (size_t j = k; j < N; ++j) row[j] -= f * pivotRow[j];
    }
  }
  return static_cast<int32_t>(det);
}

}  // namespace detcalc
