// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The matrices of an array as int32 entries for libdetcalc: read where they
// lie when the array allows it, or else copied into contiguous rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Input.h"

namespace detcalc::python {

// A matrix or stack held as int32 that libdetcalc can read where it lies:
// rows (or columns) evenly spaced, and the matrices at one stride apart.
struct Int32Layout {
  const int32_t* data = nullptr;
  size_t rowStride = 0, matrixStride = 0;
};

// Whether the array is such a layout, and which one (`out`).
bool DirectInt32(const ArrayView& v, Int32Layout& out);

// The values of every matrix reduced modulo 2^32 (or, for `exactOnly`,
// only when each one fits in 32 bits: false otherwise), as contiguous rows.
bool CopyInt32(const ArrayView& v, std::vector<int32_t>& out, bool exactOnly);

}  // namespace detcalc::python
