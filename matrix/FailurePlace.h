// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where a read of a value failed, and how a message tells it. ReadFailure.cpp
// also holds TextFile::LastReadFailure, which finds the failure's line.
#pragma once

#include <cstdint>
#include <string>

#include "matrix/ResultCodes.h"

namespace detcalc {

// Where a read of a value failed (an invalid number, or a failed system
// read), for a message that points at it.
struct ReadFailure {
  ResultCode code = kOk;
  int64_t number = 0;  // the value's place among those read since the open, from 1
  uint64_t byte = 0;   // where its token starts (or the reading stopped), from 1
  std::string token;   // the token as read, at most kMaxTokenLength bytes (none: empty)
  bool cut = false;    // the run of bytes goes on after the token
  // The line and column (in bytes) of `byte`, both from 1, when the file
  // could be read again up to it, unchanged; 0 otherwise.
  int64_t line = 0;
  int64_t column = 0;
};

// Where a failed read stands, for the line after its message:
// at line 3, column 5 (number 12): "1e3"
// (or "at byte 1234" where the line is not known; a token whose run of
// bytes goes on after it ends in "...", and every byte of it outside
// printable ASCII, and a backslash, is shown as \xHH or \\).
std::string FailurePlaceText(const ReadFailure& failure);

}  // namespace detcalc
