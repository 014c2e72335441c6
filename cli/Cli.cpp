// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/Version.h"
#include "exact/Exact.h"
#include "matrix/Commands.h"
#include "matrix/HeadlessView.h"
#include "matrix/MatrixState.h"
#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

namespace detcalc {

namespace {

constexpr const char* kProgram = "detcalc-cli";
// The operand that names standard input, and how it is shown.
constexpr std::string_view kStdinOperand = "-";

// Put under OutputFile by --no-output: creating, writing, cutting back and
// closing "output.txt" all succeed without touching any file, so the commands
// run unchanged and the folder is left as it was.
class NoOutputFiles final : public OsFiles {
 public:
  ResultCode OpenRead(const std::string&, int&) override { return kAccessDenied; }
  ResultCode Create(const std::string&, int& handle) override {
    handle = -1;
    return kOk;
  }
  ResultCode Read(int, char*, size_t, size_t& got) override {
    got = 0;
    return kOk;
  }
  ResultCode Write(int, const char*, size_t) override { return kOk; }
  ResultCode Truncate(int) override { return kOk; }
  ResultCode Close(int) override { return kOk; }
};

struct Options {
  bool exact = false;
  bool noOutput = false;
  bool replay = false;
  std::vector<std::string> files;
};

void PrintHelp(std::ostream& out) {
  out << "Usage: " << kProgram << " [--no-output] [--] FILE...\n"
      << "       " << kProgram << " [--no-output] --exact FILE...\n"
      << "       " << kProgram << " [--no-output] --replay\n"
      << "       " << kProgram << " --help | --version\n"
      << "\n"
      << "Computes the determinant of the square integer matrix in each FILE, in\n"
      << "32-bit integer arithmetic that wraps around, and prints it in decimal.\n"
      << "FILE - is standard input. With more than one FILE each line of output\n"
      << "starts with the file's name and \": \"; every FILE is processed, and the\n"
      << "errors name the file they belong to: " << kProgram << ": FILE: MESSAGE\n"
      << "\n"
      << "The order n is the number of lines in FILE; the first n*n numbers, in any\n"
      << "layout, fill the matrix row by row. Numbers are decimal (-2147483648 to\n"
      << "2147483647) or hexadecimal with a $, x, X, 0x or 0X prefix (up to 8\n"
      << "digits, a 32-bit pattern); missing numbers count as 0. Like the window,\n"
      << "each Open creates output.txt in the current folder (emptying it), and a\n"
      << "successful run writes the result there.\n"
      << "\n"
      << "  --exact      read each FILE the same way, but print the exact\n"
      << "               determinant, an integer of any size that never wraps\n"
      << "               (output.txt still gets the 32-bit result)\n"
      << "  --no-output  leave output.txt alone: never create, empty or write it\n"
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
      << "Exit status: 0 success, 1 something failed, 2 bad usage.\n";
}

void PrintVersion(std::ostream& out) {
  out << kProgram << ' ' << kDetcalcVersion << '\n'
      << "Copyright (C) 2026 The detcalc developers\n"
      << "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      << "This is free software: you are free to change and redistribute it.\n"
      << "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Text from the user (a file name, an unknown command) made safe to print on
// a terminal: control bytes, DEL and the C1 controls in UTF-8 become \xHH,
// and a backslash becomes \\, so no escape sequence reaches the terminal and
// the text can still be read back exactly. Other bytes, UTF-8 letters among
// them, are kept.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    shown += "\\x";
    shown += kHex[c >> 4];
    shown += kHex[c & 15];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      escape(c);
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// The reason standard input could not be read, from what its buffer threw.
std::string ReadFailureText(const std::exception& e) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&e);
      system != nullptr && system->code().category() == std::generic_category()) {
    return ErrorDisplayText(SystemErrorText(system->code().value()));
  }
  return ErrorDisplayText(e);
}

// Returned by the runs when standard output failed; RunCli reports it.
constexpr int kOutputLost = -1;

