// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Elimination modulo a prime p < 2^23 in doubles, written once and compiled
// once per instruction set. ModularKernel.cpp includes this file several
// times (hence no include guard), each time with its own namespace and
// target:
//   MK_NS      namespace for this copy
//   MK_TARGET  GCC target string
//   MK_W       lanes (double) of one native vector
//   MK_MR      rows of the register-blocked micro-kernel
//   MK_NV      native vectors across one micro-kernel row (NR = W * NV)
//
// Everything here carries the target attribute and calls no library code, so
// no wider instruction can leak into code that must run on any x86-64.
//
// Reduction. v - rint(v / p) * p maps an integer |v| < 2^53 to its residue in
// the symmetric range; rint is taken as (v * pinv + 1.5 * 2^52) - 1.5 * 2^52.
// v * pinv differs from v / p by less than 2^53 / p * 2^-52 <= 2^-11 for
// p > 2^12, so the quotient is within 1/2 + 2^-11 of v / p and the result
// lies within p/2 + 1 of zero; a residue of 0 always comes out as exactly 0.
// All values stay integers below 2^53, so every product and sum is exact
// whether or not the compiler fuses them.

#define MK_FN __attribute__((target(MK_TARGET))) static

namespace MK_NS {

constexpr size_t kW = MK_W;
constexpr size_t kMR = MK_MR;
constexpr size_t kNV = MK_NV;
constexpr size_t kNR = kW * kNV;
static_assert(32 % kNR == 0, "column strips must divide the row padding");

typedef double V __attribute__((vector_size(MK_W * 8), aligned(8)));

constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52

MK_FN double Red(double v, double p, double pinv) {
  const double q = (v * pinv + kRound) - kRound;
  return v - q * p;
}

MK_FN V RedV(V v, double p, double pinv) {
  const V q = (v * pinv + kRound) - kRound;
  return v - q * p;
}

MK_FN void ReduceRange(double* v, size_t len, double p, double pinv) {
  size_t j = 0;
  for (; j + kW <= len; j += kW) {
    V* w = reinterpret_cast<V*>(v + j);
    *w = RedV(*w, p, pinv);
  }
  for (; j < len; ++j) v[j] = Red(v[j], p, pinv);
}

// dst[0, len) -= l * src[0, len), without reduction.
MK_FN void Axpy(double* dst, const double* src, double l, size_t len) {
  size_t j = 0;
  for (; j + kW <= len; j += kW) {
    V* d = reinterpret_cast<V*>(dst + j);
    *d -= l * *reinterpret_cast<const V*>(src + j);
  }
  for (; j < len; ++j) dst[j] -= l * src[j];
}

// The sum of the W lanes of v, as a tree.
MK_FN double Lanes(V v) {
  double part[kW];
  for (size_t l = 0; l < kW; ++l) part[l] = v[l];
  for (size_t w = kW / 2; w > 0; w /= 2)
    for (size_t l = 0; l < w; ++l) part[l] += part[l + w];
  return part[0];
}

// W ones then W zeros: loading W values from (kMask + W - r) gives a vector
// whose first r lanes are 1.
struct MaskTable {
  double v[2 * kW];
  constexpr MaskTable() : v() {
    for (size_t l = 0; l < kW; ++l) v[l] = 1;
  }
};
alignas(64) constexpr MaskTable kMask;

// W narrow integers (or floats) widened to doubles; the compiler's generic
// lowering of these conversions goes element by element or half by half, so
// the wide sets name the instruction.
template <typename T>
MK_FN V Widen(const T* p) {
#if MK_W == 8
  // The masked forms: the plain ones start from an undefined register,
  // which GCC 12 warns about.
  constexpr __mmask8 kAll = 0xff;
  if constexpr (sizeof(T) == 1) {
    return _mm512_maskz_cvtepi32_pd(kAll, 
        _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  } else if constexpr (sizeof(T) == 2 && static_cast<T>(-1) < 0) {
    return _mm512_maskz_cvtepi32_pd(kAll, 
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  } else if constexpr (sizeof(T) == 2) {
    return _mm512_maskz_cvtepi32_pd(kAll, 
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  } else {  // float
    return _mm512_maskz_cvtps_pd(kAll, _mm256_loadu_ps(reinterpret_cast<const float*>(p)));
  }
#elif MK_W == 4
  if constexpr (sizeof(T) == 1) {
    int32_t word;
    __builtin_memcpy(&word, p, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(word)));
  } else if constexpr (sizeof(T) == 2 && static_cast<T>(-1) < 0) {
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  } else if constexpr (sizeof(T) == 2) {
    return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  } else {  // float
    return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
  }
#else
  V out;
  for (size_t l = 0; l < kW; ++l) out[l] = static_cast<double>(p[l]);
  return out;
#endif
}

// The sum of a[k] * b[k] over len residues, reduced, a in single precision
// (exact for residues). Each lane of the four accumulators takes one
// product per 4 * W values and is reduced after 64. The last partial vector
// is read whole and masked, so a and b must be readable (and finite) up to
// len rounded up to W.
MK_FN double DotModF(const float* a, const double* b, size_t len, double p, double pinv) {
  V acc[4] = {};
  size_t j = 0;
  unsigned since = 0;
  for (; j + 4 * kW <= len; j += 4 * kW) {
    for (size_t v = 0; v < 4; ++v)
      acc[v] += Widen(a + j + v * kW) * *reinterpret_cast<const V*>(b + j + v * kW);
    if (++since == kBlock) {
      for (size_t v = 0; v < 4; ++v) acc[v] = RedV(acc[v], p, pinv);
      since = 0;
    }
  }
  for (size_t v = 0; j < len; j += kW, ++v) {
    V x = Widen(a + j);
    if (len - j < kW) x *= *reinterpret_cast<const V*>(kMask.v + kW - (len - j));
    acc[v] += x * *reinterpret_cast<const V*>(b + j);
  }
  const V sum = (RedV(acc[0], p, pinv) + RedV(acc[1], p, pinv)) +
                (RedV(acc[2], p, pinv) + RedV(acc[3], p, pinv));
  return Red(Lanes(sum), p, pinv);
}

typedef int32_t VI __attribute__((vector_size(4 * MK_W)));

// y[i] = sum over j of a[i][j] * x[j] for integers whose every partial sum
// stays below 2^53, so that the double sums are exact. The last partial
// vector of a row is read whole and masked: a and x must be readable up to
// n rounded up to W past the last row.
MK_FN V WidenInt32(const int32_t* p) {
#if MK_W == 8
  return _mm512_maskz_cvtepi32_pd(0xff, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
#elif MK_W == 4
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
#else
  V out;
  for (size_t l = 0; l < kW; ++l) out[l] = static_cast<double>(p[l]);
  return out;
#endif
}

// yh[i] = sum of a[i][j] xh[j] and yl[i] = sum of a[i][j] xl[j] in one pass
// over a, for 32-bit a; the caller keeps every partial sum below 2^53. The
// same reading past the row's end as MulDouble.
MK_FN void MulSplit(const int32_t* a, size_t n, const double* xh, const double* xl, double* yh,
                    double* yl) {
  for (size_t i = 0; i < n; ++i) {
    const int32_t* r = a + i * n;
    V h[2] = {}, l[2] = {};
    size_t j = 0;
    for (; j + 2 * kW <= n; j += 2 * kW)
      for (size_t v = 0; v < 2; ++v) {
        const V w = WidenInt32(r + j + v * kW);
        h[v] += w * *reinterpret_cast<const V*>(xh + j + v * kW);
        l[v] += w * *reinterpret_cast<const V*>(xl + j + v * kW);
      }
    for (; j < n; j += kW) {
      V w = WidenInt32(r + j);
      if (n - j < kW) w *= *reinterpret_cast<const V*>(kMask.v + kW - (n - j));
      h[0] += w * *reinterpret_cast<const V*>(xh + j);
      l[0] += w * *reinterpret_cast<const V*>(xl + j);
    }
    yh[i] = Lanes(h[0] + h[1]);
    yl[i] = Lanes(l[0] + l[1]);
  }
}

template <typename T>
MK_FN void MulDouble(const T* a, size_t n, const double* x, double* y) {
  for (size_t i = 0; i < n; ++i) {
    const T* r = a + i * n;
    V acc[4] = {};
    size_t j = 0;
    for (; j + 4 * kW <= n; j += 4 * kW)
      for (size_t v = 0; v < 4; ++v)
        acc[v] += Widen(r + j + v * kW) * *reinterpret_cast<const V*>(x + j + v * kW);
    for (size_t v = 0; j < n; j += kW, ++v) {
      V w = Widen(r + j);
      if (n - j < kW) w *= *reinterpret_cast<const V*>(kMask.v + kW - (n - j));
      acc[v] += w * *reinterpret_cast<const V*>(x + j);
    }
    y[i] = Lanes((acc[0] + acc[1]) + (acc[2] + acc[3]));
  }
}

// C (ROWS x NR, rows ld apart) -= L (ROWS x kb, rows ldl apart) * U (kb x NR,
// packed), then reduced. C enters reduced, and kb <= 64.
template <size_t ROWS, bool kReduce = true>
MK_FN void Tile(const double* l, size_t ldl, const double* u, size_t kb, double* c, size_t ld,
                double p, double pinv) {
  V acc[ROWS][kNV];
  for (size_t r = 0; r < ROWS; ++r)
    for (size_t v = 0; v < kNV; ++v) acc[r][v] = *reinterpret_cast<const V*>(c + r * ld + v * kW);
  for (size_t k = 0; k < kb; ++k) {
    V b[kNV];
    for (size_t v = 0; v < kNV; ++v) b[v] = *reinterpret_cast<const V*>(u + k * kNR + v * kW);
    for (size_t r = 0; r < ROWS; ++r) {
      const double lv = l[r * ldl + k];
      for (size_t v = 0; v < kNV; ++v) acc[r][v] -= lv * b[v];
    }
  }
  for (size_t r = 0; r < ROWS; ++r)
    for (size_t v = 0; v < kNV; ++v)
      *reinterpret_cast<V*>(c + r * ld + v * kW) = kReduce ? RedV(acc[r][v], p, pinv) : acc[r][v];
}

// Plain floating point: C (m x ncols, rows ldc apart) -= A (m x k) B (k x
// ncols), ncols a multiple of 32. With `upper`, only rows i < j + NR of each
// column strip starting at j are touched (an upper triangle, C's origin on
// its diagonal).
MK_FN void MulSub(double* c, size_t ldc, const double* a, size_t lda, const double* b, size_t ldb,
                  size_t m, size_t ncols, size_t k, bool upper, double* pack) {
  for (size_t k0 = 0; k0 < k; k0 += kBlock) {
    const size_t kb = k - k0 < kBlock ? k - k0 : kBlock;
    for (size_t j0 = 0; j0 < ncols; j0 += kNR) {
      for (size_t kk = 0; kk < kb; ++kk)
        for (size_t v = 0; v < kNV; ++v)
          *reinterpret_cast<V*>(pack + kk * kNR + v * kW) =
              *reinterpret_cast<const V*>(b + (k0 + kk) * ldb + j0 + v * kW);
      const size_t rows = upper && j0 + kNR < m ? j0 + kNR : m;
      size_t i = 0;
      for (; i + kMR <= rows; i += kMR)
        Tile<kMR, false>(a + i * lda + k0, lda, pack, kb, c + i * ldc + j0, ldc, 0, 0);
      for (; i < rows; ++i)
        Tile<1, false>(a + i * lda + k0, lda, pack, kb, c + i * ldc + j0, ldc, 0, 0);
    }
  }
}

MK_FN uint32_t MulModU(uint32_t a, uint32_t b, uint32_t p) {
  return static_cast<uint32_t>(uint64_t{a} * b % p);
}

MK_FN uint32_t InvModU(uint32_t a, uint32_t p) {
  int64_t t = 0, nt = 1, r = p, nr = a;
  while (nr != 0) {
    const int64_t q = r / nr;
    const int64_t t2 = t - q * nt;
    t = nt;
    nt = t2;
    const int64_t r2 = r - q * nr;
    r = nr;
    nr = r2;
  }
  return static_cast<uint32_t>(t < 0 ? t + p : t);
}

MK_FN uint32_t ResidueU(double v, uint32_t p) {
  const int64_t r = static_cast<int64_t>(v) % static_cast<int64_t>(p);
  return static_cast<uint32_t>(r < 0 ? r + p : r);
}

MK_FN double Symmetric(uint32_t r, uint32_t p) {
  return r > p / 2 ? static_cast<double>(r) - p : static_cast<double>(r);
}

// W = U^-1 for the kb x kb upper triangular U (rows ld apart, diagonal
// inverses given), into w (rows kBlock apart), reduced.
MK_FN void InvertUpper(const double* u, size_t ld, size_t kb, const double* inv, double* w,
                       double p, double pinv) {
  for (size_t i = kb; i-- > 0;) {
    double* row = w + i * kBlock;
    for (size_t j = 0; j < kBlock; ++j) row[j] = 0;
    // row = -sum over k > i of u[i][k] w[k]: at most 63 products each.
    for (size_t k = i + 1; k < kb; ++k) Axpy(row + k, w + k * kBlock + k, u[i * ld + k], kb - k);
    for (size_t j = i + 1; j < kb; ++j) row[j] = Red(Red(row[j], p, pinv) * inv[i], p, pinv);
    row[i] = inv[i];
  }
}

// Right-looking LU in blocks of kBlock columns: the block column is factored
// with row pivoting (any nonzero pivot will do modulo p), the block row of U
// is solved, and the trailing matrix takes one rank-kb update as a matrix
// product, reduced once at the end.
//
// The block column first looks for its pivots among its own kb rows only;
// when they all succeed, the rows below take their multipliers at once as
// L21 = A21 U11^-1, a matrix product, instead of one column at a time. A
// block that is singular on its own rows falls back to the search over all
// rows below. scratch holds n x kBlock values.
MK_FN uint32_t Factor(double* a, size_t n, size_t ld, uint32_t pu, int32_t* piv, double* pack,
                      double* scratch) {
  const double p = pu, pinv = 1.0 / p;
  uint32_t det = 1;
  bool negative = false;
  double inv[kBlock];
  for (size_t k0 = 0; k0 < n; k0 += kBlock) {
    const size_t kend = k0 + kBlock < n ? k0 + kBlock : n;
    // Rows that take part in the search and the column-wise elimination.
    size_t rowsEnd = kend;
    // The block column. Values below the diagonal take at most kBlock
    // updates before they are reduced as part of their column or row.
    for (size_t k = k0; k < kend; ++k) {
      size_t found = rowsEnd;
      for (size_t i = k; i < rowsEnd; ++i) {
        double& v = a[i * ld + k];
        v = Red(v, p, pinv);
        if (found == rowsEnd && v != 0) found = i;
      }
      if (found == rowsEnd && rowsEnd < n) {
        // Fall back: bring the rows below up to date with this block's
        // pivots so far, then search all of them.
        for (size_t i = kend; i < n; ++i) {
          double* ri = a + i * ld;
          for (size_t k2 = k0; k2 < k; ++k2) {
            const double l = Red(Red(ri[k2], p, pinv) * inv[k2 - k0], p, pinv);
            ri[k2] = l;
            Axpy(ri + k2 + 1, a + k2 * ld + k2 + 1, l, kend - k2 - 1);
          }
        }
        rowsEnd = n;
        found = n;
        for (size_t i = kend; i < n; ++i) {
          double& v = a[i * ld + k];
          v = Red(v, p, pinv);
          if (found == n && v != 0) found = i;
        }
      }
      if (found >= rowsEnd) return 0;
      piv[k] = static_cast<int32_t>(found);
      double* rk = a + k * ld;
      if (found != k) {
        double* rf = a + found * ld;
        for (size_t j = 0; j < ld; ++j) {
          const double t = rk[j];
          rk[j] = rf[j];
          rf[j] = t;
        }
        negative = !negative;
      }
      ReduceRange(rk + k + 1, kend - k - 1, p, pinv);
      const uint32_t pivot = ResidueU(rk[k], pu);
      det = MulModU(det, pivot, pu);
      inv[k - k0] = Symmetric(InvModU(pivot, pu), pu);
      for (size_t i = k + 1; i < rowsEnd; ++i) {
        double* ri = a + i * ld;
        const double l = Red(ri[k] * inv[k - k0], p, pinv);
        ri[k] = l;
        Axpy(ri + k + 1, rk + k + 1, l, kend - k - 1);
      }
    }
    if (rowsEnd < n) {
      // L21 = A21 U11^-1 = A21 - A21 (I - U11^-1), with A21 copied aside
      // since the product overwrites it strip by strip.
      const size_t kb = kend - k0;  // kBlock: a partial block ends the matrix
      double w[kBlock * kBlock];
      InvertUpper(a + k0 * ld + k0, ld, kb, inv, w, p, pinv);
      const size_t below = n - kend;
      for (size_t i = 0; i < below; ++i)
        for (size_t k = 0; k < kb; ++k) scratch[i * kBlock + k] = a[(kend + i) * ld + k0 + k];
      for (size_t j0 = 0; j0 < kb; j0 += kNR) {
        for (size_t k = 0; k < kb; ++k)
          for (size_t j = 0; j < kNR; ++j)
            pack[k * kNR + j] = Red((k == j0 + j ? 1.0 : 0.0) - w[k * kBlock + j0 + j], p, pinv);
        size_t i = 0;
        for (; i + kMR <= below; i += kMR)
          Tile<kMR>(scratch + i * kBlock, kBlock, pack, kb, a + (kend + i) * ld + k0 + j0, ld, p,
                    pinv);
        for (; i < below; ++i)
          Tile<1>(scratch + i * kBlock, kBlock, pack, kb, a + (kend + i) * ld + k0 + j0, ld, p,
                  pinv);
      }
    }
    if (kend == n) break;
    // The block row of U: L11^-1 A12, each row reduced before it is used.
    const size_t cols = ld - kend;  // a multiple of kNR
    for (size_t k = k0; k < kend; ++k) {
      double* rk = a + k * ld + kend;
      ReduceRange(rk, cols, p, pinv);
      for (size_t i = k + 1; i < kend; ++i) Axpy(a + i * ld + kend, rk, a[i * ld + k], cols);
    }
    // The trailing matrix: A22 -= L21 U12, one strip of kNR columns at a
    // time, with that strip of U12 packed.
    const size_t kb = kend - k0;
    for (size_t j0 = kend; j0 < ld; j0 += kNR) {
      for (size_t k = 0; k < kb; ++k) {
        const double* src = a + (k0 + k) * ld + j0;
        double* dst = pack + k * kNR;
        for (size_t v = 0; v < kNV; ++v)
          *reinterpret_cast<V*>(dst + v * kW) = *reinterpret_cast<const V*>(src + v * kW);
      }
      size_t i = kend;
      for (; i + kMR <= n; i += kMR)
        Tile<kMR>(a + i * ld + k0, ld, pack, kb, a + i * ld + j0, ld, p, pinv);
      for (; i < n; ++i) Tile<1>(a + i * ld + k0, ld, pack, kb, a + i * ld + j0, ld, p, pinv);
    }
  }
  if (negative) det = det == 0 ? 0 : pu - det;
  return det;
}

MK_FN void Solve(const float* a, size_t n, size_t ld, uint32_t pu, const int32_t* piv,
                 const double* uinv, double* x) {
  const double p = pu, pinv = 1.0 / p;
  ReduceRange(x, n, p, pinv);
  for (size_t k = 0; k < n; ++k) {
    const size_t r = static_cast<size_t>(piv[k]);
    if (r != k) {
      const double t = x[k];
      x[k] = x[r];
      x[r] = t;
    }
  }
  for (size_t i = 1; i < n; ++i) x[i] = Red(x[i] - DotModF(a + i * ld, x, i, p, pinv), p, pinv);
  for (size_t i = n; i-- > 0;) {
    const double s =
        Red(x[i] - DotModF(a + i * ld + i + 1, x + i + 1, n - i - 1, p, pinv), p, pinv);
    x[i] = Red(s * uinv[i], p, pinv);
  }
}

MK_FN void ToFloat(const double* a, size_t n, size_t ld, float* out) {
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < ld; ++j) out[i * ld + j] = static_cast<float>(a[i * ld + j]);
}

MK_FN void Load(const int32_t* a, size_t n, size_t lda, double* out, size_t ld, uint32_t pu) {
  const double p = pu, pinv = 1.0 / p;
  for (size_t i = 0; i < n; ++i) {
    const int32_t* src = a + i * lda;
    double* dst = out + i * ld;
    for (size_t j = 0; j < n; ++j) dst[j] = Red(static_cast<double>(src[j]), p, pinv);
  }
}

}  // namespace MK_NS

#undef MK_FN
