// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading a matrix file as text and counting its lines: shared by the window
// (which shows the text) and the command-line companion (which only counts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "matrix/Names.h"
#include "matrix/OsFiles.h"

namespace detcalc {

// Counts lines the way the text box holds them once every LF, CR LF and lone
// CR has become a line break: each break starts a new line, and an empty last
// line is not counted. Bytes may arrive in chunks of any size; a CR LF split
// across two chunks is one break.
class LineCounter {
 public:
  void Feed(const char* data, size_t size);
  // Counts `bytes` bytes known to hold `breaks` line breaks and to end with
  // an LF, without looking at them; what was fed before must not end in a
  // CR (that CR and a first LF would be one break).
  void FeedLines(int64_t breaks, uint64_t bytes);
  int64_t Count() const;
  // The line (from 1) that the next byte fed would stand on, and its column
  // (in bytes, from 1).
  int64_t NextLine() const { return breaks_ + 1; }
  int64_t NextColumn() const { return static_cast<int64_t>(fed_ - lineStart_) + 1; }

 private:
  int64_t breaks_ = 0;
  uint64_t fed_ = 0;         // bytes fed so far
  uint64_t lineStart_ = 0;   // where the line of the next byte starts
  bool pendingCr_ = false;   // last byte fed was CR
  bool endsInBreak_ = true;  // nothing fed yet, or the last byte ends a line
};

// Receives a file's bytes as LoadFile reads them.
class LoadSink {
 public:
  virtual ~LoadSink() = default;
  // The file's size in bytes, told once after it has been opened and before
  // anything is read; throwing here refuses the file unread.
  virtual void Size(uint64_t bytes) = 0;
  // Each chunk as read, line breaks as in the file; a CR LF may be split
  // between two chunks.
  virtual void Chunk(const char* data, size_t size) = 0;
};

// Reads the whole file named `path` through `files`, opened as the commands
// open their input (existing regular files only); `sink`, when given,
// receives the bytes chunk by chunk as they are read. Returns the line
// count. Fails with ELoadError "Cannot open file "<path>". <system text>"
// (or ELoadReadError "Cannot read file ..." when a read fails, with where it
// stopped), and closes the file in every case.
int64_t LoadFile(const std::string& path, LoadSink* sink = nullptr, OsFiles& files = SystemFiles());

}  // namespace detcalc
