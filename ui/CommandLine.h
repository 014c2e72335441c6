// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's command line: at most one FILE, which the window opens at
// start as if it had been chosen in the open-file dialog (what a file
// manager's "Open with" passes), and the options every program answers
// without a display.
#pragma once

#include <iosfwd>
#include <string>

namespace detcalc {

struct WindowArguments {
  enum class Action { Run, Help, Version, BadUsage };
  Action action = Action::Run;
  std::string file;     // as given, empty for none; made absolute by the caller
  std::string problem;  // for BadUsage
};

// Options may stand before or after FILE; "--" ends them, after which
// everything is FILE, even "-" or a name starting with "-". Qt's own options
// are not taken: the window has no use for them.
WindowArguments ParseWindowArguments(int argc, const char* const* argv);

// The two usage lines alone, for a bad command line; then the whole help.
void PrintWindowUsage(std::ostream& out);
void PrintWindowHelp(std::ostream& out);
void PrintWindowVersion(std::ostream& out);

// The full path the open-file dialog would give for `file`: the name's own
// bytes, relative to the current folder, "." and ".." taken away by name.
std::string FullPathOf(const std::string& file);

// Exit status of a bad command line.
inline constexpr int kWindowUsageStatus = 2;

}  // namespace detcalc
