// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/OsFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "matrix/ResultCodes.h"

namespace detcalc {

namespace {

// Files of the kernel's own file systems pass for regular files but hold no
// stored data: /proc/kmsg blocks until the kernel logs something, and
// /proc/self/pagemap runs to hundreds of gigabytes.
bool OnKernelFileSystem(int fd) {
  struct statfs fs{};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Opens without blocking (a FIFO with no writer would wait forever), then
// accepts only regular files: a folder, a device or a FIFO would read
// nothing sensible, or without end.
int OpenRegular(const std::string& name, int flags, int& handle) {
  if (name.empty()) return kFileNotFound;
  if (name.find('\0') != std::string::npos) return kPathNotFound;
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int err = errno;
    // A missing folder on the way is a bad path, not a missing file.
    if (err == ENOENT) {
      const auto slash = name.find_last_of('/');
      if (slash != std::string::npos && slash > 0) {
        struct stat st{};
        if (::stat(name.substr(0, slash).c_str(), &st) != 0) return kPathNotFound;
      }
    }
    return CodeFromErrno(err);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || OnKernelFileSystem(fd)) {
    ::close(fd);
    return kAccessDenied;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  handle = fd;
  return kOk;
}

class PosixFiles final : public OsFiles {
 public:
  int OpenRead(const std::string& name, int& handle) override {
    return OpenRegular(name, O_RDONLY, handle);
  }

  int Create(const std::string& name, int& handle) override {
    // O_TRUNC is applied only once the name is known to be a regular file,
    // so a FIFO or device of that name is refused untouched.
    const int code = OpenRegular(name, O_WRONLY | O_CREAT, handle);
    if (code != kOk) return code;
    if (::ftruncate(handle, 0) != 0) {
      const int err = errno;
      ::close(handle);
      handle = -1;
      return CodeFromErrno(err);
    }
    return kOk;
  }

  int Read(int handle, char* buffer, size_t size, size_t& got) override {
    for (;;) {
      const ssize_t n = ::read(handle, buffer, size);
      if (n >= 0) {
        got = static_cast<size_t>(n);
        return kOk;
      }
      if (errno != EINTR) {
        got = 0;
        return CodeFromErrno(errno);
      }
    }
  }

  int Write(int handle, const char* data, size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(handle, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return CodeFromErrno(errno);
      }
      if (n == 0) return kDiskFull;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return kOk;
  }

  int Truncate(int handle) override {
    return ::ftruncate(handle, 0) == 0 ? kOk : CodeFromErrno(errno);
  }

  int Close(int handle) override {
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another open has since reused.
    return ::close(handle) == 0 || errno == EINTR ? kOk : CodeFromErrno(errno);
  }
};

}  // namespace

OsFiles& SystemFiles() {
  static PosixFiles files;
  return files;
}

std::string SystemErrorText(int err) {
  std::string text = std::strerror(err);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace detcalc
