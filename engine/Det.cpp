// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "engine/Det.h"

#include <algorithm>
#include <cstdint>

#include "engine/DetElimination.h"

namespace detcalc {

namespace {

// Orders up to this use the expansion; above it elimination is faster.
constexpr int32_t kExpansionMaxOrder = 2;

uint32_t Wrap(int32_t v) { return static_cast<uint32_t>(v); }

// +1 for an even row index, -1 for an odd one.
int32_t CofactorSign(int32_t row) { return (row % 2 == 0) ? 1 : -1; }

}  // namespace

// The step of the expansion from one order to the next: m without row `row`
// and without column 0. Outside the unnamed namespace so that its own test
// can reach it (tests/support/Minor.h).
Tmatr Minor(const Tmatr& m, int32_t row, int32_t n) {
  if (n < 1) return {};
  Tmatr minor = Tmatr::Zero(static_cast<size_t>(n - 1), static_cast<size_t>(n - 1));
  for (int32_t r = 0; r < n - 1; ++r) {
    const auto& src = m[static_cast<size_t>(r < row ? r : r + 1)];
    std::copy(src.begin() + 1, src.begin() + n, minor[static_cast<size_t>(r)].begin());
  }
  return minor;
}

int32_t DetByExpansion(const Tmatr& m, int32_t n) {
  if (n == 1) return m[0][0];
  // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour.
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Tmatr minor = Minor(m, i, n);
    const uint32_t d = Wrap(DetByExpansion(minor, n - 1));
    sum += Wrap(CofactorSign(i)) * Wrap(m[static_cast<size_t>(i)][0]) * d;
  }
  return static_cast<int32_t>(sum);
}

size_t DetMemoryBytes(int32_t n) {
  if (n <= kExpansionMaxOrder) return 0;  // a few values on the stack
  return EliminationMemoryBytes(n);
}

size_t DetInPlaceMemoryBytes(int32_t n) {
  if (n <= kExpansionMaxOrder) return 0;
  return EliminationInPlaceMemoryBytes(n);
}

int32_t Det(const Tmatr& m, int32_t n) {
  if (n < 1) return 0;
  if (n <= kExpansionMaxOrder) return DetByExpansion(m, n);
  return DetByElimination(m, n);
}

int32_t DetInPlace(Tmatr& m, int32_t n) {
  if (n < 1) return 0;
  if (n <= kExpansionMaxOrder) return DetByExpansion(m, n);
  return DetByEliminationInPlace(m, n, {});
}

}  // namespace detcalc
