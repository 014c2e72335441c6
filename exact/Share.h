// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// How each thread runs its share of a parallel stage.
#pragma once

namespace detcalc::exact {

// Runs one thread's share of a parallel stage: share(context, 0) on the
// helper, share(context, 1) on the calling thread. In a file of its own
// (Share.cpp), so that a test can link in one that fails instead.
void RunShare(void (*share)(void* context, int who), void* context, int who);

}  // namespace detcalc::exact
