// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The programs' way to the exact value: the library's C entry, which is the
// only door to the exact method, seen from C++ (a monitor for the progress
// callback, exceptions for the statuses).
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "detcalc/detcalc.h"
#include "engine/Tmatr.h"
#include "exact/ExactTypes.h"

namespace detcalc {

// The exact determinant of m's top-left n x n block, in plain signed
// decimal; an order below 1 gives "0", as Det does. `memoryLimit` as the
// options' memory_limit (0: the memory the process can still be given).
// Throws std::bad_alloc when the computation does not fit, ExactCancelled
// when the monitor stopped it, std::runtime_error on any other failure.
inline std::string ExactDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor = {},
                                uint64_t memoryLimit = 0) {
  if (n < 1) return "0";
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.memory_limit = memoryLimit;
  if (monitor) {
    options.user_data = const_cast<ExactMonitor*>(&monitor);
    options.progress = [](void* user, int stage, double done) -> int {
      return (*static_cast<const ExactMonitor*>(user))({static_cast<ExactStage>(stage), done}) ? 0 : 1;
    };
  }
  char* decimal = nullptr;
  const int status = detcalc_det_exact_ex(m.Block(), static_cast<size_t>(n), m.Stride(), &options, &decimal);
  switch (status) {
    case DETCALC_OK: {
      std::string text(decimal);
      detcalc_free(decimal);
      return text;
    }
    case DETCALC_ERROR_NO_MEMORY: throw std::bad_alloc();
    case DETCALC_ERROR_CANCELLED: throw ExactCancelled();
    default: {
      std::string message = detcalc_strerror(status);
      const std::string detail = detcalc_error_detail();
      if (!detail.empty()) message += " (" + detail + ")";
      throw std::runtime_error(message);
    }
  }
}

}  // namespace detcalc
