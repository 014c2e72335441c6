// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Result codes of file operations, the error they raise, and the mapping from
// the operating system's error numbers.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace detcalc {

// Code 0 is success. 2..99 are operating-system error numbers in the
// numbering of the system's messages; 100..106 are the text files' own.
// A code is a value of its own type: an int (an errno, a count) does not
// pass for one without a cast, and a code that is returned must be looked
// at or explicitly dropped.
enum [[nodiscard]] ResultCode : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,  // also a name the system cannot take
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kNotEnoughMemory = 8,
  kReadFault = 30,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kInvalidParameter = 87,
  kReadBeyondEnd = 100,
  kDiskFull = 101,
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kInvalidNumericInput = 106,
};

// The one place where errno values become result codes.
ResultCode CodeFromErrno(int err);

// The message for a non-zero result code: "File not found", ...,
// "I/O error %d" for codes without a message of their own.
std::string InOutMessage(ResultCode code);

// The number, as messages and test output show it.
std::ostream& operator<<(std::ostream& out, ResultCode code);

// Raised for a non-zero result code.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(ResultCode code);
  ResultCode ErrorCode() const { return code_; }

 private:
  ResultCode code_;
};

// Raises EInOutError when code is not 0.
inline void CheckCode(ResultCode code) {
  if (code != kOk) throw EInOutError(code);
}

// Raised when a file cannot be loaded for display:
// "Cannot open file "<path>". <system text>".
class ELoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  EOutputReplaced()
      : std::runtime_error("output.txt has been removed or replaced since it was opened") {}
};

// The text of an error as the user sees it: the message, with a "." added
// when its last character sorts above "." (so "File not found" gains one, a
// text ending in ".", "!", ")" or a space does not). std::bad_alloc reads
// "Out of memory".
std::string ErrorDisplayText(const std::exception& e);
std::string ErrorDisplayText(const std::string& message);

}  // namespace detcalc
