// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#pragma once

#include <cstddef>

namespace detcalc {

// The least multiple of `multiple` (not 0) that is at least x.
constexpr size_t RoundUp(size_t x, size_t multiple) { return (x + multiple - 1) / multiple * multiple; }

// The row stride, in elements of `size` bytes, of rows of n elements: a
// multiple of `unit` bytes (what one vector step of the kernel reads), and
// never a multiple of 1 KiB, which would map the values of one column onto a
// few cache sets; one more unit spreads them out.
constexpr size_t PaddedStride(size_t n, size_t size, size_t unit) {
  const size_t step = unit / size;
  size_t ld = RoundUp(n, step);
  if (ld * size % 1024 == 0) ld += step;
  return ld;
}

}  // namespace detcalc
