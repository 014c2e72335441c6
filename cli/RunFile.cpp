// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/RunFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cli/NoOutputFiles.h"
#include "cli/Progress.h"
#include "cli/StdStreams.h"
#include "cli/StdinCopy.h"
#include "exact/ExactTypes.h"
#include "lib/ExactValue.h"
#include "matrix/Commands.h"
#include "matrix/Errors.h"
#include "matrix/HeadlessView.h"
#include "matrix/MatrixState.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

namespace detcalc::cli {

namespace {

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::clamp(share, 0.0, 1.0) * 100));
  return text;
}

const char* StageName(ExactStage stage) {
  switch (stage) {
    case ExactStage::Preparing:
      return "preparing";
    case ExactStage::Bounding:
      return "bounding";
    case ExactStage::Lifting:
      return "lifting";
    case ExactStage::Remaindering:
      return "remaindering";
    case ExactStage::ProvingSingular:
      return "proving singular";
  }
  return "";
}

// The line that explains code 32 on output.txt: either the matrix file is
// output.txt itself (by any name), which --no-output reads, or another
// program holds output.txt, and runs in parallel each want --no-output.
void HintAtSharedOutput(const std::exception& e, const std::string& input, std::ostream& err) {
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  if (io == nullptr || io->File() != ErrorFile::Output || io->ErrorCode() != kSharingViolation) return;
  struct stat in {};
  struct stat out {};
  if (::stat(input.c_str(), &in) == 0 && ::stat(kOutputFileName, &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    err << kProgram << ": the matrix file is " << kOutputFileName
        << " itself, where the result would go; --no-output reads it and leaves it alone\n";
    return;
  }
  err << kProgram << ": " << kOutputFileName
      << " is in use by another detcalc; for runs in parallel give each --no-output\n";
}

// The line after a reading error that tells where in the file it is: the
// line and column (or the byte) of the token, the number's place, and the
// token itself.
void PointAtReadFailure(const std::exception& e, const TextFile& input, const std::string& shown,
                        std::ostream& err) {
  if (const auto* load = dynamic_cast<const ELoadReadError*>(&e)) {
    err << kProgram << ": " << shown << ": at line " << load->Line() << ", column " << load->Column() << '\n';
    return;
  }
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  if (io == nullptr || io->File() != ErrorFile::Input) return;
  const auto failure = input.LastReadFailure();
  if (!failure || failure->code != io->ErrorCode()) return;
  err << kProgram << ": " << shown << ": " << FailurePlaceText(*failure) << '\n';
}

// Opens and executes one file as the window would. Prints the result (after
// `prefix`) or the error naming the file; returns 0, 1 or kOutputLost.
int RunFile(const std::string& file, const Options& options, const std::string& prefix, std::istream& in,
            std::ostream& out, std::ostream& err, Progress& progress, int& lostErrno) {
  const std::string shown = PrintableName(file);
  StdinCopy copy;
  std::string name = file;  // opened as given, relative to the current folder
  NoOutputFiles noOutput;   // outlives the state whose OutputFile may use it
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  state.KeepValues = options.exact;  // only the exact value looks at the matrix afterwards
  HeadlessView view;
  std::string result;
  std::optional<std::string> warning;
  try {
    if (file == kStdinOperand) {
      if (const auto failure = copy.Fill(in, AvailableMemory(), state.KeepValues)) {
        err << kProgram << ": " << shown << ": " << *failure << '\n';
        return 1;
      }
      name = copy.Path();
    } else if (const int pipe = OpenPipe(file); pipe >= 0) {
      // Read the way standard input is: the same copy, bound and messages.
      std::optional<std::string> failure;
      try {
        FdInputBuffer buffer(pipe);
        std::istream pipeIn(&buffer);
        failure = copy.Fill(pipeIn, AvailableMemory(), state.KeepValues);
      } catch (...) {
        ::close(pipe);
        throw;
      }
      ::close(pipe);
      if (failure) {
        err << kProgram << ": " << shown << ": " << *failure << '\n';
        return 1;
      }
      name = copy.Path();
    }
    view.answer = name;
    OpenCommand(state, view);
    std::vector<std::string> decimals;
    if (options.wide) state.InputFile.KeepWide(&decimals);
    const int64_t order = state.Order;
    progress.Start(shown, order, options.exact);
    std::function<void(int64_t)> onRows;
    if (progress.On()) {
      onRows = [&](int64_t rows) {
        if (rows < order) {
          progress.Show("reading " + Percent(static_cast<double>(rows) / static_cast<double>(order)), false);
        } else {
          progress.Show("eliminating", true);
        }
      };
    }
    state.InputFile.ExpectSquare(order, options.strict, std::move(onRows));
    progress.Show("reading", true);
    ExecuteCommand(state, view);
    warning = state.InputFile.ShapeProblem();
    if (options.exact) {
      ExactStage last = ExactStage::Preparing;
      bool any = false;
      const ExactMonitor monitor = [&](const ExactProgress& p) {
        const bool changed = !any || p.stage != last;
        any = true;
        last = p.stage;
        std::string text = std::string("exact value: ") + StageName(p.stage);
        if (p.done >= 0) text += ' ' + Percent(p.done);
        progress.Show(text, changed);
        return true;
      };
      result = options.wide ? ExactDecimalOfDecimals(decimals, static_cast<size_t>(state.Order), monitor)
                            : ExactDecimal(state.Matrix, state.Order, monitor);
    } else {
      result = view.label;
    }
  } catch (const std::exception& e) {
    progress.Clear();
    // The file a failure concerns is named: output.txt where that is what failed.
    const bool output = ConcernedFile(e) == ErrorFile::Output;
    err << kProgram << ": " << (output ? std::string(kOutputFileName) : shown) << ": " << ErrorDisplayText(e)
        << '\n';
    HintAtSharedOutput(e, name, err);
    PointAtReadFailure(e, state.InputFile, shown, err);
    return 1;
  }
  progress.Clear();
  if (warning) err << kProgram << ": " << shown << ": warning: " << *warning << '\n';
  return Emit(out, prefix + result + '\n', lostErrno) ? 0 : kOutputLost;
}

}  // namespace

int RunFiles(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
             bool errIsTerminal, const std::function<int()>& errColumns, int& lostErrno) {
  const bool named = options.files.size() > 1;
  Progress progress(err, errIsTerminal, errColumns);
  int status = 0;
  for (const auto& file : options.files) {
    // One line per file, whatever its name holds.
    const std::string prefix = named ? PrintableName(file) + ": " : std::string();
    const int ran = RunFile(file, options, prefix, in, out, err, progress, lostErrno);
    // A result that cannot be delivered is lost: stop at once.
    if (ran == kOutputLost) return kOutputLost;
    if (ran != 0) status = 1;
  }
  return status;
}

}  // namespace detcalc::cli
