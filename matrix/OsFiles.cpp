// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/OsFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "matrix/ResultCodes.h"

namespace detcalc {

FileIdentity IdentityFromStat(const struct stat& st) {
  FileIdentity id;
  id.known = true;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

bool IsKernelFileSystem(unsigned long type) {
  switch (type) {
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

bool OnKernelFileSystem(const std::string& path) {
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) != 0 || IsKernelFileSystem(static_cast<unsigned long>(fs.f_type));
}

ResultCode OsFiles::ReadAt(int, uint64_t, char*, size_t, size_t& got) {
  got = 0;
  return kInvalidParameter;
}

ResultCode OsFiles::Identify(int, FileIdentity& id) {
  id = FileIdentity{};
  return kOk;
}

ResultCode OsFiles::IdentifyName(const std::string&, FileIdentity& id) {
  id = FileIdentity{};
  return kOk;
}

std::string OsFiles::FailureText(ResultCode code) { return InOutMessage(code); }

namespace {

// The errno behind the last failure of the real file system on this thread,
// and the code it was returned as.
thread_local int tLastErrno = 0;
thread_local ResultCode tLastCode = kOk;

ResultCode Failure(int err, ResultCode code) {
  tLastErrno = err;
  tLastCode = code;
  return code;
}

// A read, again while a signal interrupts it; `got` receives what it read.
template <typename ReadCall>
ResultCode Retried(ReadCall read, size_t& got) {
  for (;;) {
    const ssize_t n = read();
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return kOk;
    }
    if (errno != EINTR) {
      got = 0;
      return Failure(errno, CodeFromErrno(errno));
    }
  }
}

bool OnKernelFileSystem(int fd) {
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && IsKernelFileSystem(static_cast<unsigned long>(fs.f_type));
}

// Sharing between processes: an open-file-description lock on the whole
// file, a read lock for a reader and a write lock for the writer, so a
// second writer, or a reader of a file being written, is refused. Locks are
// advisory; a file system without them shares freely.
ResultCode LockWhole(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return kOk;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
      case EACCES:
        return Failure(errno, kSharingViolation);
      default:
        return kOk;  // ENOLCK, EINVAL, EOPNOTSUPP: no locks here
    }
  }
}

// A missing folder on the way is a bad path, not a missing file.
ResultCode CodeForOpenFailure(const std::string& name, int err) {
  if (err == ENOENT) {
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      if (::stat(name.substr(0, slash).c_str(), &st) != 0) return Failure(err, kPathNotFound);
    }
  }
  return Failure(err, CodeFromErrno(err));
}

// Opens a stored file and takes the sharing lock of type `lockType` on it.
// A symbolic link that O_NOFOLLOW refuses reads as denied access.
ResultCode OpenLocked(const std::string& name, int flags, short lockType, int& handle) {
  int fd = -1;
  struct stat st {};
  const int err = OpenStoredFile(name, flags, fd, st);
  if (err == ELOOP && (flags & O_NOFOLLOW) != 0) return Failure(err, kAccessDenied);
  if (err != 0) return CodeForOpenFailure(name, err);
  const ResultCode code = LockWhole(fd, lockType);
  if (code != kOk) {
    ::close(fd);
    return code;
  }
  handle = fd;
  return kOk;
}

class PosixFiles final : public OsFiles {
 public:
  ResultCode OpenRead(const std::string& name, int& handle) override {
    return OpenLocked(name, O_RDONLY, F_RDLCK, handle);
  }

  ResultCode Create(const std::string& name, int& handle) override {
    // O_NOFOLLOW: a planted symbolic link must not make this run create or
    // empty a file elsewhere. No O_TRUNC: nothing is emptied before the
    // lock is held and the caller has checked what the file is.
    return OpenLocked(name, O_WRONLY | O_CREAT | O_NOFOLLOW, F_WRLCK, handle);
  }

  ResultCode Read(int handle, char* buffer, size_t size, size_t& got) override {
    return Retried([&] { return ::read(handle, buffer, size); }, got);
  }

  ResultCode ReadAt(int handle, uint64_t offset, char* buffer, size_t size, size_t& got) override {
    return Retried([&] { return ::pread(handle, buffer, size, static_cast<off_t>(offset)); }, got);
  }

  ResultCode Write(int handle, const char* data, size_t size) override {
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

  ResultCode Truncate(int handle) override {
    return ::ftruncate(handle, 0) == 0 ? kOk : CodeFromErrno(errno);
  }

  ResultCode Close(int handle) override {
    // The descriptor is released even when close reports an error; retrying
    // could close a descriptor that another open has since reused.
    return ::close(handle) == 0 || errno == EINTR ? kOk : CodeFromErrno(errno);
  }

  ResultCode Identify(int handle, FileIdentity& id) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return Failure(errno, CodeFromErrno(errno));
    id = IdentityFromStat(st);
    return kOk;
  }

  ResultCode IdentifyName(const std::string& name, FileIdentity& id) override {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return CodeForOpenFailure(name, errno);
    id = IdentityFromStat(st);
    return kOk;
  }

  std::string FailureText(ResultCode code) override {
    if (code == tLastCode && tLastErrno != 0) return SystemErrorText(tLastErrno);
    return OsFiles::FailureText(code);
  }
};

}  // namespace

int OpenStoredFile(const std::string& name, int flags, int& fd, struct stat& st) {
  if (name.empty()) return ENOENT;
  if (name.find('\0') != std::string::npos) return ENOTDIR;
  int opened;
  do {
    opened = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return errno;
  int err = 0;
  if (::fstat(opened, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode) || OnKernelFileSystem(opened)) {
    err = EACCES;
  }
  if (err != 0) {
    ::close(opened);
    return err;
  }
  const int fl = ::fcntl(opened, F_GETFL);
  if (fl != -1) ::fcntl(opened, F_SETFL, fl & ~O_NONBLOCK);
  fd = opened;
  return 0;
}

OsFiles& SystemFiles() {
  static PosixFiles files;
  return files;
}

void IgnoreFileSizeSignal() {
  // Past a file-size limit (ulimit -f) the kernel would end the process with
  // SIGXFSZ; ignored, the write fails with EFBIG, which reads "Disk full".
  std::signal(SIGXFSZ, SIG_IGN);
}

std::string SystemErrorText(int err) {
  std::string text = std::strerror(err);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

}  // namespace detcalc
