// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/CommandLine.h"

#include <filesystem>
#include <ostream>
#include <string_view>

#include "matrix/TextLoad.h"
#include "matrix/Version.h"

namespace detcalc {

namespace {
// Turns the window's arguments into one WindowArguments value and writes the usage, help and
// version texts to the stream the caller passes. Parsing prints nothing and opens no file: it
// returns an action for the caller to carry out, with FILE left as typed until FullPathOf is
// applied to it.
constexpr const char* kProgram = "detcalc";
}  // namespace

// One pass from left to right, ended by the first help, version or error: "--help a b" gives Help,
// while "a b --help" gives BadUsage at b.
WindowArguments ParseWindowArguments(int argc, const char* const* argv) {
  WindowArguments args;
  bool optionsEnded = false;
  // Both helpers fill a fresh value, so a FILE already stored in args does not come back with
  // Help, Version or BadUsage.
  const auto bad = [](std::string problem) {
    WindowArguments usage;
    usage.action = WindowArguments::Action::BadUsage;
    usage.problem = std::move(problem);
    return usage;
  };
  const auto only = [](WindowArguments::Action action) {
    WindowArguments answer;
    answer.action = action;
    return answer;
  };
  for (int i = 1; i < argc; ++i) {
    // A string_view must not be built from a null pointer; a null entry is treated as an empty
    // argument.
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (!optionsEnded && arg == "--") {
      // Only the first "--" is consumed: "-- --" yields a FILE named "--".
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      return only(WindowArguments::Action::Help);
    } else if (!optionsEnded && arg == "--version") {
      return only(WindowArguments::Action::Version);
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" fails the size test above and goes on to be taken as FILE.
      return bad("unknown option " + std::string(arg));
    } else if (!args.file.empty()) {
      return bad("only one FILE can be opened");
    } else if (arg.empty()) {
      // Storing an empty name would look the same as no FILE at all.
      return bad("empty FILE name");
    } else {
      args.file = std::string(arg);
    }
  }
  return args;
}

void PrintWindowUsage(std::ostream& out) {
  out << "Usage: " << kProgram << " [FILE]\n"
      << "       " << kProgram << " --help | --version\n";
}

void PrintWindowHelp(std::ostream& out) {
  PrintWindowUsage(out);
  out << "\n"
      << "Opens the window that computes the determinant of the square integer\n"
      << "matrix in a text file, in 32-bit integer arithmetic that wraps around.\n"
      << "With FILE, the window starts by opening it exactly as if it had been\n"
      << "chosen with the Open button: its text is shown, and output.txt is\n"
      << "created in the current folder (emptying it). A file dropped on the\n"
      << "window is opened the same way. detcalc-cli computes on the command line.\n"
      << "\n"
      << "  --           end of options: the next argument is FILE\n"
      << "  -h, --help   show this help\n"
      << "  --version    show the version and the licence\n"
      << "\n"
      << "Exit status: 0 the window was closed (or help or version shown), 2 bad usage.\n";
}

// Made absolute by the one rule of the messages' paths (FullPath); the dialog
// also takes "." and ".." away, which those messages keep as the user gave
// them. A name that cannot be made absolute stays as it is.
std::string FullPathOf(const std::string& file) {
  const std::filesystem::path full(FullPath(file));
  // Normalising works on the text alone, without following links: "/a/link/../b" becomes "/a/b"
  // wherever link points.
  return full.is_absolute() ? full.lexically_normal().string() : file;
}

void PrintWindowVersion(std::ostream& out) { out << VersionNotice(kProgram); }

}  // namespace detcalc
