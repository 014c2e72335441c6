// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Cli.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/Version.h"
#include "engine/Exact.h"
#include "matrix/Commands.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

namespace detcalc {

namespace {

constexpr const char* kProgram = "detcalc-cli";

// The window's services without a window: the "dialog" answers with the path
// it was primed with, loading only counts lines, the label is a string.
class CliView final : public MatrixView {
 public:
  void Prime(std::optional<std::string> choice) { choice_ = std::move(choice); }
  const std::string& Label() const { return label_; }

  std::optional<std::string> RunOpenDialog() override { return choice_; }
  int64_t LoadText(const std::string& path) override { return LoadFile(path, nullptr); }
  void SetResultText(const std::string& text) override { label_ = text; }

 private:
  std::optional<std::string> choice_;
  std::string label_ = "Label1";
};

void PrintHelp(std::ostream& out) {
  out << "Usage: " << kProgram << " FILE\n"
      << "       " << kProgram << " --exact FILE\n"
      << "       " << kProgram << " --replay\n"
      << "       " << kProgram << " --help | --version\n"
      << "\n"
      << "Computes the determinant of the square integer matrix in FILE, in 32-bit\n"
      << "integer arithmetic that wraps around, and prints it in decimal.\n"
      << "\n"
      << "The order n is the number of lines in FILE; the first n*n numbers, in any\n"
      << "layout, fill the matrix row by row. Numbers are decimal (-2147483648 to\n"
      << "2147483647) or hexadecimal with a $, x, X, 0x or 0X prefix (up to 8\n"
      << "digits, a 32-bit pattern); missing numbers count as 0. Like the window,\n"
      << "it creates output.txt in the current folder and writes the result there.\n"
      << "\n"
      << "  --exact    read FILE the same way, but print the exact determinant, an\n"
      << "             integer of any size that never wraps (output.txt still gets\n"
      << "             the 32-bit result)\n"
      << "  --replay   read commands from standard input, one a line, and answer\n"
      << "             each on one line:\n"
      << "               open PATH   Open, choosing PATH       -> ok ORDER\n"
      << "               cancel      Open, dialog cancelled    -> ok ORDER\n"
      << "               execute     Execute                   -> ok RESULT\n"
      << "               label       show the result label     -> label TEXT\n"
      << "             a failed command answers: error MESSAGE\n"
      << "  -h, --help show this help\n"
      << "  --version  show the version\n"
      << "\n"
      << "Exit status: 0 success, 1 a command failed, 2 bad usage.\n";
}

std::string Describe(const std::exception& e) { return ErrorDisplayText(e); }

// With `exact`, the same run prints the exact determinant of the matrix that
// Execute read instead of the 32-bit label.
int RunFile(const std::string& file, bool exact, std::ostream& out, std::ostream& err) {
  MatrixState state;
  state.KeepValues = exact;  // only the exact value looks at the matrix afterwards
  CliView view;
  std::string result;
  try {
    view.Prime(FullPath(file));
    OpenCommand(state, view);
    ExecuteCommand(state, view);
    result = exact ? ExactDetDecimal(state.Matrix, state.Order) : view.Label();
  } catch (const std::exception& e) {
    err << kProgram << ": " << Describe(e) << '\n';
    return 1;
  }
  out << result << '\n';
  return 0;
}

int RunReplay(std::istream& in, std::ostream& out, std::ostream& err) {
  MatrixState state;
  CliView view;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string_view rest = std::string_view(line).substr(start);
    const auto space = rest.find(' ');
    const std::string_view command = rest.substr(0, space);
    const std::string argument =
        space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));

    try {
      if (command == "open" && !argument.empty()) {
        view.Prime(FullPath(argument));
        OpenCommand(state, view);
        out << "ok " << state.Order << '\n';
      } else if (command == "cancel" && argument.empty()) {
        view.Prime(std::nullopt);
        OpenCommand(state, view);
        out << "ok " << state.Order << '\n';
      } else if (command == "execute" && argument.empty()) {
        ExecuteCommand(state, view);
        out << "ok " << view.Label() << '\n';
      } else if (command == "label" && argument.empty()) {
        out << "label " << view.Label() << '\n';
      } else {
        out.flush();
        err << kProgram << ": unknown replay command: " << rest << '\n'
            << "Expected: open PATH, cancel, execute or label.\n";
        return 2;
      }
    } catch (const std::exception& e) {
      out << "error " << Describe(e) << '\n';
    }
    out.flush();
  }
  return 0;
}

int Usage(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << '\n'
      << "Try '" << kProgram << " --help' for more information.\n";
  return 2;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
  if (argc >= 2 && std::string_view(argv[1]) == "--exact") {
    if (argc < 3) return Usage(err, "missing FILE after --exact");
    if (argc > 3) return Usage(err, "too many arguments");
    return RunFile(argv[2], true, out, err);
  }
  if (argc != 2) return Usage(err, argc < 2 ? "missing FILE" : "too many arguments");
  const std::string arg = argv[1];
  if (arg == "--help" || arg == "-h") {
    PrintHelp(out);
    return 0;
  }
  if (arg == "--version") {
    out << kProgram << ' ' << kDetcalcVersion << '\n';
    return 0;
  }
  if (arg == "--replay") return RunReplay(in, out, err);
  if (arg.size() > 1 && arg[0] == '-') return Usage(err, "unknown option " + arg);
  return RunFile(arg, false, out, err);
}

}  // namespace detcalc
