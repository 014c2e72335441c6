// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Makes one thread of the exact method's helper scheme fail as if it had run
// out of memory, so that a test can see the failure reach the caller on
// either thread. A test binary that links FailingShare.cpp runs every share
// through it in place of the method's own RunShare (exact/Share.cpp).
#pragma once

#include <atomic>

namespace detcalc::testing {

// Which thread's share of the work throws std::bad_alloc before it starts:
// 0 the helper, 1 the calling thread, -1 neither.
extern std::atomic<int> failingShare;

}  // namespace detcalc::testing