// Writes `text` to `out` at once and tells whether it arrived; the errno of
// the first failure is kept in `lostErrno`.
bool Emit(std::ostream& out, const std::string& text, int& lostErrno) {
  if (!out) return false;
  errno = 0;
  out << text;
  out.flush();
  if (!out) lostErrno = errno;
  return static_cast<bool>(out);
}

// Standard input copied into a private temporary file, since the commands
// open their files by name and take regular files only. The file is unlinked
// when this goes out of scope.
class StdinCopy {
 public:
  StdinCopy() = default;
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;
  ~StdinCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& Path() const { return path_; }

  // Copies all of `in`; on failure returns the reason as the user sees it.
  std::optional<std::string> Fill(std::istream& in) {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    pattern += "/detcalc-stdin-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return Reason("Cannot create a temporary file", errno);
    path_ = pattern;
    const std::optional<std::string> failure = Copy(in, fd);
    const int closed = ::close(fd);
    if (failure) return failure;
    if (closed != 0) return Reason("Cannot write a temporary file", errno);
    return std::nullopt;
  }

 private:
  static std::string Reason(const char* what, int err) {
    return ErrorDisplayText(std::string(what) + ". " + SystemErrorText(err));
  }

  static std::optional<std::string> Copy(std::istream& in, int fd) {
    std::vector<char> block(64 * 1024);
    const auto previous = in.exceptions();
    in.exceptions(std::ios::badbit);
    try {
      while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const char* data = block.data();
        auto left = static_cast<size_t>(in.gcount());
        while (left > 0) {
          const ssize_t n = ::write(fd, data, left);
          if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            in.exceptions(previous);
            return Reason("Cannot write a temporary file", err);
          }
          data += n;
          left -= static_cast<size_t>(n);
        }
      }
    } catch (const std::exception& e) {
      in.exceptions(previous);  // before clear(), which would throw again
      in.clear(std::ios::badbit);
      return ReadFailureText(e);
    }
    in.exceptions(previous);
    return std::nullopt;
  }

  std::string path_;
};

// Opens and executes one file as the window would. Prints the result (after
// `prefix`) or the error naming the file; returns 0, 1 or kOutputLost.
int RunFile(const std::string& file, const Options& options, const std::string& prefix,
            std::istream& in, std::ostream& out, std::ostream& err, int& lostErrno) {
  const auto fail = [&](const std::string& message) {
    err << kProgram << ": " << Printable(file) << ": " << message << '\n';
    return 1;
  };

  StdinCopy copy;
  std::string name = file;  // opened as given, relative to the current folder
  if (file == kStdinOperand) {
    if (const auto failure = copy.Fill(in)) return fail(*failure);
    name = copy.Path();
  }

  NoOutputFiles noOutput;  // outlives the state whose OutputFile may use it
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  state.KeepValues = options.exact;  // only the exact value looks at the matrix afterwards
  HeadlessView view;
  std::string result;
  try {
    view.answer = name;
    OpenCommand(state, view);
    ExecuteCommand(state, view);
    if (options.exact) {
      // The matrix fitted; the exact method needs several times more.
      if (ExactMemoryBytes(state.Order) > AvailableMemory()) throw EOutOfMemory();
      result = ExactDetDecimal(state.Matrix, state.Order);
    } else {
      result = view.label;
    }
  } catch (const std::exception& e) {
    return fail(ErrorDisplayText(e));
  }
  return Emit(out, prefix + result + '\n', lostErrno) ? 0 : kOutputLost;
}

