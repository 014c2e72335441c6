// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Result codes of file operations and the mapping from the operating
// system's error numbers. The errors they raise are in matrix/Errors.h.
#pragma once

#include <iosfwd>
#include <string>

namespace detcalc {

// Code 0 is success. 2..99 are operating-system error numbers in the
// numbering of the system's messages; 100..106 are the text files' own.
// A code is a value of its own type: an int (an errno, a count) does not
// pass for one without a cast, and a code that is returned must be looked
// at or explicitly dropped.
enum [[nodiscard]] ResultCode : int{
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

}  // namespace detcalc
