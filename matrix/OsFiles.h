// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The operating-system side of the text files: the seam through which tests
// inject faults. Every call returns a result code (0 on success), already
// mapped from errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "matrix/ResultCodes.h"

namespace detcalc {

// What tells one file from another, and one version of a file from the next.
// `known` is false where the file system cannot tell; such identities never
// count as different.
struct FileIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // last change of the content
  int64_t changedNs = 0;   // last change of the content or the inode

  bool SameFile(const FileIdentity& other) const {
    return !known || !other.known || (device == other.device && inode == other.inode);
  }
  bool SameVersion(const FileIdentity& other) const {
    return SameFile(other) &&
           (!known || !other.known ||
            (size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs));
  }
};

FileIdentity IdentityFromStat(const struct stat& st);

class OsFiles {
 public:
  virtual ~OsFiles() = default;

  // Opens an existing regular file for reading, letting others read but not
  // write: a file that another writer holds is refused with
  // kSharingViolation. Anything else (a folder, a FIFO, a device, a file of
  // the kernel's /proc or /sys) is refused with kAccessDenied, without
  // blocking.
  virtual ResultCode OpenRead(const std::string& name, int& handle) = 0;
  // Opens a regular file for writing, creating it when missing, and holds it
  // against other readers' and writers' locks (kSharingViolation when another
  // opening already holds it). Never follows a symbolic link
  // (kAccessDenied) and never empties the file: the caller truncates once it
  // knows the file is the right one.
  virtual ResultCode Create(const std::string& name, int& handle) = 0;
  // Reads up to size bytes; got == 0 with code 0 is the end of the file.
  virtual ResultCode Read(int handle, char* buffer, size_t size, size_t& got) = 0;
  // Reads as Read does, but from `offset` on, leaving the handle's own
  // position where it is; a thread of its own may call it while another reads
  // through the handle. A file system that cannot refuses (kInvalidParameter),
  // which only costs the reader its second thread.
  virtual ResultCode ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t& got);
  // Writes all size bytes or fails.
  virtual ResultCode Write(int handle, const char* data, size_t size) = 0;
  // Cuts the file back to zero length.
  virtual ResultCode Truncate(int handle) = 0;
  virtual ResultCode Close(int handle) = 0;

  // The identity of an open file, and of whatever file a name leads to now.
  // A file system that cannot tell leaves the identity unknown.
  virtual ResultCode Identify(int handle, FileIdentity& id);
  virtual ResultCode IdentifyName(const std::string& name, FileIdentity& id);

  // The words for a failure that the last call on this thread returned as
  // `code`, for messages that quote the system ("Cannot open file ...").
  // The real file system gives the operating system's own words; by default
  // they are the code's message.
  virtual std::string FailureText(ResultCode code);
};

// The real file system through POSIX calls. Writes beyond a file-size limit
// fail with kDiskFull instead of ending the process, once the process has
// called IgnoreFileSizeSignal.
OsFiles& SystemFiles();

// Makes a write past the file-size limit fail (kDiskFull) instead of ending
// the process with SIGXFSZ. A setting of the whole process: each program's
// main makes it once, before any file is written.
void IgnoreFileSizeSignal();

// The one way the programs open an existing file to read: without blocking
// (a FIFO with no writer would wait forever), regular files only, nothing
// from the kernel's pseudo file systems. Returns 0 with the descriptor (in
// blocking mode again) and its status, or an errno value: EISDIR for a
// folder, EACCES for anything else that is not a stored regular file.
int OpenStoredFile(const std::string& name, int flags, int& fd, struct stat& st);

// Files of the kernel's own file systems (/proc, /sys and the like) pass for
// regular files but hold no stored data: /proc/kmsg blocks until the kernel
// logs something, and /proc/self/pagemap runs to hundreds of gigabytes.
// Nothing of the programs opens them, and the window does not browse them.
bool IsKernelFileSystem(unsigned long type);
// Whether the path lies on one of them; a path that cannot be looked at
// counts as one.
bool OnKernelFileSystem(const std::string& path);

// The text that goes with an errno value, without trailing blanks and periods.
std::string SystemErrorText(int err);

}  // namespace detcalc
