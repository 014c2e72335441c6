// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Linked ahead of the exact core, this RunShare is the one the method calls:
// the linker then never takes Share.cpp's from the library.

#include "tests/support/FailingShare.h"

#include <new>

#include "exact/Share.h"

namespace detcalc {

std::atomic<int> testing::failingShare{-1};

void exact::RunShare(void (*share)(void* context, int who), void* context, int who) {
  if (testing::failingShare.load(std::memory_order_relaxed) == who) throw std::bad_alloc();
  share(context, who);
}

}  // namespace detcalc
