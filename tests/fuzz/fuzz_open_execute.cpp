// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Open and Execute on an arbitrary file, through the in-memory file system
// and a stand-in for the window. Byte 0 chooses how many bytes a system read
// hands out (low 3 bits) and one fault (the rest); byte 1 is the fault's
// parameter; the remaining bytes are the file.
//
// Checks: Order and Matrix always agree; the matrix holds the first n*n values
// of the token model and the label its determinant; Execute takes no more
// bytes than its n*n values need (plus one refill); each fault ends the
// command with its code; output.txt holds the result after a successful
// Execute and nothing after a failed one; after a failed Open, Execute reads
// nothing; no handle outlives the state.
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/LineBreaks.h"
#include "ReadModel.h"
#include "engine/Det.h"
#include "matrix/Commands.h"
#include "matrix/MatrixView.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

using namespace detcalc;
using namespace detcalc::testing;

namespace {

constexpr const char* kInput = "in.txt";
// Past the small orders, into the blocked elimination; more lines take the
// load-error path, which keeps each run quick.
constexpr int64_t kMaxLines = 100;

// The window's services without a window, with a text box that takes at
// most kMaxLines lines; the file is loaded through the file system that the
// commands opened it with.
class CappedView final : public MatrixView {
 public:
  std::optional<std::string> RunOpenDialog() override { return answer; }
  int64_t LoadText(const std::string& path, OsFiles& files) override {
    const int64_t lines = LoadFile(path, nullptr, files);
    if (lines > kMaxLines) throw ELoadError("more lines than the text box holds");
    return lines;
  }
  void SetResultText(const std::string& text) override { label = text; }

