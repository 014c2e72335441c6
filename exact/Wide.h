// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact determinant of entries wider than 32 bits (see Wide.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exact/ExactTypes.h"
#include "platform/InstructionSet.h"

namespace detcalc::exact {

// An n x n matrix whose entries take `limbs` 32-bit limbs (at least 2) in
// two's complement, limb k of every entry in block k, row after row. Every
// limb but the top one is unsigned, and is held less 2^31 so that it fits
// the signed 32-bit products of the modular kernels; the top one is signed.
// An entry is top * 2^(32 (limbs - 1)) + sum over k < limbs - 1 of
// (held_k + 2^31) 2^(32 k).
struct WideMatrix {
  size_t n = 0;
  size_t limbs = 0;
  // limbs blocks of n x n, and 16 values more that products may read.
  std::vector<int32_t> held;

  WideMatrix(size_t order, size_t limbCount) : n(order), limbs(limbCount), held(limbs * n * n + 16) {}
  int32_t* block(size_t k) { return held.data() + k * n * n; }
  const int32_t* block(size_t k) const { return held.data() + k * n * n; }
  // Sets entry (i, j) from its limbs in two's complement, low first.
  void Set(size_t i, size_t j, const uint32_t* twos) {
    for (size_t k = 0; k < limbs; ++k)
      block(k)[i * n + j] = static_cast<int32_t>(k + 1 < limbs ? twos[k] ^ 0x80000000u : twos[k]);
  }
};

// The exact determinant of w (n >= 1), in plain signed decimal; `monitor`
// as for ExactDetDecimal.
std::string WideDetDecimal(const WideMatrix& w, const ExactMonitor& monitor, InstructionSet set);

}  // namespace detcalc::exact
