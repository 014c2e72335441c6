// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/StdinCopy.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <new>
#include <vector>

#include "cli/StdStreams.h"
#include "matrix/Errors.h"
#include "matrix/MatrixState.h"
#include "matrix/OsFiles.h"
#include "matrix/TextLoad.h"

namespace detcalc::cli {

namespace {

// The least order whose matrix would not fit in `available` bytes: a file of
// that many lines is refused at Open, whatever it holds.
int64_t FirstOrderBeyond(uint64_t available, bool keepValues) {
  int64_t fits = 0;
  int64_t beyond = int64_t{1} << 25;  // ExecuteMemoryBytes says: beyond any machine
  while (beyond - fits > 1) {
    const int64_t mid = fits + (beyond - fits) / 2;
    (ExecuteMemoryBytes(mid, keepValues) <= available ? fits : beyond) = mid;
  }
  return beyond;
}

}  // namespace

StdinCopy::~StdinCopy() {
  if (!named_.empty()) ::unlink(named_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> StdinCopy::Fill(std::istream& in, uint64_t available, bool keepValues) {
  const char* tmpdir = std::getenv("TMPDIR");
  folder_ = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  if (const auto failure = Create()) return failure;
  const uint64_t bytesCap = CopyTakesMemory() ? available : UINT64_MAX;
  if (const auto failure = Copy(in, bytesCap, FirstOrderBeyond(available, keepValues))) return failure;
  if (::lseek(fd_, 0, SEEK_SET) != 0) return Reason("Cannot read a temporary file in", errno);
  return std::nullopt;
}

std::optional<std::string> StdinCopy::Create() {
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without O_TMPFILE: a name that is gone at once.
    std::string pattern = folder_ + "/detcalc-stdin-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) named_ = pattern;
  }
  if (fd_ < 0) return Reason("Cannot create a temporary file in", errno);
  const std::string reopen = "/proc/self/fd/" + std::to_string(fd_);
  if (::access(reopen.c_str(), R_OK) == 0) {
    path_ = reopen;
    if (!named_.empty()) {
      ::unlink(named_.c_str());
      named_.clear();
    }
  } else if (!named_.empty()) {
    path_ = named_;
  } else {
    return Reason("Cannot create a temporary file in", EOPNOTSUPP);
  }
  return std::nullopt;
}

// Whether the file system of the copy keeps its files in memory. One that
// cannot be told counts as such.
bool StdinCopy::CopyTakesMemory() const {
  struct statfs fs {};
  if (::fstatfs(fd_, &fs) != 0) return true;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

std::string StdinCopy::Reason(const char* what, int err) const {
  return ErrorDisplayText(std::string(what) + " \"" + PrintableName(folder_) + "\" (TMPDIR). " +
                          SystemErrorText(err));
}

std::optional<std::string> StdinCopy::Copy(std::istream& in, uint64_t tooManyBytes, int64_t tooManyLines) {
  std::vector<char> block(64 * 1024);
  uint64_t copied = 0;
  // The order Open will take from the copy; it never shrinks as bytes come,
  // so once too large it stays so.
  LineCounter lines;
  const auto previous = in.exceptions();
  in.exceptions(std::ios::badbit);
  try {
    while (in) {
      in.read(block.data(), static_cast<std::streamsize>(block.size()));
      const char* data = block.data();
      auto left = static_cast<size_t>(in.gcount());
      copied += left;
      lines.Feed(data, left);
      if (copied > tooManyBytes || lines.Count() >= tooManyLines) {
        in.exceptions(previous);
        return ErrorDisplayText(EOutOfMemory());
      }
      while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0) {
          if (errno == EINTR) continue;
          const int err = errno;
          in.exceptions(previous);
          return Reason("Cannot write a temporary file in", err);
        }
        data += n;
        left -= static_cast<size_t>(n);
      }
    }
  } catch (const std::bad_alloc&) {
    in.exceptions(previous);
    throw;
  } catch (const std::exception& e) {
    in.exceptions(previous);  // before clear(), which would throw again
    in.clear(std::ios::badbit);
    return ReadFailureText(e);
  }
  in.exceptions(previous);
  return std::nullopt;
}

int OpenPipe(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  const int probe = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return -1;
  if (::fstat(probe, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(probe);
    return -1;
  }
  // A read on it would find the end at once while no writer has come; a
  // second opening that waits for one would wait for ever if the writer
  // has come and gone already, its bytes still in the pipe. So the one
  // opening waits until there are bytes to read or a writer has hung up,
  // then reads as any reader does.
  pollfd wait{probe, POLLIN, 0};
  while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
  const int flags = ::fcntl(probe, F_GETFL);
  if (flags != -1) ::fcntl(probe, F_SETFL, flags & ~O_NONBLOCK);
  return probe;
}

}  // namespace detcalc::cli