  std::optional<std::string> answer;
  std::string label = kLabelStartCaption;
};

enum Fault {
  kNone,
  kReadFails,
  kCreateFails,
  kDiskFullOnWrite,
  kInputCloseFails,
  kOutputCloseFails,
  kOpenFails,
  kTruncatedBeforeExecute,
  kRemovedBeforeExecute,
  kFaultCount
};

// 0: success; the EInOutError code; -1 another error (load, memory).
template <typename F>
int Run(F&& command) {
  try {
    command();
    return 0;
  } catch (const EInOutError& e) {
    FUZZ_CHECK(e.ErrorCode() != 0);
    FUZZ_CHECK(std::string(e.what()) == InOutMessage(e.ErrorCode()));
    return e.ErrorCode();
  } catch (const std::exception&) {
    return -1;
  }
}

void CheckConsistent(const MatrixState& s, const FakeFileSystem& os) {
  FUZZ_CHECK(s.Order >= 0);
  FUZZ_CHECK(s.Matrix.size() == static_cast<size_t>(s.Order));
  for (const auto& row : s.Matrix) FUZZ_CHECK(row.size() == static_cast<size_t>(s.Order));
  FUZZ_CHECK(os.OpenHandles() == size_t{s.InputFile.IsOpen()} + size_t{s.OutputFile.IsOpen()});
  FUZZ_CHECK(os.OpenHandles() <= 2);
}

constexpr size_t kChunks[] = {FakeFileSystem::kNever, 1, 2, 3, 7, 31, 128, 4096};

// One fuzz input, decoded.
struct Case {
  size_t chunk;
  Fault fault;
  uint8_t param;
  std::string bytes;
};

Case Decode(const uint8_t* data, size_t size) {
  return Case{kChunks[data[0] & 7], static_cast<Fault>((data[0] >> 3) % kFaultCount), data[1],
              std::string(reinterpret_cast<const char*>(data + 2), size - 2)};
}

// The input file, a stale output file, and the faults that strike during Open.
void PrepareFiles(FakeFileSystem& os, const Case& c) {
  os.Put(kInput, c.bytes);
  os.Put(kOutputFileName, "stale");
  os.readChunk = c.chunk;
  if (c.fault == kCreateFails)
    os.createFault[kOutputFileName] = c.param % 2 ? kAccessDenied : kSharingViolation;
  if (c.fault == kOpenFails) os.openReadFault[kInput] = kTooManyOpenFiles;
}

// Runs Open and checks its outcome; returns its result as Run gives it.
int OpenAndCheck(MatrixState& state, CappedView& view, FakeFileSystem& os, const Case& c) {
  const int opened = Run([&] { OpenCommand(state, view); });
  CheckConsistent(state, os);
  const int64_t lines = CountLines(c.bytes);
  if (c.fault == kOpenFails) {
    FUZZ_CHECK(opened == kTooManyOpenFiles);
    FUZZ_CHECK(state.Order == 0 && os.OpenHandles() == 0);
  } else if (lines > kMaxLines) {
    FUZZ_CHECK(opened == -1);
    FUZZ_CHECK(state.Order == 0 && state.InputFile.Mode() == FileMode::Closed);
    FUZZ_CHECK(os.Content(kOutputFileName) == "stale");
  } else if (c.fault == kCreateFails) {
    FUZZ_CHECK(opened == os.createFault[kOutputFileName]);
    FUZZ_CHECK(state.Order == lines && !state.InputFile.IsOpen() && !state.OutputFile.IsOpen());
    FUZZ_CHECK(os.Content(kOutputFileName) == "stale");
  } else {
    FUZZ_CHECK(opened == 0);
    FUZZ_CHECK(state.Order == lines);
    FUZZ_CHECK(state.InputFile.Mode() == FileMode::Input && state.OutputFile.Mode() == FileMode::Output);
    FUZZ_CHECK(os.Content(kOutputFileName).empty());
    for (const auto& row : state.Matrix)
      for (int32_t v : row) FUZZ_CHECK(v == 0);
  }
  return opened;
}

// What Execute will find: the input as it stands after the fault, and
// whether it is still the file that Open opened (a changed input is never
// read: Execute refuses it).
struct ExecuteInput {
  std::string seen;
  size_t faultAt = std::string::npos;
  bool changed = false;
};

// Sets the fault that strikes during Execute.
ExecuteInput InjectExecuteFault(FakeFileSystem& os, const Case& c) {
  ExecuteInput in{c.bytes};
  if (c.fault == kTruncatedBeforeExecute) {
    os.TruncateFile(kInput, c.param);
    in.changed = c.param < in.seen.size();
    in.seen.resize(std::min<size_t>(c.param, in.seen.size()));
  }
  if (c.fault == kRemovedBeforeExecute) {
    os.Remove(kInput);
    in.changed = true;
  }
  if (c.fault == kReadFails) os.readFaultAt = in.faultAt = c.param;
  if (c.fault == kDiskFullOnWrite) os.writeRoom = c.param % 4;
  if (c.fault == kInputCloseFails) os.closeFault[kInput] = kReadFault;
  if (c.fault == kOutputCloseFails) os.closeFault[kOutputFileName] = kReadFault;
  return in;
}

// The matrix the token model reads from the input, the code of its first
// failed read, and where the last value read ended.
struct ModelMatrix {
  Tmatr values;
  int readError = 0;
  size_t lastEnd = 0;
};

ModelMatrix ExpectedMatrix(const ExecuteInput& in, size_t n) {
  const auto model = ModelReads(in.seen, in.faultAt, kReadFault);
  ModelMatrix m{Tmatr::Zero(n, n)};
  for (size_t k = 0; k < n * n && k < model.size() && m.readError == 0; ++k) {
    m.values[k / n][k % n] = model[k].value;
    m.readError = model[k].code;
    m.lastEnd = model[k].endPos;
  }
  return m;
}

// After an Execute that read the whole matrix: the result everywhere it
// goes, and the code of whichever write or close failed.
void CheckComputed(const MatrixState& state, const CappedView& view, const FakeFileSystem& os, const Case& c,
                   const Tmatr& expected, int executed) {
  const size_t n = static_cast<size_t>(state.Order);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) FUZZ_CHECK(state.Matrix[i][j] == expected[i][j]);
  const int32_t det = Det(expected, state.Order);
  if (n <= 6) FUZZ_CHECK(n == 0 || det == DetByExpansion(expected, state.Order));
  FUZZ_CHECK(state.LastResult == det);
  FUZZ_CHECK(view.label == DecimalText(det));
  FUZZ_CHECK(!state.InputFile.IsOpen());
  const std::string output = os.Content(kOutputFileName);
  if (c.fault == kDiskFullOnWrite && c.param % 4 < view.label.size() + 1) {
    FUZZ_CHECK(executed == kDiskFull);
    FUZZ_CHECK(output.empty() && !state.OutputFile.IsOpen());
  } else if (c.fault == kInputCloseFails) {
    FUZZ_CHECK(executed == kReadFault);
    FUZZ_CHECK(output.empty() && state.OutputFile.IsOpen());
  } else if (c.fault == kOutputCloseFails) {
    FUZZ_CHECK(executed == kReadFault);
    FUZZ_CHECK(output == view.label + "\n" && !state.OutputFile.IsOpen());
  } else {
    FUZZ_CHECK(executed == 0);
    FUZZ_CHECK(output == view.label + "\n");
    FUZZ_CHECK(!state.OutputFile.IsOpen());
  }
}

