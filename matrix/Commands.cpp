#include "matrix/Commands.h"

#include "matrix/ResultCodes.h"

namespace detcalc {

std::string DecimalText(int32_t value) { return std::to_string(value); }

void OpenCommand(MatrixState& state, MatrixView& view) {
  const std::optional<std::string> chosen = view.RunOpenDialog();
  if (!chosen) return;  // a cancelled dialog changes nothing

  // Files that an earlier Open left open (no Execute since, or one that
  // failed before its closes) are closed here, so no handle outlives its use
  // and "output.txt" can always be created again.
  if (state.InputFile.IsOpen()) state.InputFile.Close();
  if (state.OutputFile.IsOpen()) state.OutputFile.Close();

  CheckCode(state.InputFile.Assign(*chosen));
  CheckCode(state.InputFile.Reset());
  const int64_t lines = view.LoadText(*chosen);
  // Order and Matrix change together, so Execute can never read more values
  // than Matrix holds, whatever fails after this point.
  ResizeMatrix(state, lines);
  CheckCode(state.OutputFile.Assign(kOutputFileName));
  CheckCode(state.OutputFile.Rewrite());
}

void ExecuteCommand(MatrixState& state, MatrixView& view) {
  for (auto& row : state.Matrix) {
    for (auto& element : row) {
      int code = kOk;
      element = ReadInteger(state.InputFile, code);
      CheckCode(code);
    }
  }
  state.LastResult = Det(state.Matrix, state.Order);
  const std::string text = DecimalText(state.LastResult);
  view.SetResultText(text);
  CheckCode(state.InputFile.Close());
  if (state.OutputFile.Mode() == FileMode::Output) {
    const int written = state.OutputFile.Write(text + "\n");
    if (written != kOk) {
      state.OutputFile.Close();  // already cut back to empty by the failed write
      throw EInOutError(written);
    }
  }
  CheckCode(state.OutputFile.Close());
}

}  // namespace detcalc
