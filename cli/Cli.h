// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The command-line companion: the same commands and state as the window,
// with the dialog answered by the command line and the label kept as a string.
// The command line itself is read in Arguments, the files run in RunFile
// (standard input and pipes through StdinCopy, the terminal's line in
// Progress), a session in Replay.
#pragma once

#include <functional>
#include <iosfwd>

namespace detcalc {

// Runs the companion with the given arguments (argv[0] is the program name).
// Returns the process exit code: 0 success, 1 a failed command, 2 bad usage.
// With `errIsTerminal` a long run shows how far it has come on `err`, in one
// line that it erases again; `errColumns` tells the terminal's width each
// time the line is written (nothing, or 0: taken as 80 columns).
int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal = false, const std::function<int()>& errColumns = {});

}  // namespace detcalc
