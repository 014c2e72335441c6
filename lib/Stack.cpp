// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "lib/Stack.h"

#include <cstdint>

#include "lib/Checks.h"
#include "lib/Detail.h"

namespace detcalc::lib::stack {

// An empty stack passes before the pointer is looked at, so `a` may then be null. The row checks
// come before LastEntryWithin, which judges the extent of the whole stack.
bool ValidStack(const void* a, size_t count, size_t n, size_t matrixStride, size_t rowStride,
                size_t valueSize) {
  if (count == 0 || n == 0) return true;
  if (a == nullptr || rowStride < n || n > INT32_MAX) return false;
  return LastEntryWithin(a, n, rowStride, count, matrixStride, valueSize);
}

bool ReadOptions(const detcalc_exact_options* options, Options& out) {
  if (options == nullptr) return true;
  // The size is checked before the other fields are read; a larger struct is accepted. Null
  // options leave `out` as it was.
  if (options->size < sizeof(detcalc_exact_options)) return false;
  out.progress = options->progress;
  out.userData = options->user_data;
  return true;
}

// Repeats ValidStack's tests to name one that failed; the last message is reached by elimination,
// so a new test there needs its own line here.
int BadStack(const void* a, size_t n, size_t rowStride) {
  if (a == nullptr) return SetDetail("a is NULL");
  if (n > INT32_MAX) return SetDetail("the order %zu is above INT32_MAX", n);
  if (rowStride < n) return SetDetail("row_stride %zu is below the order %zu", rowStride, n);
  return SetDetail("the last entry of the stack lies past the largest object");
}

int BadOptions(const detcalc_exact_options* options) {
  return SetDetail("options->size is %zu, below the %zu bytes of this version", options->size,
                   sizeof(detcalc_exact_options));
}

}  // namespace detcalc::lib::stack
