// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exact/Source.h"

#include <algorithm>
#include <numeric>

namespace detcalc::exact {

// Copies the block into contiguous rows while noting zero lines and the largest magnitude, then
// divides each row and afterwards each column by its gcd. A zero line ends the work early, with no
// factors taken out. Triangular reads this reduced copy, so a determinant taken from its diagonal
// still needs the product of factors.
Source::Source(const int32_t* m, size_t lda, size_t order, InstructionSet set)
    : n(order), a(n * n), isa(Resolve(set)) {
  std::vector<uint8_t> columnUsed(n, 0);
  for (size_t i = 0; i < n; ++i) {
    bool rowUsed = false;
    for (size_t j = 0; j < n; ++j) {
      const int32_t v = m[i * lda + j];
      a[i * n + j] = v;
      if (v != 0) {
        rowUsed = true;
        columnUsed[j] = 1;
        // Widened before negating, since -INT32_MIN does not fit in 32 bits.
        const int64_t abs = v < 0 ? -int64_t{v} : int64_t{v};
        if (abs > maxAbs) maxAbs = abs;
      }
    }
    if (!rowUsed) zeroLine = true;
  }
  for (uint8_t used : columnUsed)
    if (!used) zeroLine = true;
  if (zeroLine) return;
  // Columns see the rows already divided: (2 4; 3 6) becomes (1 2; 1 2), then (1 1; 1 1), giving
  // factors 2, 3, 2.
  for (const bool columns : {false, true}) {
    for (size_t line = 0; line < n; ++line) {
      uint64_t g = 0;
      for (size_t k = 0; k < n && g != 1; ++k) {
        const int64_t v = columns ? a[k * n + line] : a[line * n + k];
        g = std::gcd(g, static_cast<uint64_t>(v < 0 ? -v : v));
      }
      if (g <= 1) continue;
      factors.push_back(g);
      for (size_t k = 0; k < n; ++k) {
        int32_t& v = columns ? a[k * n + line] : a[line * n + k];
        // g can be 2^31, hence the 64-bit division.
        v = static_cast<int32_t>(int64_t{v} / static_cast<int64_t>(g));
      }
    }
  }
  if (!factors.empty()) {
    maxAbs = 0;
    for (const int32_t v : a) maxAbs = std::max(maxAbs, v < 0 ? -int64_t{v} : int64_t{v});
  }
}

bool Triangular(const Source& s) {
  bool upper = true, lower = true;
  for (size_t i = 0; i < s.n && (upper || lower); ++i)
    for (size_t j = 0; j < s.n; ++j) {
      if (j < i && s.row(i)[j] != 0) upper = false;
      if (j > i && s.row(i)[j] != 0) lower = false;
    }
  return upper || lower;
}

}  // namespace detcalc::exact
