// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/Commands.h"

#include <algorithm>

#include "matrix/Errors.h"

namespace detcalc {

std::string DecimalText(int32_t value) { return std::to_string(value); }

void OpenCommand(MatrixState& state, MatrixView& view) {
  const std::optional<std::string> chosen = view.RunOpenDialog();
  if (!chosen) return;  // a cancelled dialog changes nothing

  // Files that an earlier Open left open (no Execute since, or one that
  // failed before its closes) are closed here, so no handle outlives its use
  // and "output.txt" can always be created again. Their close codes belong
  // to a run that is over, so this Open does not fail on them.
  if (state.InputFile.IsOpen()) static_cast<void>(state.InputFile.Close());
  if (state.OutputFile.IsOpen()) static_cast<void>(state.OutputFile.Close());

  // A file that this Open refuses once it is open for reading (its text,
  // its order or output.txt refused) is never read: Execute would compute a
  // number from it with the previous order and show it as a result. So the
  // input is closed again, and Execute refuses to run until an Open
  // succeeds.
  state.OpenFailed = false;
  try {
    CheckCode(state.InputFile.Assign(*chosen));
    CheckCode(state.InputFile.Reset());
    const int64_t lines = view.LoadText(*chosen, state.InputFile.Os());
    // Order and Matrix change together, so Execute can never read more
    // values than Matrix holds, whatever fails after this point.
    ResizeMatrix(state, lines);
    CheckCode(state.OutputFile.Assign(kOutputFileName), ErrorFile::Output);
    CheckCode(state.OutputFile.Rewrite(&state.InputFile), ErrorFile::Output);
  } catch (...) {
    if (state.InputFile.IsOpen()) {
      static_cast<void>(state.InputFile.Close());
      state.OpenFailed = true;
    }
    throw;
  }
}

namespace {

// Reads Order x Order values row by row into Matrix. Once the input has
// ended every further read would give 0, so the rest is set to 0 without
// reading. Returns whether a whole row was left 0 that way.
//
// A file of many empty lines must cost no more than its zeros: the rows it
// never reaches are given back to the system rather than written or even
// read (see Tmatr::ZeroRows), and a zero row needs no determinant computed.
//
// A large file's second half is read ahead by a second thread, straight into
// the rows (TextFile::ReadAheadInto); it has stopped, whatever happens, before
// the rows are zeroed or anything else is done with them.
bool ReadMatrix(MatrixState& state) {
  Tmatr& rows = state.Matrix;
  TextFile& input = state.InputFile;
  struct AheadEnd {
    TextFile& file;
    ~AheadEnd() { file.EndReadAhead(); }
  } aheadEnd{input};
  if (!rows.empty()) input.ReadAheadInto(rows.Block(), rows.Stride(), rows.size(), rows.Cols());
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    int code = kOk;
    const size_t got = input.ReadIntegers(row.data(), row.size(), code);
    CheckCode(static_cast<ResultCode>(code));
    if (got < row.size() || input.InputEnded()) {
      input.EndReadAhead();
      std::fill(row.begin() + got, row.end(), 0);
      rows.ZeroRows(i + 1, rows.size());
      return got == 0 || i + 1 < rows.size();
    }
  }
  return false;
}

// The order came from the file's lines at Open; values read from another
// version of the file would be computed against the wrong order.
void CheckInputUnchanged(const MatrixState& state) {
  if (state.InputFile.ChangedSinceOpen()) throw EInputChanged();
}

// The result goes through the handle Open created; once the name leads
// elsewhere (or nowhere), it would land in a file the user no longer sees,
// and the file now called output.txt would keep whatever it holds.
bool OutputReplaced(const MatrixState& state) {
  return state.OutputFile.Mode() == FileMode::Output && state.OutputFile.ChangedSinceOpen();
}

}  // namespace

void ExecuteCommand(MatrixState& state, MatrixView& view) {
  if (state.OpenFailed) throw EInOutError(kFileNotOpen);
  CheckInputUnchanged(state);
  if (OutputReplaced(state)) throw EOutputReplaced();
  const bool zeroRow = ReadMatrix(state);
  CheckInputUnchanged(state);
  // A zero row makes the determinant 0 in any arithmetic; computing it would
  // only touch the pages of rows that nothing ever wrote.
  state.LastResult = zeroRow            ? 0
                     : state.KeepValues ? Det(state.Matrix, state.Order)
                                        : DetInPlace(state.Matrix, state.Order);
  const std::string text = DecimalText(state.LastResult);
  view.SetResultText(text);
  CheckCode(state.InputFile.Close());
  if (OutputReplaced(state)) {  // during the computation
    static_cast<void>(state.OutputFile.Close());
    throw EOutputReplaced();
  }
  if (state.OutputFile.Mode() == FileMode::Output) {
    const ResultCode written = state.OutputFile.Write(text + "\n");
    if (written != kOk) {
      // Already cut back to empty by the failed write; the write's code is
      // the one to report.
      static_cast<void>(state.OutputFile.Close());
      throw EInOutError(written, ErrorFile::Output);
    }
  }
  CheckCode(state.OutputFile.Close(), ErrorFile::Output);
}

}  // namespace detcalc
