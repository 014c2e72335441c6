// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Cli.h"

#include <functional>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/Arguments.h"
#include "cli/Replay.h"
#include "cli/RunFile.h"
#include "cli/StdStreams.h"
#include "matrix/Errors.h"
#include "matrix/OsFiles.h"

namespace detcalc {

namespace {

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
        bool errIsTerminal, const std::function<int()>& errColumns, int& lostErrno) {
  using namespace cli;
  Options options;
  Action action = Action::Run;
  if (const auto usage = ParseArguments(argc, argv, options, action, err)) return *usage;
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
  return RunFiles(options, in, out, err, errIsTerminal, errColumns, lostErrno);
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal, const std::function<int()>& errColumns) {
  int lostErrno = 0;
  int status;
  try {
    status = Run(argc, argv, in, out, err, errIsTerminal, errColumns, lostErrno);
  } catch (const std::bad_alloc&) {
    // Outside the commands, where it would read as the file's error: the
    // run as a whole cannot go on.
    err << cli::kProgram << ": Out of memory.\n";
    status = 1;
  }
  if (status == cli::kOutputLost || !cli::Emit(out, "", lostErrno)) {
    // Said once, on standard error, which may have failed as well.
    const std::string reason = lostErrno != 0 ? SystemErrorText(lostErrno) : "Write error";
    err << cli::kProgram << ": standard output: " << ErrorDisplayText(reason) << '\n';
    status = 1;
  }
  // Of a failing standard error only the status can tell.
  int errErrno = 0;
  if (!cli::Emit(err, "", errErrno)) status = 1;
  return status;
}

}  // namespace detcalc
