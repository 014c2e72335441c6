// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The big-integer library behind the exact method takes scratch space on
// the stack, more for larger values (about 200 KiB for a determinant of
// 200,000 bits), and a caller's thread may have far less. A computation
// whose caller has less than kStackNeeded left runs on a thread of its own
// with a stack of kStackGiven, while the caller waits; the progress
// callback is still called on the caller's thread, which the worker asks
// and waits for.
#pragma once

#include <cstddef>
#include <functional>

#include "detcalc/detcalc.h"

namespace detcalc::lib {

constexpr size_t kStackNeeded = size_t{1} << 20;
constexpr size_t kStackGiven = size_t{16} << 20;

// Bytes of stack left below the caller's frame; SIZE_MAX when unknown.
size_t StackLeft();

// work(ask, context) on a thread with a stack of kStackGiven, where ask
// with context calls progress(userData, ...) on this thread (progress may
// be NULL: ask is then NULL too). The worker's detail of a failure becomes
// this thread's. DETCALC_ERROR_NO_MEMORY if no thread can be had.
using RoomyWork = std::function<int(detcalc_progress_fn ask, void* context)>;
int RunWithRoomyStack(const RoomyWork& work, detcalc_progress_fn progress, void* userData);

}  // namespace detcalc::lib
