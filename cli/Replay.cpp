// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Replay.h"

#include <cstddef>
#include <exception>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/NoOutputFiles.h"
#include "cli/StdStreams.h"
#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/HeadlessView.h"
#include "matrix/MatrixState.h"
#include "matrix/TextLoad.h"

namespace detcalc::cli {

namespace {

// Longest command line a session takes: a path is at most 4096 bytes.
constexpr size_t kMaxReplayLine = 64 * 1024;
// How much of a command that is not understood is shown back.
constexpr size_t kEchoedBytes = 64;

// `text` cut to at most kEchoedBytes, at a character boundary, marked when cut.
std::string EchoPrefix(std::string_view text) {
  if (text.size() <= kEchoedBytes) return PrintableName(text);
  size_t cut = kEchoedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return PrintableName(text.substr(0, cut)) + "...";
}

// Reads one line of at most kMaxReplayLine bytes (the line break not kept).
// False at the end of the input; `tooLong` when the line goes on beyond the
// bound, in which case the rest stays unread.
bool ReadReplayLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const auto c = buffer->sbumpc();  // a failed read throws (FdInputBuffer)
    if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())) return !line.empty();
    if (c == '\n') return true;
    if (line.size() == kMaxReplayLine) {
      tooLong = true;
      return true;
    }
    line += static_cast<char>(c);
  }
}

}  // namespace

int RunReplay(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
              int& lostErrno) {
  NoOutputFiles noOutput;
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  HeadlessView view;
  std::string line;
  std::string opened;  // the name the last successful Open took
  for (;;) {
    bool tooLong = false;
    try {
      if (!ReadReplayLine(in, line, tooLong)) break;
    } catch (const std::exception& e) {
      in.clear(std::ios::badbit);
      err << kProgram << ": standard input: " << ReadFailureText(e) << '\n';
      return 1;
    }
    if (tooLong) {
      err << kProgram << ": replay command longer than " << kMaxReplayLine << " bytes: " << EchoPrefix(line)
          << '\n';
      return 2;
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
        state.InputFile.ExpectSquare(state.Order, options.strict);
        opened = argument;
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "cancel" && argument.empty()) {
        view.answer.reset();
        OpenCommand(state, view);
        state.InputFile.ExpectSquare(state.Order, options.strict);
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "execute" && argument.empty()) {
        ExecuteCommand(state, view);
        if (const auto warning = state.InputFile.ShapeProblem())
          err << kProgram << ": " << PrintableName(opened) << ": warning: " << *warning << '\n';
        answer = "ok " + view.label;
      } else if (command == "label" && argument.empty()) {
        answer = "label " + view.label;
      } else {
        err << kProgram << ": unknown replay command: " << EchoPrefix(rest) << '\n'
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

}  // namespace detcalc::cli
