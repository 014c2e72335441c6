// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A plain first version of the 32-bit determinant as a whole process, the
// yardstick that bench/run.sh times detcalc-cli against: the file read with
// stdio and strtol, then a blocked right-looking Gaussian elimination modulo
// 2^32 on two threads, with its own simple matrix-product update left to the
// compiler's vectoriser. It shares no code with detcalc.
//
// Modulo 2^32 only odd numbers have inverses. The pivot is the entry of its
// column with the fewest trailing zero bits, 2^v * u with u odd: every other
// entry of the column is then a multiple of 2^v, so the multiplier
// (a >> v) * u^-1 clears it exactly, and the determinant is the sign of the
// row swaps times the product of the pivots, for every matrix.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr size_t kPanel = 64;  // columns eliminated before the rest is updated
constexpr size_t kTile = 256;  // columns of the update kept in cache at once

uint32_t InverseOdd(uint32_t u) {
  uint32_t x = u;  // right modulo 8; each Newton step doubles the right bits
  for (int i = 0; i < 4; ++i) x *= 2u - u * x;
  return x;
}

struct Matrix {
  size_t n = 0;
  std::vector<uint32_t> a;
  uint32_t* Row(size_t i) { return a.data() + i * n; }
};

// n is the number of lines; the numbers fill the matrix row by row.
bool Read(const char* path, Matrix& m) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  // The whole file in one buffer sized by seeking to its end.
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::rewind(f);
  std::vector<char> text(size > 0 ? static_cast<size_t>(size) : 0);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  m.n = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() != '\n') ++m.n;
  text.push_back('\0');
  m.a.assign(m.n * m.n, 0);
  const char* p = text.data();
  for (uint32_t& x : m.a) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    x = static_cast<uint32_t>(v);
    p = end;
  }
  return true;
}

// Eliminates columns [k, k + w) below the diagonal, swapping whole rows, and
// keeps each multiplier where it cleared an entry. Multiplies the pivots into
// det; false when a column has nothing left to pivot on (the determinant is 0).
bool FactorPanel(Matrix& m, size_t k, size_t w, uint32_t& det) {
  const size_t n = m.n;
  for (size_t j = k; j < k + w; ++j) {
    size_t best = n;
    int zeros = 32;
    for (size_t i = j; i < n && zeros > 0; ++i) {
      const uint32_t x = m.Row(i)[j];
      if (x != 0 && __builtin_ctz(x) < zeros) {
        zeros = __builtin_ctz(x);
        best = i;
      }
    }
    if (best == n) return false;
    if (best != j) {
      std::swap_ranges(m.Row(j), m.Row(j) + n, m.Row(best));
      det = 0u - det;
    }
    const uint32_t* pj = m.Row(j);
    det *= pj[j];
    const uint32_t inverse = InverseOdd(pj[j] >> zeros);
    for (size_t i = j + 1; i < n; ++i) {
      uint32_t* ri = m.Row(i);
      if (ri[j] == 0) continue;
      const uint32_t l = (ri[j] >> zeros) * inverse;
      ri[j] = l;
      for (size_t c = j + 1; c < k + w; ++c) ri[c] -= l * pj[c];
    }
  }
  return true;
}

// Columns [c0, c1) right of the panel at k, w wide: the panel's own rows
// first (U12 = L11^-1 A12), then every row below (A22 -= L21 U12), one tile
// of columns at a time so that the panel's rows of the tile stay in cache.
void UpdateColumns(Matrix& m, size_t k, size_t w, size_t c0, size_t c1) {
  for (size_t j = k; j < k + w; ++j) {
    const uint32_t* pj = m.Row(j);
    for (size_t i = j + 1; i < k + w; ++i) {
      uint32_t* ri = m.Row(i);
      const uint32_t l = ri[j];
      for (size_t c = c0; c < c1; ++c) ri[c] -= l * pj[c];
    }
  }
  for (size_t t0 = c0; t0 < c1; t0 += kTile) {
    const size_t t1 = std::min(t0 + kTile, c1);
    for (size_t i = k + w; i < m.n; ++i) {
      uint32_t* __restrict ri = m.Row(i);
      for (size_t p = k; p < k + w; ++p) {
        const uint32_t l = ri[p];
        const uint32_t* __restrict up = m.Row(p);
        for (size_t c = t0; c < t1; ++c) ri[c] -= l * up[c];
      }
    }
  }
}

// The determinant modulo 2^32; the matrix is overwritten.
uint32_t Det(Matrix& m) {
  uint32_t det = 1;
  for (size_t k = 0; k < m.n; k += kPanel) {
    const size_t w = std::min(kPanel, m.n - k);
    if (!FactorPanel(m, k, w, det)) return 0;
    // The columns right of the panel in two halves, one per thread.
    const size_t c0 = k + w;
    const size_t mid = std::min(m.n, c0 + (m.n - c0) / 2 / 16 * 16);
    std::thread other(UpdateColumns, std::ref(m), k, w, mid, m.n);
    UpdateColumns(m, k, w, c0, mid);
    other.join();
  }
  return det;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  Matrix m;
  if (!Read(argv[1], m)) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%d\n", static_cast<int32_t>(Det(m)));
  return 0;
}
