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
// Execute and nothing after a failed one; no handle outlives the state.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "tests/support/FakeFileSystem.h"
#include "ReadModel.h"
#include "engine/Det.h"
#include "matrix/Commands.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

using namespace detcalc;
using namespace detcalc::testing;

namespace {

constexpr const char* kInput = "in.txt";
// Past the small orders, into the blocked elimination; more lines take the
// load-error path, which keeps each run quick.
constexpr int64_t kMaxLines = 100;

enum Fault { kNone, kReadFails, kCreateFails, kDiskFullOnWrite, kInputCloseFails, kOutputCloseFails,
             kOpenFails, kTruncatedBeforeExecute, kRemovedBeforeExecute, kFaultCount };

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = kChunks[data[0] & 7];
  const Fault fault = static_cast<Fault>((data[0] >> 3) % kFaultCount);
  const uint8_t param = data[1];
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  FakeFileSystem os;
  os.Put(kInput, bytes);
  os.Put(kOutputFileName, "stale");
  os.readChunk = chunk;
  if (fault == kCreateFails) os.createFault[kOutputFileName] = param % 2 ? kAccessDenied : kSharingViolation;
  if (fault == kOpenFails) os.openReadFault[kInput] = kTooManyOpenFiles;
  {
    MatrixState state;
    state.InputFile.SetOs(&os);
    state.OutputFile.SetOs(&os);
    FakeView view(os);
    view.answer = kInput;
    view.maxLines = kMaxLines;

    // --- Open ---
    const int opened = Run([&] { OpenCommand(state, view); });
    CheckConsistent(state, os);
    const int64_t lines = CountLines(bytes);
    if (fault == kOpenFails) {
      FUZZ_CHECK(opened == kTooManyOpenFiles);
      FUZZ_CHECK(state.Order == 0 && os.OpenHandles() == 0);
    } else if (lines > kMaxLines) {
      FUZZ_CHECK(opened == -1);
      FUZZ_CHECK(state.Order == 0 && state.InputFile.Mode() == FileMode::Input);
      FUZZ_CHECK(os.Content(kOutputFileName) == "stale");
    } else if (fault == kCreateFails) {
      FUZZ_CHECK(opened == os.createFault[kOutputFileName]);
      FUZZ_CHECK(state.Order == lines && state.InputFile.IsOpen() && !state.OutputFile.IsOpen());
      FUZZ_CHECK(os.Content(kOutputFileName) == "stale");
    } else {
      FUZZ_CHECK(opened == 0);
      FUZZ_CHECK(state.Order == lines);
      FUZZ_CHECK(state.InputFile.Mode() == FileMode::Input && state.OutputFile.Mode() == FileMode::Output);
      FUZZ_CHECK(os.Content(kOutputFileName).empty());
      for (const auto& row : state.Matrix)
        for (int32_t v : row) FUZZ_CHECK(v == 0);
    }

    // --- Execute ---
    std::string seen = bytes;
    size_t faultAt = std::string::npos;
    // A changed input is never read: Execute refuses it.
    bool changed = false;
    if (fault == kTruncatedBeforeExecute) {
      os.TruncateFile(kInput, param);
      changed = param < seen.size();
      seen.resize(std::min<size_t>(param, seen.size()));
    }
    if (fault == kRemovedBeforeExecute) {
      os.Remove(kInput);
      changed = true;
    }
    if (fault == kReadFails) os.readFaultAt = faultAt = param;
    if (fault == kDiskFullOnWrite) os.writeRoom = param % 4;
    if (fault == kInputCloseFails) os.closeFault[kInput] = kReadFault;
    if (fault == kOutputCloseFails) os.closeFault[kOutputFileName] = kReadFault;

    const auto model = ModelReads(seen, faultAt, kReadFault);
    const size_t n = static_cast<size_t>(state.Order);
    Tmatr expected(n, std::vector<int32_t>(n, 0));
    int readError = 0;
    size_t lastEnd = 0;
    for (size_t k = 0; k < n * n && k < model.size() && readError == 0; ++k) {
      expected[k / n][k % n] = model[k].value;
      readError = model[k].code;
      lastEnd = model[k].endPos;
    }
    const bool wasOpen = opened == 0;
    const std::string labelBefore = view.label;
    const size_t servedBefore = os.bytesServed;

    const int executed = Run([&] { ExecuteCommand(state, view); });
    CheckConsistent(state, os);
    FUZZ_CHECK(os.readsAfterEnd == 0);
    if (wasOpen && changed) {
      FUZZ_CHECK(executed == -1);
      FUZZ_CHECK(os.bytesServed == servedBefore);
      FUZZ_CHECK(view.label == labelBefore);
      FUZZ_CHECK(state.InputFile.IsOpen() && state.OutputFile.IsOpen());
      FUZZ_CHECK(os.Content(kOutputFileName).empty());
    } else if (wasOpen) {
      FUZZ_CHECK(os.bytesServed - servedBefore <= lastEnd + std::min(chunk, TextFile::kDefaultBufferSize));
      if (readError != 0) {
        FUZZ_CHECK(executed == readError);
        FUZZ_CHECK(view.label == labelBefore);
        FUZZ_CHECK(state.InputFile.IsOpen() && state.OutputFile.IsOpen());
        FUZZ_CHECK(os.Content(kOutputFileName).empty());
      } else {
        for (size_t i = 0; i < n; ++i)
          for (size_t j = 0; j < n; ++j) FUZZ_CHECK(state.Matrix[i][j] == expected[i][j]);
        const int32_t det = Det(expected, state.Order);
        if (n <= 6) FUZZ_CHECK(n == 0 || det == DetByExpansion(expected, state.Order));
        FUZZ_CHECK(state.LastResult == det);
        FUZZ_CHECK(view.label == DecimalText(det));
        FUZZ_CHECK(!state.InputFile.IsOpen());
        const std::string output = os.Content(kOutputFileName);
        if (fault == kDiskFullOnWrite && param % 4 < view.label.size() + 1) {
          FUZZ_CHECK(executed == kDiskFull);
          FUZZ_CHECK(output.empty() && !state.OutputFile.IsOpen());
        } else if (fault == kInputCloseFails) {
          FUZZ_CHECK(executed == kReadFault);
          FUZZ_CHECK(output.empty() && state.OutputFile.IsOpen());
        } else if (fault == kOutputCloseFails) {
          FUZZ_CHECK(executed == kReadFault);
          FUZZ_CHECK(output == view.label + "\n" && !state.OutputFile.IsOpen());
        } else {
          FUZZ_CHECK(executed == 0);
          FUZZ_CHECK(output == view.label + "\n");
          FUZZ_CHECK(!state.OutputFile.IsOpen());
        }
      }
    }

    // --- a second Execute, then Open again without faults ---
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
    if (fault == kRemovedBeforeExecute) {
      FUZZ_CHECK(reopened == kFileNotFound);
      FUZZ_CHECK(state.Order == orderBefore && !state.InputFile.IsOpen() && !state.OutputFile.IsOpen());
    } else if (CountLines(seen) <= kMaxLines) {
      FUZZ_CHECK(reopened == 0);
      FUZZ_CHECK(state.Order == CountLines(seen) && os.OpenHandles() == 2);
    }
  }
  FUZZ_CHECK(os.OpenHandles() == 0);
  return 0;
}
