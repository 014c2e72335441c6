// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/ResultCodes.h"

#include <cerrno>
#include <ostream>

namespace detcalc {

// Turns errno values into the program's result codes, and result codes into text for messages and
// streams. Several errno values can share one code, and a value without a case of its own becomes
// kGeneralFailure, so an unfamiliar failure is never mistaken for success.
ResultCode CodeFromErrno(int err) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENXIO:
    case ENODEV:
      return kAccessDenied;
    case ENOMEM:
      return kNotEnoughMemory;
    case EIO:
      return kReadFault;
    case EBUSY:
    case ETXTBSY:
      return kSharingViolation;
    case EINVAL:
      return kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    default:
      return kGeneralFailure;
  }
}

// A code without a case shows its number: kReadFault gives "I/O error 30". kOk has no case either
// and would read "I/O error 0", so test for success first.
std::string InOutMessage(ResultCode code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "File access denied";
    case kReadBeyondEnd:
      return "Read beyond end of file";
    case kDiskFull:
      return "Disk full";
    case kInvalidNumericInput:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(static_cast<int>(code));
  }
}

// Without the cast to int this operator would choose itself again and recurse without end.
std::ostream& operator<<(std::ostream& out, ResultCode code) { return out << static_cast<int>(code); }

}  // namespace detcalc
