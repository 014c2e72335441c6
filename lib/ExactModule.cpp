// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The library's exact module (see ExactModule.h): the exact determinant of
// the engine behind a C entry point.
#include "lib/ExactModule.h"

#include <flint/flint.h>
#include <limits.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "exact/Exact.h"
#include "engine/Tmatr.h"

namespace {

// FLINT keeps a cache of integers and primes per thread, released only when
// the thread asks. The programs compute on one thread that lives as long as
// they do; callers of the library may compute on threads that end, and would
// lose the cache of each. A thread that computed releases it when it ends,
// through a thread-specific key: releasing it after every computation costs
// about 0.4 ms a call, and a thread_local with a destructor in a loaded
// module defeats LeakSanitizer's scan of thread storage. The key is created
// once, like the module's loading, and holds no data.
void ReleaseThreadCache(void*) { flint_cleanup(); }

void ReleaseCacheAtThreadEnd() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    // Without a key (the system's are all taken) the cache stays, as in the
    // programs.
    if (pthread_key_create(&k, &ReleaseThreadCache) != 0) k = PTHREAD_KEYS_MAX;
    return k;
  }();
  static char marker;
  if (key != PTHREAD_KEYS_MAX && pthread_getspecific(key) == nullptr) pthread_setspecific(key, &marker);
}

int DetExact(const int32_t* a, size_t n, size_t rowStride, detcalc_progress_fn progress,
             void* userData, char** decimal) {
  ReleaseCacheAtThreadEnd();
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
