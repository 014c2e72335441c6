// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A named text file with four states and buffered reading of values. The
// states are in TextFile.cpp, the reading of values in TextRead.cpp (by the
// number rules of NumberSyntax.h and the block scan of BlockScan.h), where a
// failed read stands in ReadFailure.cpp, the shape check in ShapeCheck.cpp,
// the second thread that reads a matrix's second half ahead in ReadAhead.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InstructionSet.h"
#include "matrix/NumberSyntax.h"
#include "matrix/OsFiles.h"
#include "matrix/FailurePlace.h"
#include "matrix/ResultCodes.h"
#include "matrix/ShapeState.h"

namespace detcalc {

enum class FileMode { NeverAssigned, Closed, Input, Output };

// Longest decimal integer that KeepWide reads whole: 16 million digits.
constexpr size_t kMaxWideTokenLength = size_t{1} << 24;

// When a second thread reads ahead (TextFile::ReadAheadInto).
struct ReadAheadOptions {
  // Bytes the file must hold at least: below, starting the thread and
  // counting the first half's lines cost more than the thread saves.
  uint64_t minBytes = uint64_t{4} << 20;
  // Bytes the second thread takes per read at the most (it takes twice the
  // file's mean line, in whole fills); it leaves a longer line (and
  // everything after it) to the first thread. 256 KiB holds a line of 20000
  // numbers of 11 bytes, and its pages are soon touched.
  size_t chunk = size_t{256} << 10;
  // 1: never; 2 or more: whenever a thread can be had; 0: when a core is
  // free for it right now (SpareCore, platform/HelperThread.h).
  int threads = 0;
  // Whether the first thread, once at the second half, waits for the second
  // to finish it rather than going on from wherever the second stands. The
  // values are the same either way; with it, how far the second thread got
  // does not depend on timing (for tests).
  bool await = false;
};

class TextFile {
 public:
  // Bytes taken from the system per read. Only speed depends on it: every
  // reading rule holds for any size, down to 1.
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  // Reads and writes through `os` (null: the real file system). `scan` is
  // the instruction set of ReadIntegers' block scan (Auto: the best this
  // processor runs); every set gives the same values.
  // `ahead` says when ReadAheadInto starts a second thread.
  explicit TextFile(OsFiles* os = nullptr, size_t bufferSize = kDefaultBufferSize,
                    InstructionSet scan = InstructionSet::Auto, ReadAheadOptions ahead = {});
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Each operation returns a result code; see the state table in TextFile.cpp.
  ResultCode Assign(const std::string& name);
  ResultCode Reset();  // open for reading, from the start
  // Create for writing, empty. A file that is `apart` (open, by whatever name
  // or link) is refused with kSharingViolation before anything is emptied.
  ResultCode Rewrite(const TextFile* apart = nullptr);
  ResultCode Close();
  ResultCode Write(const std::string& text);

  // Reads one number; `code` receives the result code.
  int32_t ReadInteger(int& code);

  // Reads up to `count` values into `out`, each exactly as ReadInteger would,
  // and stops after the first read whose code is not 0 or once the input has
  // ended (InputEnded). Returns how many values were stored, the failed one
  // included; `code` receives the code of the last read. Plain decimal tokens
  // that lie whole in the buffer are converted straight from it; everything
  // else goes through ReadInteger.
  size_t ReadIntegers(int32_t* out, size_t count, int& code);

  // The matrix that the reads to come fill, value after value from the
  // first: `rows` rows of `cols` values, row i at first + i * stride. For a
  // large file just opened (see ReadAheadOptions), a second thread reads the
  // rows of the file's second half straight into it meanwhile, predicting
  // where they go by the lines before; ReadIntegers takes them over where
  // the first half ends as predicted (and reads them itself otherwise). Every
  // value, code, position and shape finding is the one that reading alone
  // gives; rows past the last value read may hold values of the second
  // thread (ReadMatrix zeroes them). The rows must outlive the reading;
  // EndReadAhead, the end of the input, a failed read, Close and Reset end
  // it.
  void ReadAheadInto(int32_t* first, size_t stride, size_t rows, size_t cols);
  // Stops the second thread and waits for it: nothing is written into the
  // rows after this but what the reads write (values of it that the reading
  // has taken over are still handed out).
  void EndReadAhead();
  // How many of the values read since the open the second thread read (for
  // tests).
  int64_t ValuesReadAhead() const { return valuesAhead_; }

  // The shape check, for the reading that follows an Open: the file is meant
  // to be `order` lines of `order` numbers, the k-th number on line k div
  // order. Where it is not, as far as the values read show it (a line with
  // more or fewer numbers, a line with none that still counts toward the
  // order, the input ending before order^2 numbers), ShapeProblem tells so
  // once the reading is over; with `strict`, the read that completes the
  // picture raises EMatrixShape instead, and numbers after the order^2-th
  // count as well (they are looked for, and never read otherwise).
  // `onRows`, when given, hears the number of complete rows read after each
  // row, and `order` once the reading is over. Costs one more pass over the
  // bytes for the line breaks; without it nothing is counted. Reset and
  // Rewrite end it.
  void ExpectSquare(int64_t order, bool strict, std::function<void(int64_t rows)> onRows = {});
  // What the shape check found, as "not N lines of N numbers: line 3 holds
  // no numbers"; nothing when the file had the expected shape, or was not
  // read to the end of the matrix.
  std::optional<std::string> ShapeProblem() const;

