// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The library's exact module (see ExactModule.h): the exact determinant of
// the engine behind a C entry point.
#include "lib/ExactModule.h"

#include <flint/flint.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/Exact.h"
#include "engine/Tmatr.h"

namespace {

// FLINT keeps a cache of integers per thread, released only when the thread
// asks. The programs compute on one thread that lives as long as they do;
// callers of the library may run each computation on a new thread, and
// would lose the cache of every thread that ends. It is released after
// every computation (a thread_local whose destructor does it at the
// thread's end would do too, but breaks LeakSanitizer's scan of a loaded
// module's thread storage).
struct ReleaseThreadCache {
  ~ReleaseThreadCache() { flint_cleanup(); }
};

int DetExact(const int32_t* a, size_t n, size_t rowStride, detcalc_progress_fn progress,
             void* userData, char** decimal) {
  const ReleaseThreadCache release;
  detcalc::Tmatr m = detcalc::Tmatr::Zero(n, n);
  for (size_t i = 0; i < n; ++i) std::memcpy(m[i].data(), a + i * rowStride, n * sizeof(int32_t));
  detcalc::ExactMonitor monitor;
  if (progress != nullptr) {
    monitor = [progress, userData](const detcalc::ExactProgress& p) {
      return progress(userData, static_cast<int>(p.stage), p.done) == 0;
    };
  }
  const std::string text = detcalc::ExactDetDecimal(m, static_cast<int32_t>(n), monitor);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return DETCALC_ERROR_NO_MEMORY;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *decimal = copy;
  return DETCALC_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int detcalc_module_det_exact(
    const int32_t* a, size_t n, size_t row_stride, detcalc_progress_fn progress, void* user_data,
    char** decimal) {
  static_assert(static_cast<int>(detcalc::ExactStage::ProvingSingular) ==
                DETCALC_STAGE_PROVING_SINGULAR);
  try {
    return DetExact(a, n, row_stride, progress, user_data, decimal);
  } catch (const detcalc::ExactCancelled&) {
    return DETCALC_ERROR_CANCELLED;
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}
