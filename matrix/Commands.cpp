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

  CheckCode(state.InputFile.Assign(*chosen));
  CheckCode(state.InputFile.Reset());
  const int64_t lines = view.LoadText(*chosen);
  // Order and Matrix change together, so Execute can never read more values
  // than Matrix holds, whatever fails after this point.
  ResizeMatrix(state, lines);
  CheckCode(state.OutputFile.Assign(kOutputFileName), ErrorFile::Output);
  CheckCode(state.OutputFile.Rewrite(&state.InputFile), ErrorFile::Output);
}

namespace {

// Sets [begin, end) to 0. Values left by an earlier Execute are cleared;
// the rows of a fresh matrix are zero already and are only read, so their
// pages are never written: a file of many empty lines costs no memory for
// the rows it never reaches.
void ClearValues(int32_t* begin, int32_t* end) {
  if (std::any_of(begin, end, [](int32_t v) { return v != 0; })) std::fill(begin, end, 0);
}

// Reads Order x Order values row by row into Matrix. Once the input has
// ended every further read would give 0, so the rest is filled without
// reading: a file of many empty lines costs no more than its zeros.
void ReadMatrix(MatrixState& state) {
  Tmatr& rows = state.Matrix;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    int code = kOk;
    const size_t got = state.InputFile.ReadIntegers(row.data(), row.size(), code);
    CheckCode(static_cast<ResultCode>(code));
    if (got < row.size() || state.InputFile.InputEnded()) {
      ClearValues(row.begin() + got, row.end());
      for (size_t r = i + 1; r < rows.size(); ++r) ClearValues(rows[r].begin(), rows[r].end());
      return;
    }
  }
}

// The order came from the file's lines at Open; values read from another
// version of the file would be computed against the wrong order.
void CheckInputUnchanged(const MatrixState& state) {
  if (state.InputFile.ChangedSinceOpen()) throw EInputChanged();
}

}  // namespace

void ExecuteCommand(MatrixState& state, MatrixView& view) {
  CheckInputUnchanged(state);
  ReadMatrix(state);
  CheckInputUnchanged(state);
  state.LastResult =
      state.KeepValues ? Det(state.Matrix, state.Order) : DetInPlace(state.Matrix, state.Order);
  const std::string text = DecimalText(state.LastResult);
  view.SetResultText(text);
  CheckCode(state.InputFile.Close());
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
