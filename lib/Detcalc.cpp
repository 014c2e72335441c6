// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The C interface of detcalc/detcalc.h over the engine. Every entry point
// checks its arguments, copies the caller's rows into the engine's padded
// matrix and turns every exception into a status.
#include "detcalc/detcalc.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/Det.h"
#include "engine/Tmatr.h"
#include "lib/ExactModule.h"

namespace {

bool ValidMatrix(const int32_t* a, size_t n, size_t rowStride) {
  if (n == 0) return true;
  return a != nullptr && rowStride >= n && n <= INT32_MAX;
}

int Det32(const int32_t* a, size_t n, size_t rowStride, int32_t* det) {
  if (det == nullptr || !ValidMatrix(a, n, rowStride)) return DETCALC_ERROR_ARGUMENT;
  if (n == 0) {
    *det = 1;
    return DETCALC_OK;
  }
  try {
    detcalc::Tmatr m = detcalc::Tmatr::Zero(n, n);
    for (size_t i = 0; i < n; ++i) std::memcpy(m[i].data(), a + i * rowStride, n * sizeof(int32_t));
    *det = detcalc::DetInPlace(m, static_cast<int32_t>(n));
    return DETCALC_OK;
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}

// The folder this library was loaded from, with a trailing slash; empty
// when the loader cannot tell.
std::string LibraryFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&detcalc_version), &info) == 0 || info.dli_fname == nullptr)
    return {};
  // The name the loader found it by may be relative (LD_LIBRARY_PATH=lib).
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return {};
  const std::string path = resolved;
  std::free(resolved);
  return path.substr(0, path.rfind('/') + 1);
}

// The module's entry, loaded once for the life of the process: from the
// folder beside this library (the build tree and any installed prefix keep
// the same layout), then from the library folder it was configured for.
// Null when neither loads; the answer does not change afterwards.
DetcalcModuleExact ExactEntry() {
  static const DetcalcModuleExact entry = []() -> DetcalcModuleExact {
    const std::string candidates[] = {LibraryFolder() + DETCALC_LIB_MODULE,
                                      DETCALC_LIB_MODULE_INSTALLED};
    for (const std::string& path : candidates) {
      if (path.front() != '/') continue;
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) continue;
      void* symbol = ::dlsym(handle, DETCALC_MODULE_EXACT_SYMBOL);
      if (symbol != nullptr) return reinterpret_cast<DetcalcModuleExact>(symbol);
      ::dlclose(handle);
    }
    return nullptr;
  }();
  return entry;
}

int DetExact(const int32_t* a, size_t n, size_t rowStride, const detcalc_exact_options* options,
             char** decimal) {
  if (decimal == nullptr) return DETCALC_ERROR_ARGUMENT;
  *decimal = nullptr;
  if (!ValidMatrix(a, n, rowStride)) return DETCALC_ERROR_ARGUMENT;
  if (options != nullptr && options->size < sizeof(detcalc_exact_options))
    return DETCALC_ERROR_ARGUMENT;
  detcalc_progress_fn progress = options != nullptr ? options->progress : nullptr;
  void* userData = options != nullptr ? options->user_data : nullptr;
  if (n == 0) {
    // The empty product; still one question to the callback, so that a
    // caller's cancellation behaves the same at every order.
    if (progress != nullptr && progress(userData, DETCALC_STAGE_PREPARING, -1) != 0)
      return DETCALC_ERROR_CANCELLED;
    char* one = static_cast<char*>(std::malloc(2));
    if (one == nullptr) return DETCALC_ERROR_NO_MEMORY;
    std::memcpy(one, "1", 2);
    *decimal = one;
    return DETCALC_OK;
  }
  const DetcalcModuleExact entry = ExactEntry();
  if (entry == nullptr) return DETCALC_ERROR_UNAVAILABLE;
  return entry(a, n, rowStride, progress, userData, decimal);
}

}  // namespace

extern "C" {

const char* detcalc_version(void) { return DETCALC_VERSION_STRING; }

const char* detcalc_strerror(int status) {
  switch (status) {
    case DETCALC_OK: return "Success.";
    case DETCALC_ERROR_NO_MEMORY: return "Out of memory.";
    case DETCALC_ERROR_ARGUMENT: return "Bad argument.";
    case DETCALC_ERROR_CANCELLED: return "Cancelled.";
    case DETCALC_ERROR_UNAVAILABLE: return "The exact arithmetic module cannot be loaded.";
    case DETCALC_ERROR_INTERNAL: return "Internal error.";
    default: return "Unknown error.";
  }
}

int32_t detcalc_det32(const int32_t* a, size_t n, size_t row_stride) {
  int32_t det = 0;
  switch (Det32(a, n, row_stride, &det)) {
    case DETCALC_OK: return det;
    case DETCALC_ERROR_NO_MEMORY: errno = ENOMEM; return 0;
    case DETCALC_ERROR_ARGUMENT: errno = EINVAL; return 0;
    default: errno = EIO; return 0;
  }
}

int detcalc_det32_checked(const int32_t* a, size_t n, size_t row_stride, int32_t* det) {
  return Det32(a, n, row_stride, det);
}

int detcalc_det_exact(const int32_t* a, size_t n, size_t row_stride, char** decimal) {
  return DetExact(a, n, row_stride, nullptr, decimal);
}

void detcalc_free(char* text) { std::free(text); }

void detcalc_exact_options_init(detcalc_exact_options* options) {
  if (options == nullptr) return;
  *options = detcalc_exact_options{};
  options->size = sizeof(detcalc_exact_options);
}

int detcalc_det_exact_ex(const int32_t* a, size_t n, size_t row_stride,
                         const detcalc_exact_options* options, char** decimal) {
  return DetExact(a, n, row_stride, options, decimal);
}

}  // extern "C"
