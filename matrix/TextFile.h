// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A named text file with four states and buffered reading of values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InstructionSet.h"
#include "matrix/OsFiles.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

enum class FileMode { NeverAssigned, Closed, Input, Output };

// Longest token a read takes; a longer run of bytes is cut into tokens.
constexpr size_t kMaxTokenLength = 32;

// Where a read of a value failed (an invalid number, or a failed system
// read), for a message that points at it.
struct ReadFailure {
  ResultCode code = kOk;
  int64_t number = 0;   // the value's place among those read since the open, from 1
  uint64_t byte = 0;    // where its token starts (or the reading stopped), from 1
  std::string token;    // the token as read, at most kMaxTokenLength bytes (none: empty)
  bool cut = false;     // the run of bytes goes on after the token
  // The line and column (in bytes) of `byte`, both from 1, when the file
  // could be read again up to it, unchanged; 0 otherwise.
  int64_t line = 0;
  int64_t column = 0;
};

class TextFile {
 public:
  // Bytes taken from the system per read. Only speed depends on it: every
  // reading rule holds for any size, down to 1.
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit TextFile(OsFiles* os = nullptr, size_t bufferSize = kDefaultBufferSize);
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

  // Test seam.
  void SetOs(OsFiles* os);
  // The file system it opens files through, for whatever else opens them.
  OsFiles& Os() const { return *os_; }
  // Test seam: the instruction set of ReadIntegers' block scan (Auto: the
  // best this processor runs). Every set gives the same values.
  void SetInstructionSet(InstructionSet set) { scanSet_ = set; }

 private:
  // ReadInteger without counting the value: the one that ReadValues calls,
  // since ReadIntegers counts its values itself. Keeps a failure it meets.
  int32_t ReadOne(int& code);
  // Opens for reading (Input) or creates for writing (Output).
  ResultCode OpenAs(FileMode mode, const TextFile* apart = nullptr);
  bool Fill();
  void CloseHandle();
  // The block scan of ReadIntegers: plain decimal tokens found 64 bytes at a
  // time, converted straight from the buffer; see TextFile.cpp.
  size_t ReadPlainRun(int32_t* out, size_t count);
  // ReadIntegers without and with the shape check.
  size_t ReadValues(int32_t* out, size_t count, int& code);
  size_t ReadChecked(int32_t* out, size_t count, int& code);
  // Skips separators, refilling as needed, up to a token, a Ctrl-Z or the end.
  void SkipSeparators();
  // The number of line breaks (LF, CR LF, lone CR) before Data()[at]; `at`
  // never goes back within a fill.
  int64_t LineAt(size_t at);
  void FinishShape(bool complete);

  struct Shape {
    enum Kind { kNone, kFewer, kMore, kEmptyLine, kShort };
    bool on = false;
    bool strict = false;
    int64_t order = 0;
    int64_t values = 0;          // numbers read so far (missing ones not counted)
    int64_t lastLine = -1;       // the line of the last number read
    int64_t lineAtRead = 0;      // the line where the latest ReadInteger started
    bool lastEmpty = false;      // the latest ReadInteger found no token
    int64_t breaks = 0;          // line breaks before Data()[counted]
    size_t counted = 0;
    bool afterCr = false;        // the byte before Data()[counted] is a CR
    bool done = false;
    Kind kind = kNone;           // the problem found, with its line (from 1)
    int64_t line = 0;
    std::function<void(int64_t)> onRows;
    void Note(Kind k, int64_t l) {
      if (kind == kNone) {
        kind = k;
        line = l;
      }
    }
  };
  Shape shape_;

  OsFiles* os_;
  FileMode mode_ = FileMode::NeverAssigned;
  std::string name_;
  int handle_ = -1;
  FileIdentity opened_;  // what Reset opened

  // A read takes `readSize_` bytes at most, stored at Data(). Before them lie
  // kBufferLead bytes and after them the stop byte and kBufferSlack bytes,
  // none of them input, that only the quick conversions look at (see
  // TextFile.cpp).
  static constexpr size_t kBufferLead = 8;
  static constexpr size_t kBufferSlack = 16;
  char* Data() { return buffer_.data() + kBufferLead; }
  const char* Data() const { return buffer_.data() + kBufferLead; }
  size_t readSize_;
  std::vector<char> buffer_;
  InstructionSet scanSet_ = InstructionSet::Auto;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;   // the end of the input has been seen
  ResultCode readError_ = kOk;  // code of a failed system read, reported once
  uint64_t base_ = 0;      // the file's bytes before Data()[0]
  int64_t valuesRead_ = 0;  // values handed out since the open
  std::optional<ReadFailure> failure_;
};

// Where a failed read stands, for the line after its message:
// at line 3, column 5 (number 12): "1e3"
// (or "at byte 1234" where the line is not known; a token whose run of
// bytes goes on after it ends in "...", and every byte of it outside
// printable ASCII, and a backslash, is shown as \xHH or \\).
std::string FailurePlaceText(const ReadFailure& failure);

// Converts one token by the number rules; false when it is not a number.
bool ConvertToken(std::string_view token, int32_t& value);

// The quick conversion of a plain decimal token at `p`: an optional sign, one
// to ten digits, then a separator other than Ctrl-Z before `end`. Returns the
// separator's position with `value` set, or null for anything else (hex, a
// longer or unfinished token, a value out of range, a stray byte), which the
// full rules then read. Where it answers, it agrees with ConvertToken.
// The byte at `end` must be readable and not a digit: it stops the loops, so
// they need no bounds check.
inline const char* ReadPlainDecimal(const char* p, const char* end, int32_t& value) {
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* const digits = p;
  uint64_t magnitude = 0;
  for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9;) {
    magnitude = magnitude * 10 + d;
    if (++p - digits > 10) return nullptr;
  }
  if (p == digits || p >= end) return nullptr;
  const unsigned char stop = static_cast<unsigned char>(*p);
  if (stop > 0x20 || stop == 0x1A) return nullptr;
  if (magnitude > 2147483647u + uint64_t{negative}) return nullptr;
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return p;
}


}  // namespace detcalc
