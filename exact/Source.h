// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Preparing the source: the n x n block copied once, with its common
// factors taken out, and the shapes whose determinant needs no method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Hadamard.h"
#include "engine/Tmatr.h"
#include "platform/InstructionSet.h"

namespace detcalc::exact {

// The n x n block copied row after row, with what the bounds need. The
// greatest common divisor of each row, then of each column, is taken out:
// det(A) is their product times the determinant of what remains, and a
// factor shared by a whole line never has to pass through the remaindering.
struct Source {
  size_t n = 0;
  std::vector<int32_t> a;
  int64_t maxAbs = 0;
  bool zeroLine = false;          // a zero row or column: the determinant is 0
  std::vector<uint64_t> factors;  // the divisors taken out, each above 1

  InstructionSet isa = InstructionSet::Auto;  // the code every stage runs

  // The n x n values at a, rows lda apart.
  Source(const int32_t* a, size_t lda, size_t order, InstructionSet set = InstructionSet::Auto);
  Source(const Tmatr& m, int32_t order, InstructionSet set = InstructionSet::Auto)
      : Source(m.Block(), m.Stride(), static_cast<size_t>(order), set) {}
  const int32_t* row(size_t i) const { return a.data() + i * n; }
};

// Whether s's matrix is zero above, or below, its diagonal: its
// determinant is then the product of the diagonal.
bool Triangular(const Source& s);

// The exact squared Euclidean norms of the columns (or rows) of s's matrix.
inline std::vector<hadamard::Wide> SquaredNorms(const Source& s, bool columns) {
  return hadamard::SquaredNorms(s.a.data(), s.n, s.n, s.n, columns);
}

}  // namespace detcalc::exact
