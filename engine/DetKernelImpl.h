// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The blocked elimination, written once and compiled once per instruction
// set. DetKernel.cpp includes this file several times (hence no include
// guard), each time with its own namespace and target:
//   DK_NS      namespace for this copy
//   DK_TARGET  GCC target string, e.g. "avx2,bmi,bmi2"
//   DK_W       lanes (uint32) of one native vector
//   DK_MR      rows of the register-blocked micro-kernel
//   DK_NV      native vectors across one micro-kernel row (NR = DK_W * DK_NV)
//
// Everything here carries the target attribute and calls no library
// templates: a library template instantiated with a wider instruction set
// could be merged by the linker into code that must run on any x86-64.
//
// The working matrix is n rows of `ld` values, ld a multiple of 16 and at
// least n rounded up to 16; the columns from n up to the rounded order are
// zero. Column ranges handed around are multiples of 16 wide, so the
// elimination of a 16-column block and the micro-kernel's column panels never
// need a partial vector; the zero columns stay zero throughout.

#define DK_FN __attribute__((target(DK_TARGET))) static

namespace DK_NS {

constexpr size_t kW = DK_W;
constexpr size_t kMR = DK_MR;
constexpr size_t kNV = DK_NV;
constexpr size_t kNR = kW * kNV;
static_assert(kNR % 16 == 0 && kNR <= kMaxNR && kMR <= kMaxMR);

// A native vector and a 16-lane vector; both may sit at any 4-byte boundary.
typedef uint32_t VecN __attribute__((vector_size(DK_W * 4), aligned(4)));
typedef uint32_t Vec16 __attribute__((vector_size(64), aligned(4)));

DK_FN uint32_t InverseOdd(uint32_t u) {
  uint32_t x = u;  // correct modulo 8; each step doubles the correct bits
  for (int i = 0; i < 4; ++i) x *= 2u - u * x;
  return x;
}

// C (m x n, ldc) -= A (m x k) * B (k x n) on one thread with its own packing
// buffers. The micro-kernel keeps an MR x NR block of C in registers for a
// whole KC-deep slice; B's KC x NR panel stays in L1, and the MC x KC block
// of A, read in place, stays in L2 while the kernel sweeps across B.
DK_FN void PackB(const uint32_t* b, size_t ldb, size_t kc, size_t nc, uint32_t* out) {
  for (size_t j0 = 0; j0 < nc; j0 += kNR) {
    const size_t w = nc - j0 < kNR ? nc - j0 : kNR;
    for (size_t k = 0; k < kc; ++k) {
      const uint32_t* src = b + k * ldb + j0;
      uint32_t* dst = out + k * kNR;
      // Whole vectors by hand: a plain copy loop would become a memcpy call.
      for (size_t v = 0; v < kNV; ++v) {
        VecN x = {};
        if (v * kW < w) x = *reinterpret_cast<const VecN*>(src + v * kW);
        *reinterpret_cast<VecN*>(dst + v * kW) = x;
      }
    }
    out += kc * kNR;
  }
}

// The kernel reads A in place, one broadcast per row and step, from MR rows
// `lda` apart; only an edge sliver of fewer than MR rows is copied, padded
// with zero rows, so that no row past the end is read.
DK_FN void MicroKernel(size_t kc, const uint32_t* __restrict a, size_t lda,
                       const uint32_t* __restrict pb, uint32_t* c, size_t ldc, size_t mr,
                       size_t nr) {
  VecN acc[kMR][kNV] = {};
  for (size_t k = 0; k < kc; ++k) {
    VecN b[kNV];
#pragma GCC unroll 8
    for (size_t v = 0; v < kNV; ++v) b[v] = *reinterpret_cast<const VecN*>(pb + v * kW);
#pragma GCC unroll 16
    for (size_t i = 0; i < kMR; ++i) {
      const uint32_t s = a[i * lda + k];
#pragma GCC unroll 8
      for (size_t v = 0; v < kNV; ++v) acc[i][v] += b[v] * s;
    }
    pb += kNR;
  }
  if (mr == kMR && nr == kNR) {
#pragma GCC unroll 16
    for (size_t i = 0; i < kMR; ++i)
#pragma GCC unroll 8
      for (size_t v = 0; v < kNV; ++v) *reinterpret_cast<VecN*>(c + i * ldc + v * kW) -= acc[i][v];
    return;
  }
  // Partial tile at the bottom or right edge; nr is a multiple of 16.
  for (size_t i = 0; i < mr; ++i)
    for (size_t v = 0; v * kW < nr; ++v) *reinterpret_cast<VecN*>(c + i * ldc + v * kW) -= acc[i][v];
}

struct GemmJob {
  size_t m, n, k;
  const uint32_t* a;
  size_t lda;
  const uint32_t* b;
  size_t ldb;
  uint32_t* c;
  size_t ldc;
  Workspace* ws;
};

DK_FN void GemmSerial(const GemmJob& g) {
  uint32_t* bufA = g.ws->packA;
  uint32_t* bufB = g.ws->packB;
  for (size_t jc = 0; jc < g.n; jc += kNC) {
    const size_t nc = g.n - jc < kNC ? g.n - jc : kNC;
    for (size_t pc = 0; pc < g.k; pc += kKC) {
      const size_t kc = g.k - pc < kKC ? g.k - pc : kKC;
      PackB(g.b + pc * g.ldb + jc, g.ldb, kc, nc, bufB);
      for (size_t ic = 0; ic < g.m; ic += kMC) {
        const size_t mc = g.m - ic < kMC ? g.m - ic : kMC;
        const size_t full = mc / kMR * kMR;
        const uint32_t* edge = nullptr;
        if (full < mc) {
          for (size_t i = 0; i < kMR; ++i)
            for (size_t k = 0; k < kc; ++k)
              bufA[i * kc + k] = full + i < mc ? g.a[(ic + full + i) * g.lda + pc + k] : 0u;
          edge = bufA;
        }
        for (size_t jr = 0; jr < nc; jr += kNR) {
          const size_t nr = nc - jr < kNR ? nc - jr : kNR;
          for (size_t ir = 0; ir < full; ir += kMR)
            MicroKernel(kc, g.a + (ic + ir) * g.lda + pc, g.lda, bufB + jr * kc,
                        g.c + (ic + ir) * g.ldc + jc + jr, g.ldc, kMR, nr);
          if (edge != nullptr)
            MicroKernel(kc, edge, kc, bufB + jr * kc, g.c + (ic + full) * g.ldc + jc + jr, g.ldc,
                        mc - full, nr);
        }
      }
    }
  }
}

// Both threads take chunks of C's rows from a shared counter until none is
// left, so a thread that starts late or is held up by other work on the
// machine simply takes fewer chunks.
struct SharedGemm {
  GemmJob job;
  size_t chunk;
  size_t* next;  // first row not yet taken, updated atomically
};

DK_FN void GemmChunks(const SharedGemm& s, Workspace* ws) {
  for (;;) {
    const size_t i0 = __atomic_fetch_add(s.next, s.chunk, __ATOMIC_RELAXED);
    if (i0 >= s.job.m) return;
    GemmJob part = s.job;
    part.m = s.job.m - i0 < s.chunk ? s.job.m - i0 : s.chunk;
    part.a = s.job.a + i0 * s.job.lda;
    part.c = s.job.c + i0 * s.job.ldc;
    part.ws = ws;
    GemmSerial(part);
  }
}

DK_FN void GemmHelperTask(void* shared) {
  const auto* s = static_cast<const SharedGemm*>(shared);
  GemmChunks(*s, s->job.ws + 1);
}

// Large products are shared with the helper thread; the rest run here.
DK_FN void Gemm(Elimination& e, size_t m, size_t n, size_t k, const uint32_t* a, const uint32_t* b,
                uint32_t* c) {
  if (m == 0 || n == 0 || k == 0) return;
  const GemmJob job{m, n, k, a, e.ld, b, e.ld, c, e.ld, &e.ws[0]};
  const double work = static_cast<double>(m) * static_cast<double>(n) * static_cast<double>(k);
  if (e.team == nullptr || work < kParallelMinWork || m < 4 * kMR) {
    GemmSerial(job);
    return;
  }
  // Chunks of about a sixteenth, at least 64 rows: each chunk packs its own
  // panels of B, which costs about 1/rows of its multiply-adds.
  size_t chunk = (m / 16 + kMR - 1) / kMR * kMR;
  if (chunk < 64) chunk = 64;
  size_t next = 0;
  const SharedGemm shared{job, chunk, &next};
  e.team->Start(&GemmHelperTask, const_cast<SharedGemm*>(&shared));
  GemmChunks(shared, &e.ws[0]);
  e.team->Wait();
}

// X := L^-1 X for the unit lower triangular w x w block L (its multipliers
// below the diagonal) and X of w rows, `width` columns (a multiple of 16).
// Small blocks row by row with 64 columns held in registers; larger ones
// split so that most of the work is a matrix product.
DK_FN void TrsmBase(const uint32_t* l, uint32_t* x, size_t ld, size_t w, size_t width) {
  size_t j = 0;
  for (; j + 64 <= width; j += 64) {
    for (size_t i = 1; i < w; ++i) {
      Vec16* xi = reinterpret_cast<Vec16*>(x + i * ld + j);
      Vec16 r0 = xi[0], r1 = xi[1], r2 = xi[2], r3 = xi[3];
      for (size_t r = 0; r < i; ++r) {
        const uint32_t f = l[i * ld + r];
        const Vec16* xr = reinterpret_cast<const Vec16*>(x + r * ld + j);
        r0 -= xr[0] * f;
        r1 -= xr[1] * f;
        r2 -= xr[2] * f;
        r3 -= xr[3] * f;
      }
      xi[0] = r0;
      xi[1] = r1;
      xi[2] = r2;
      xi[3] = r3;
    }
  }
  for (; j < width; j += 16) {
    for (size_t i = 1; i < w; ++i) {
      Vec16* xi = reinterpret_cast<Vec16*>(x + i * ld + j);
      Vec16 r0 = *xi;
      for (size_t r = 0; r < i; ++r) r0 -= *reinterpret_cast<const Vec16*>(x + r * ld + j) * l[i * ld + r];
      *xi = r0;
    }
  }
}

DK_FN void Trsm(Elimination& e, const uint32_t* l, uint32_t* x, size_t w, size_t width) {
  if (w <= 16) {
    TrsmBase(l, x, e.ld, w, width);
    return;
  }
  const size_t w1 = w / 2 / 16 * 16;
  Trsm(e, l, x, w1, width);
  Gemm(e, w - w1, width, w1, l + w1 * e.ld, x, x + w1 * e.ld);
  Trsm(e, l + w1 * e.ld + w1, x + w1 * e.ld, w - w1, width);
}

// Eliminates the 16-column block starting at column c0 (of which the first
// min(16, n - c0) are real), all rows from c0 down. Per column: the pivot is
// the first entry with the fewest trailing zero bits; each row below gets
// f = (a >> v) * u^-1 stored in place of the cleared entry and its remaining
// block columns reduced by f times the pivot row. While clearing one column
// the pivot of the next is found in the same pass. False when the
// determinant is certainly 0.
DK_FN bool EliminateBlock(Elimination& e, size_t c0) {
  uint32_t* a = e.a;
  const size_t ld = e.ld;
  const size_t n = e.n;
  const size_t width = n - c0 < 16 ? n - c0 : 16;

  size_t best = n;
  unsigned bestTz = 32;
  for (size_t i = c0; i < n; ++i) {
    const uint32_t v = a[i * ld + c0];
    if (v == 0) continue;
    const unsigned tz = static_cast<unsigned>(__builtin_ctz(v));
    if (tz < bestTz) {
      bestTz = tz;
      best = i;
      if (tz == 0) break;
    }
  }

  for (size_t c = c0; c < c0 + width; ++c) {
    if (best == n) return false;  // the column is zero from the diagonal down
    const unsigned tz = bestTz;
    e.zeros += tz;
    if (e.zeros >= 32) return false;  // the product of pivots is a multiple of 2^32
    if (best != c) {
      uint32_t* r1 = a + c * ld;
      uint32_t* r2 = a + best * ld;
      for (size_t j = 0; j < ld; j += 16) {
        const Vec16 t = *reinterpret_cast<Vec16*>(r1 + j);
        *reinterpret_cast<Vec16*>(r1 + j) = *reinterpret_cast<Vec16*>(r2 + j);
        *reinterpret_cast<Vec16*>(r2 + j) = t;
      }
      e.det = 0u - e.det;
    }
    const size_t lane = c - c0;
    const uint32_t p = a[c * ld + c];
    e.det *= p;
    const uint32_t uInv = InverseOdd(p >> tz);

    // The pivot row with its multipliers and the pivot itself masked out, so
    // that a whole-block update leaves those columns of each row alone.
    uint32_t pivLanes[16];
    for (size_t j = 0; j < 16; ++j) pivLanes[j] = j > lane ? a[c * ld + c0 + j] : 0u;
    const Vec16 piv = *reinterpret_cast<const Vec16*>(pivLanes);

    const bool findNext = c + 1 < c0 + width;
    best = n;
    bestTz = 32;
    for (size_t i = c + 1; i < n; ++i) {
      uint32_t* row = a + i * ld + c0;
      const uint32_t x = row[lane];
      if (x != 0) {
        const uint32_t f = (x >> tz) * uInv;
        *reinterpret_cast<Vec16*>(row) -= piv * f;
        row[lane] = f;
      }
      if (findNext) {
        const uint32_t y = row[lane + 1];
        if (y != 0) {
          const unsigned t = static_cast<unsigned>(__builtin_ctz(y));
          if (t < bestTz) {
            bestTz = t;
            best = i;
          }
        }
      }
    }
  }
  return true;
}

// Recursive elimination of columns [c0, c1), rows c0..n-1: the left half,
// then the right half's rows of the left pivots (a triangular solve), then
// the rest of the right half by a matrix product, then the right half itself.
DK_FN bool Eliminate(Elimination& e, size_t c0, size_t c1) {
  if (c1 - c0 <= 16) return EliminateBlock(e, c0);
  const size_t mid = c0 + (c1 - c0) / 2 / 16 * 16;
  if (!Eliminate(e, c0, mid)) return false;
  if (mid >= e.n) return true;  // only zero padding columns remain
  uint32_t* a = e.a;
  const size_t ld = e.ld;
  Trsm(e, a + c0 * ld + c0, a + c0 * ld + mid, mid - c0, c1 - mid);
  Gemm(e, e.n - mid, c1 - mid, mid - c0, a + mid * ld + c0, a + c0 * ld + mid, a + mid * ld + mid);
  return Eliminate(e, mid, c1);
}

DK_FN uint32_t DetOfWorkingCopy(Elimination& e) {
  e.det = 1;
  e.zeros = 0;
  const size_t cols = (e.n + 15) / 16 * 16;
  return Eliminate(e, 0, cols) ? e.det : 0u;
}

}  // namespace DK_NS

#undef DK_FN