  // Integers of any size, for the exact value: with `tokens` set, a decimal
  // integer token ([+-] and digits) of any length up to kMaxWideTokenLength
  // is read whole instead of cut at kMaxTokenLength, and reads as its
  // value modulo 2^32; every other token follows the usual rules. The text
  // of each number read is added to *tokens (in decimal), in reading order.
  // Null ends it; Reset ends it too.
  void KeepWide(std::vector<std::string>* tokens);

  // The last read of a value that failed with code 106 or a system read's
  // code since the file was opened, with the line and column worked out by
  // reading the file again from its start (so only asked for on the way to a
  // message). Nothing when no such read has failed.
  std::optional<ReadFailure> LastReadFailure() const;

  // True once every further read can only give 0 with code 0: the input is
  // open and its end (or a Ctrl-Z) has been reached, with no failed read
  // still to report.
  bool InputEnded() const;

  // True when the file open for reading is no longer the version that was
  // opened: written to, cut, or its name now leads to another file; and when
  // the name of the file open for writing no longer leads to it (removed,
  // renamed or replaced), so that what is written would reach nobody.
  bool ChangedSinceOpen() const;

  FileMode Mode() const { return mode_; }
  bool IsOpen() const { return mode_ == FileMode::Input || mode_ == FileMode::Output; }
  const std::string& Name() const { return name_; }

  // Another file system from now on (null: the real one), as for a run
  // that writes no output; an open file is closed first.
  void SetOs(OsFiles* os);
  // The file system it opens files through, for whatever else opens them.
  OsFiles& Os() const { return *os_; }

 private:
  // ReadInteger without counting the value: the one that ReadValues calls,
  // since ReadIntegers counts its values itself. Keeps a failure it meets.
  int32_t ReadOne(int& code);
  // Opens for reading (Input) or creates for writing (Output).
  ResultCode OpenAs(FileMode mode, const TextFile* apart = nullptr);
  bool Fill();
  void CloseHandle();
  // The block scan of ReadIntegers over the buffer, where it may start; see
  // BlockScan.h.
  size_t ReadPlainRun(int32_t* out, size_t count);
  // ReadIntegers without and with the shape check.
  size_t ReadValues(int32_t* out, size_t count, int& code);
  size_t ReadChecked(int32_t* out, size_t count, int& code);
  // Skips separators, refilling as needed, up to a token, a Ctrl-Z or the end.
  void SkipSeparators();
  // The number of line breaks (LineCounter's rule) before Data()[at]; `at`
  // never goes back within a fill.
  int64_t LineAt(size_t at);
  void FinishShape(bool complete);
  // ReadAhead.cpp: at a ReadIntegers of `count` values, whether the reading
  // has come to the second thread's part; the values taken over from it.
  void MeetReadAhead(size_t count);
  size_t TakeReadAhead(int32_t* out, size_t count);

  ShapeCheck shape_;

  // The second thread's reading (ReadAhead.cpp); ending it stops the thread.
  struct ReadAhead;
  struct ReadAheadEnd {
    void operator()(ReadAhead* ahead) const;
  };
  std::unique_ptr<ReadAhead, ReadAheadEnd> ahead_;
  ReadAheadOptions aheadOptions_;
  int64_t valuesAhead_ = 0;
  // Reads go on at base_ + len_ by ReadAt: the handle's own position was
  // left behind where the second thread's values were taken over.
  bool positioned_ = false;

  OsFiles* os_;
  FileMode mode_ = FileMode::NeverAssigned;
  std::string name_;
  int handle_ = -1;
  FileIdentity opened_;  // what Reset opened

  // A read takes `readSize_` bytes at most, stored at Data(). Before them lie
  // kBufferLead bytes and after them the stop byte and kBufferSlack bytes,
  // none of them input, that only the quick conversions look at (see
  // TextRead.cpp).
  static constexpr size_t kBufferLead = 8;
  static constexpr size_t kBufferSlack = 16;
  char* Data() { return buffer_.data() + kBufferLead; }
  const char* Data() const { return buffer_.data() + kBufferLead; }
  size_t readSize_;
  std::vector<char> buffer_;
  InstructionSet scanSet_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;                        // the end of the input has been seen
  std::vector<std::string>* wide_ = nullptr;  // KeepWide's tokens
  ResultCode readError_ = kOk;                // code of a failed system read, reported once
  uint64_t base_ = 0;                         // the file's bytes before Data()[0]
  int64_t valuesRead_ = 0;                    // values handed out since the open
  std::optional<ReadFailure> failure_;
};

}  // namespace detcalc
