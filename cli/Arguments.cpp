// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Arguments.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "cli/StdStreams.h"
#include "matrix/TextLoad.h"
#include "matrix/Version.h"

namespace detcalc::cli {

namespace {

// Returns the exit status itself, so a caller's `return Usage(...)` both reports the error and
// ends the parse. `why` is written as it stands, so text taken from the command line has to go
// through PrintableName first.
int Usage(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << '\n' << "Try '" << kProgram << " --help' for more information.\n";
  return 2;
}

// The options that only switch something on, each a flag of Options. One
// more such option is one more line here (and in the help text).
struct FlagOption {
  // Compared with the whole argument: neither an abbreviation such as `--ex` nor a form with a
  // value such as `--exact=1` matches.
  std::string_view name;
  // A pointer to member, so the constant table can name a field without an Options object to point
  // into; only bool fields fit.
  bool Options::*flag;
};
constexpr FlagOption kFlagOptions[] = {
    {"--exact", &Options::exact},   {"--wide", &Options::wide},     {"--no-output", &Options::noOutput},
    {"--strict", &Options::strict}, {"--replay", &Options::replay},
};

}  // namespace

// Works in two steps: the loop sorts the arguments into flags and files, then the combinations are
// checked. Flags are only ever switched on, files appended and `action` left alone for a normal
// run, so the caller passes in fresh defaults. An empty return also covers help and version, so
// `action` must be looked at before `options` is used.
std::optional<int> ParseArguments(int argc, const char* const* argv, Options& options, Action& action,
                                  std::ostream& err) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    // A std::string must not be built from a null pointer; null becomes the empty string, which
    // the next test takes as a file name.
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    // `optionsEnded` is tested first so that after `--` even `--help` is a file. A `-` there still
    // means standard input, because RunFile compares the stored name; a file really called `-` is
    // given as `./-`.
    if (optionsEnded || arg == kStdinOperand || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    // Only the first `--` is swallowed: `-- --` leaves one file named `--`.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Ends the parse on the spot, skipping later arguments and the combination checks: `--wide
    // --help` shows the help, while `--bogus --help` fails at `--bogus`.
    if (arg == "--help" || arg == "-h") {
      action = Action::Help;
      return std::nullopt;
    }
    if (arg == "--version") {
      action = Action::Version;
      return std::nullopt;
    }
    const auto known = std::find_if(std::begin(kFlagOptions), std::end(kFlagOptions),
                                    [&](const FlagOption& o) { return o.name == arg; });
    if (known == std::end(kFlagOptions)) return Usage(err, "unknown option " + PrintableName(arg));
    options.*(known->flag) = true;
  }
  // Checked after the loop because order is free: `--wide --exact` is valid although `--wide`
  // comes first. Together with the `--exact` test below, this also keeps `--wide` out of a replay.
  if (options.wide && !options.exact) return Usage(err, "--wide goes with --exact");
  if (options.replay) {
    if (options.exact) return Usage(err, "--exact does not go with --replay");
    // A `-` counts as a file here too; the session already reads its commands from standard input.
    if (!options.files.empty()) return Usage(err, "--replay takes no FILE");
  } else if (options.files.empty()) {
    return Usage(err, "missing FILE");
  }
  // Every `-` would draw on the same stream, so `- a.txt -` is refused, while an ordinary file may
  // be named twice.
  int stdinCount = 0;
  for (const auto& f : options.files) stdinCount += f == kStdinOperand ? 1 : 0;
  if (stdinCount > 1) return Usage(err, "standard input (-) can be read only once");
  return std::nullopt;
}

// The text is written by hand, not built from kFlagOptions. In the printf example the backslash is
// doubled because a bare `\0` would end the string literal there and cut off the rest of that
// line.
void PrintHelp(std::ostream& out) {
  out << "Usage: " << kProgram << " [OPTION]... [--] FILE...\n"
      << "       " << kProgram << " [--no-output] [--strict] --replay\n"
      << "       " << kProgram << " --help | --version\n"
      << "\n"
      << "Computes the determinant of the square integer matrix in each FILE, in\n"
      << "32-bit integer arithmetic that wraps around, and prints it in decimal.\n"
      << "FILE - is standard input; it, and a FILE that is a pipe such as\n"
      << "<(COMMAND), is first copied to a temporary file in TMPDIR. With more than\n"
      << "one FILE each line of output starts with the file's name and \": \"; every\n"
      << "FILE is processed, and the errors name the file they belong to:\n"
      << "  " << kProgram << ": FILE: MESSAGE\n"
      << "Options may come anywhere before --; a FILE whose name starts with -\n"
      << "goes after -- or as ./NAME.\n"
      << "\n"
      << "The order n is the number of lines in FILE; the first n*n numbers, in any\n"
      << "layout, fill the matrix row by row. Numbers are decimal (-2147483648 to\n"
      << "2147483647) or hexadecimal with a $, x, X, 0x or 0X prefix (up to 8\n"
      << "digits, a 32-bit pattern); missing numbers count as 0. A FILE that is not\n"
      << "n lines of n numbers gets a warning on standard error:\n"
      << "  " << kProgram << ": FILE: warning: WHAT\n"
      << "Like the window, each Open creates output.txt in the current folder\n"
      << "(emptying it), and a successful run writes the result there.\n"
      << "\n"
      << "  --exact      read each FILE the same way, but print the exact\n"
      << "               determinant, an integer of any size that never wraps\n"
      << "               (output.txt still gets the 32-bit result)\n"
      << "  --wide       with --exact: decimal numbers of any size, in the same\n"
      << "               layout (output.txt gets the 32-bit result of their\n"
      << "               values modulo 2^32); without it a number past 32 bits\n"
      << "               is \"Invalid numeric input.\"\n"
      << "  --no-output  leave output.txt alone: never create, empty or write it\n"
      << "  --strict     a FILE that is not n lines of n numbers (numbers after\n"
      << "               the n*n-th included) is an error instead of a warning\n"
      << "  --replay     read commands from standard input, one a line, and answer\n"
      << "               each on one line:\n"
      << "                 open PATH   Open, choosing PATH       -> ok ORDER\n"
      << "                 cancel      Open, dialog cancelled    -> ok ORDER\n"
      << "                 execute     Execute                   -> ok RESULT\n"
      << "                 label       show the result label     -> label TEXT\n"
      << "               a failed command answers: error MESSAGE\n"
      << "  --           end of options: every later argument is a FILE\n"
      << "  -h, --help   show this help\n"
      << "  --version    show the version and the licence\n"
      << "\n"
      << "Runs in parallel share the one output.txt of their folder, and all but\n"
      << "one of them fail on it; give each --no-output and take the results from\n"
      << "standard output:\n"
      << "  $ printf '%s\\0' *.txt | xargs -0 -P 4 -n 16 " << kProgram << " --no-output\n"
      << "  $ find . -name '*.txt' -exec " << kProgram << " --no-output {} +\n"
      << "\n"
      << "Exit status: 0 success, 1 something failed, 2 bad usage.\n";
}

void PrintVersion(std::ostream& out) { out << VersionNotice(kProgram); }

}  // namespace detcalc::cli