int RunReplay(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
              int& lostErrno) {
  NoOutputFiles noOutput;
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  HeadlessView view;
  std::string line;
  const auto previous = in.exceptions();
  for (;;) {
    try {
      in.exceptions(std::ios::badbit);
      const bool got = static_cast<bool>(std::getline(in, line));
      in.exceptions(previous);
      if (!got) break;
    } catch (const std::exception& e) {
      in.exceptions(previous);  // before clear(), which would throw again
      in.clear(std::ios::badbit);
      err << kProgram << ": standard input: " << ReadFailureText(e) << '\n';
      return 1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string_view rest = std::string_view(line).substr(start);
    const auto space = rest.find(' ');
    const std::string_view command = rest.substr(0, space);
    const std::string argument =
        space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));

    std::string answer;
    try {
      if (command == "open" && !argument.empty()) {
        view.answer = argument;  // as given, relative to the current folder
        OpenCommand(state, view);
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "cancel" && argument.empty()) {
        view.answer.reset();
        OpenCommand(state, view);
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "execute" && argument.empty()) {
        ExecuteCommand(state, view);
        answer = "ok " + view.label;
      } else if (command == "label" && argument.empty()) {
        answer = "label " + view.label;
      } else {
        err << kProgram << ": unknown replay command: " << Printable(rest) << '\n'
            << "Expected: open PATH, cancel, execute or label.\n";
        return 2;
      }
    } catch (const std::exception& e) {
      answer = "error " + ErrorDisplayText(e);
    }
    if (!Emit(out, answer + '\n', lostErrno)) return kOutputLost;
  }
  return 0;
}

int Usage(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << '\n'
      << "Try '" << kProgram << " --help' for more information.\n";
  return 2;
}

enum class Action { Run, Help, Version };

// Options come before the files; "--" ends them, and "-" is a file (standard
// input). The argument right after --exact is a file, as in `--exact FILE`,
// even when it starts with "-" (only "--" and --no-output stay options).
std::optional<int> Parse(int argc, const char* const* argv, Options& options, Action& action,
                         std::ostream& err) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == kStdinOperand || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
      optionsEnded = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      action = Action::Help;
      return std::nullopt;
    } else if (arg == "--version") {
      action = Action::Version;
      return std::nullopt;
    } else if (arg == "--exact") {
      options.exact = true;
      if (i + 1 >= argc) return Usage(err, "missing FILE after --exact");
      const std::string_view next = argv[i + 1];
      if (next != "--" && next != "--no-output") {
        options.files.push_back(argv[++i]);
        optionsEnded = true;
      }
    } else if (arg == "--no-output") {
      options.noOutput = true;
    } else if (arg == "--replay") {
      options.replay = true;
    } else {
      return Usage(err, "unknown option " + arg);
    }
  }
  if (options.replay) {
    if (options.exact) return Usage(err, "--exact does not go with --replay");
    if (!options.files.empty()) return Usage(err, "--replay takes no FILE");
  } else if (options.files.empty()) {
    return Usage(err, options.exact ? "missing FILE after --exact" : "missing FILE");
  }
  int stdinCount = 0;
  for (const auto& f : options.files) stdinCount += f == kStdinOperand ? 1 : 0;
  if (stdinCount > 1) return Usage(err, "standard input (-) can be read only once");
  return std::nullopt;
}

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out,
        std::ostream& err, int& lostErrno) {
  Options options;
  Action action = Action::Run;
  if (const auto usage = Parse(argc, argv, options, action, err)) return *usage;
  if (action != Action::Run) {
    std::ostringstream text;
    if (action == Action::Help) {
      PrintHelp(text);
    } else {
      PrintVersion(text);
    }
    return Emit(out, text.str(), lostErrno) ? 0 : kOutputLost;
  }
  if (options.replay) return RunReplay(options, in, out, err, lostErrno);

  const bool named = options.files.size() > 1;
  int status = 0;
  for (const auto& file : options.files) {
    const int ran = RunFile(file, options, named ? file + ": " : std::string(), in, out, err, lostErrno);
    // A result that cannot be delivered is lost: stop at once.
    if (ran == kOutputLost) return kOutputLost;
    if (ran != 0) status = 1;
  }
  return status;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err) {
  int lostErrno = 0;
  int status = Run(argc, argv, in, out, err, lostErrno);
  if (status == kOutputLost || !Emit(out, "", lostErrno)) {
    // Said once, on standard error, which may have failed as well.
    const std::string reason = lostErrno != 0 ? SystemErrorText(lostErrno) : "Write error";
    err << kProgram << ": standard output: " << ErrorDisplayText(reason) << '\n';
    status = 1;
  }
  // Of a failing standard error only the status can tell.
  int errErrno = 0;
  if (!Emit(err, "", errErrno)) status = 1;
  return status;
}

}  // namespace detcalc
