// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The errors that end a command, which file each concerns, and their text as
// the user sees it.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "matrix/ResultCodes.h"

namespace detcalc {

// The file an error concerns: the matrix file the user chose, or the
// "output.txt" that Open creates and Execute writes. A program that shows
// the file's name beside the message names the right one.
enum class ErrorFile { Input, Output };

// Raised for a non-zero result code.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(ResultCode code, ErrorFile file = ErrorFile::Input);
  ResultCode ErrorCode() const { return code_; }
  ErrorFile File() const { return file_; }

 private:
  ResultCode code_;
  ErrorFile file_;
};

// Raises EInOutError when code is not 0.
inline void CheckCode(ResultCode code, ErrorFile file = ErrorFile::Input) {
  if (code != kOk) throw EInOutError(code, file);
}

// Raised when a file cannot be loaded for display:
// "Cannot open file "<path>". <system text>".
class ELoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The same when a read failed while the file was loaded, with where the
// reading stopped: the byte, and its line and column (in bytes), all from 1.
class ELoadReadError : public ELoadError {
 public:
  ELoadReadError(const std::string& message, uint64_t byte, int64_t line, int64_t column)
      : ELoadError(message), byte_(byte), line_(line), column_(column) {}
  uint64_t Byte() const { return byte_; }
  int64_t Line() const { return line_; }
  int64_t Column() const { return column_; }

 private:
  uint64_t byte_;
  int64_t line_;
  int64_t column_;
};

// Raised when a matrix of the requested order cannot be held in memory.
class EOutOfMemory : public std::runtime_error {
 public:
  EOutOfMemory() : std::runtime_error("Out of memory") {}
};

// Raised when the matrix file is no longer what Open opened: its values
// would not belong to the order counted from its lines.
class EInputChanged : public std::runtime_error {
 public:
  EInputChanged() : std::runtime_error("The matrix file has changed since it was opened") {}
};

// Raised when the name output.txt no longer leads to the file that Open
// created: the result would go into a file nobody sees.
class EOutputReplaced : public std::runtime_error {
 public:
  EOutputReplaced() : std::runtime_error("output.txt has been removed or replaced since it was opened") {}
};

// Raised, where the reader was asked to insist on it, when the matrix file
// is not n lines of n numbers (see TextFile::ExpectSquare).
class EMatrixShape : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which file `e` concerns; every error not tied to output.txt concerns the
// matrix file.
ErrorFile ConcernedFile(const std::exception& e);

// The text of an error as the user sees it: the message, with a "." added
// when its last character sorts above "." (so "File not found" gains one, a
// text ending in ".", "!", ")" or a space does not). std::bad_alloc reads
// "Out of memory".
std::string ErrorDisplayText(const std::exception& e);
std::string ErrorDisplayText(const std::string& message);

// The line that goes beside the text of an error concerning output.txt, in
// every program that shows one: where the file is (the current folder, in
// which Open creates it) and, where the system shows it, why it failed:
//   "The trouble is with output.txt in /home/u/work: another program holds it."
// The reasons: another program holds it, or it is the matrix file itself
// (`input`, by any name), for a sharing violation; the folder cannot be
// written, a folder has that name, or the file cannot be written, for a
// refused access. Other errors get the line without a reason: their own
// text says it. Empty when `e` does not concern output.txt. Looks at the
// file system as it is when called; the folder's name is escaped as in
// every message.
std::string OutputTroubleLine(const std::exception& e, const std::string& input);

}  // namespace detcalc