// Runs Execute after a successful or failed Open and checks its outcome;
// returns its result as Run gives it.
int ExecuteAndCheck(MatrixState& state, CappedView& view, FakeFileSystem& os, const Case& c,
                    const ExecuteInput& in, bool wasOpen) {
  const ModelMatrix expected = ExpectedMatrix(in, static_cast<size_t>(state.Order));
  const std::string labelBefore = view.label;
  const size_t servedBefore = os.bytesServed;

  const int executed = Run([&] { ExecuteCommand(state, view); });
  CheckConsistent(state, os);
  FUZZ_CHECK(os.readsAfterEnd == 0);
  if (!wasOpen) {
    // Nothing of a file refused after it was opened is read or shown.
    if (c.fault != kOpenFails) FUZZ_CHECK(executed == kFileNotOpen && view.label == labelBefore);
    FUZZ_CHECK(os.bytesServed == servedBefore);
    return executed;
  }
  const bool leftUnchanged = in.changed || expected.readError != 0;
  if (in.changed) {
    FUZZ_CHECK(executed == -1);
    FUZZ_CHECK(os.bytesServed == servedBefore);
  } else {
    FUZZ_CHECK(os.bytesServed - servedBefore <=
               expected.lastEnd + std::min(c.chunk, TextFile::kDefaultBufferSize));
    if (expected.readError != 0) FUZZ_CHECK(executed == expected.readError);
  }
  if (leftUnchanged) {
    FUZZ_CHECK(view.label == labelBefore);
    FUZZ_CHECK(state.InputFile.IsOpen() && state.OutputFile.IsOpen());
    FUZZ_CHECK(os.Content(kOutputFileName).empty());
  } else {
    CheckComputed(state, view, os, c, expected.values, executed);
  }
  return executed;
}

// With the faults gone: a second Execute has nothing to read, and Open takes
// the file as it now is.
void CheckRecovery(MatrixState& state, CappedView& view, FakeFileSystem& os, const Case& c,
                   const ExecuteInput& in, int executed) {
  os.closeFault.clear();
  os.createFault.clear();
  os.openReadFault.clear();
  os.readFaultAt = FakeFileSystem::kNever;
  os.writeRoom = FakeFileSystem::kNever;
  if (executed == 0) {
    const std::string label = view.label;
    const int again = Run([&] { ExecuteCommand(state, view); });
    FUZZ_CHECK(again == (state.Order > 0 ? kFileNotOpenForInput : kFileNotOpen));
    FUZZ_CHECK(state.Order == 0 || view.label == label);
    CheckConsistent(state, os);
  }
  const int32_t orderBefore = state.Order;
  const int reopened = Run([&] { OpenCommand(state, view); });
  CheckConsistent(state, os);
  if (c.fault == kRemovedBeforeExecute) {
    FUZZ_CHECK(reopened == kFileNotFound);
    FUZZ_CHECK(state.Order == orderBefore && !state.InputFile.IsOpen() && !state.OutputFile.IsOpen());
  } else if (CountLines(in.seen) <= kMaxLines) {
    FUZZ_CHECK(reopened == 0);
    FUZZ_CHECK(state.Order == CountLines(in.seen) && os.OpenHandles() == 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Case c = Decode(data, size);
  FakeFileSystem os;
  PrepareFiles(os, c);
  {
    MatrixState state;
    state.InputFile.SetOs(&os);
    state.OutputFile.SetOs(&os);
    CappedView view;
    view.answer = kInput;

    const int opened = OpenAndCheck(state, view, os, c);
    const ExecuteInput in = InjectExecuteFault(os, c);
    const int executed = ExecuteAndCheck(state, view, os, c, in, opened == 0);
    CheckRecovery(state, view, os, c, in, executed);
  }
  FUZZ_CHECK(os.OpenHandles() == 0);
  return 0;
}
