// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// What every form of the C interface checks before it computes: where the
// caller's matrices lie, and whether the 32-bit value's work fits in memory.
#pragma once

#include <cstddef>

namespace detcalc::lib {

// Whether the last entry of `count` matrices, `matrixStride` entries apart,
// each n rows of n entries of `size` bytes and rows `rowStride` entries
// apart from a, lies within the address space and the largest object: its
// offset must neither overflow nor pass them. n and count are at least 1.
bool LastEntryWithin(const void* a, size_t n, size_t rowStride, size_t count, size_t matrixStride,
                     size_t size);

// Whether n rows of n entries of `size` bytes, row_stride entries apart
// from a, can be read, with n <= INT32_MAX: DETCALC_OK, or
// DETCALC_ERROR_ARGUMENT with the reason in the detail.
int CheckMatrix(const void* a, size_t n, size_t rowStride, size_t size);

// The programs' rule for the 32-bit value: the padded copy and the
// elimination's work areas must fit in what the process can still be
// given, checked before anything is allocated, so that a memory cgroup
// refuses with a status instead of ending the process. DETCALC_OK, or
// DETCALC_ERROR_NO_MEMORY with the size in the detail. Small orders are
// not worth asking the system.
int Det32MemoryGate(size_t n);

}  // namespace detcalc::lib
