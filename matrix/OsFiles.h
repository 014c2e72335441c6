// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The operating-system side of the text files: the seam through which tests
// inject faults. Every call returns a result code (0 on success), already
// mapped from errno.
#pragma once

#include <cstddef>
#include <string>

namespace detcalc {

class OsFiles {
 public:
  virtual ~OsFiles() = default;

  // Opens an existing regular file for reading. Anything else (a folder, a
  // FIFO, a device, a file of the kernel's /proc or /sys) is refused with
  // kAccessDenied, without blocking.
  virtual int OpenRead(const std::string& name, int& handle) = 0;
  // Creates a regular file for writing, or empties an existing one.
  virtual int Create(const std::string& name, int& handle) = 0;
  // Reads up to size bytes; got == 0 with code 0 is the end of the file.
  virtual int Read(int handle, char* buffer, size_t size, size_t& got) = 0;
  // Writes all size bytes or fails.
  virtual int Write(int handle, const char* data, size_t size) = 0;
  // Cuts the file back to zero length.
  virtual int Truncate(int handle) = 0;
  virtual int Close(int handle) = 0;
};

// The real file system through POSIX calls.
OsFiles& SystemFiles();

// The text that goes with an errno value, without trailing blanks and periods.
std::string SystemErrorText(int err);

}  // namespace detcalc
