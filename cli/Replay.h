// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// --replay: the window's commands read from standard input, one a line, each
// answered on one line.
#pragma once

#include <iosfwd>

#include "cli/Arguments.h"

namespace detcalc::cli {

// Answers every command of `in` on `out`, until its end. Returns 0 at the
// end, 1 when `in` cannot be read, 2 for a command that is not understood
// or too long, kOutputLost when an answer cannot be delivered.
int RunReplay(const Options& options, std::istream& in, std::ostream& out, std::ostream& err, int& lostErrno);

}  // namespace detcalc::cli
