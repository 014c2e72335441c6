// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lib/Detail.h"

#include <cstdarg>
#include <cstdio>

#include "detcalc/detcalc.h"

namespace detcalc::lib {
namespace {

// Plain storage: nothing to destroy when a thread ends.
thread_local char tDetail[320];

}  // namespace

void ClearDetail() { tDetail[0] = '\0'; }

int SetDetail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(tDetail, sizeof tDetail, format, args);
  va_end(args);
  return DETCALC_ERROR_ARGUMENT;
}

const char* Detail() { return tDetail; }

}  // namespace detcalc::lib
