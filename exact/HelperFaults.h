// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// A seam for tests: makes one thread of the helper scheme fail as if it had
// run out of memory, so that a test can see the failure reach the caller on
// either thread. Never set outside tests.
#pragma once

#include <atomic>

namespace detcalc {

// Which thread's share of the work throws std::bad_alloc before it starts:
// 0 the helper, 1 the calling thread, -1 neither.
extern std::atomic<int> failingHelperShare;

}  // namespace detcalc
