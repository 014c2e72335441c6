// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The files of the command line, each opened and executed as the window
// would.
#pragma once

#include <functional>
#include <iosfwd>

#include "cli/Arguments.h"

namespace detcalc::cli {

// Runs every file of `options` in turn, "-" being `in`, each result on a
// line of its own (after the file's name when there are several) and each
// failure on `err` naming its file; a progress line on `err` when
// `errIsTerminal`. Returns 0 when every file succeeded, 1 when any failed,
// kOutputLost as soon as a result cannot be delivered.
int RunFiles(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool errIsTerminal, const std::function<int()>& errColumns, int& lostErrno);

}  // namespace detcalc::cli
