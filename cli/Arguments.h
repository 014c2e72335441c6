// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The companion's command line: the options (the flags in one table), the
// files, the usage errors, and the texts of --help and --version.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detcalc::cli {

// The operand that names standard input, and how it is shown.
inline constexpr std::string_view kStdinOperand = "-";

struct Options {
  bool exact = false;
  bool wide = false;
  bool noOutput = false;
  bool replay = false;
  bool strict = false;
  std::vector<std::string> files;
};

enum class Action { Run, Help, Version };

// Options may come anywhere, before or after the files, up to "--", after
// which every argument is a file; "-" is a file (standard input). Every
// other argument that starts with "-" is an option, so a file of such a name
// comes after "--" or as "./-name". Every argument is looked at before any
// file is opened, so a usage error creates or empties nothing. Returns the
// exit status of a usage error, told on `err`; nothing when the arguments
// hold together.
std::optional<int> ParseArguments(int argc, const char* const* argv, Options& options, Action& action,
                                  std::ostream& err);

void PrintHelp(std::ostream& out);
void PrintVersion(std::ostream& out);

}  // namespace detcalc::cli
