// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exact/Hadamard.h"

#include <cmath>

namespace detcalc::exact {

// An upper bound, in whole bits, of the sum of log2 of the square roots of
// the given exact squared norms (values below 2^128). Each conversion and
// logarithm is good to far better than 2^-40, so one bit of margin covers
// their errors for any practical order.
int64_t Log2NormProduct(const std::vector<Wide>& squared) {
  double sum = 0;
  for (Wide s : squared) {
    if (s > 1) sum += 0.5 * std::log2(static_cast<double>(s));
  }
  return static_cast<int64_t>(std::ceil(sum * (1 + 1e-12) + 1e-9 * squared.size() + 1));
}

// Squared Euclidean norms of the columns (or rows) of a, exact: each square
// is below 2^62 and there are far fewer than 2^64 of them.
std::vector<Wide> SquaredNorms(const Source& s, bool columns) {
  std::vector<Wide> out(s.n, 0);
  for (size_t i = 0; i < s.n; ++i)
    for (size_t j = 0; j < s.n; ++j) {
      const int64_t v = s.row(i)[j];
      out[columns ? j : i] += static_cast<Wide>(v * v);
    }
  return out;
}

std::vector<Wide> AtLeastOne(std::vector<Wide> v) {
  for (Wide& s : v)
    if (s == 0) s = 1;
  return v;
}

}  // namespace detcalc::exact
