// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/StdStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <system_error>

#include "matrix/Errors.h"
#include "matrix/OsFiles.h"

namespace detcalc {

// Ties the process's descriptors to C++ streams. Input is pulled block by block into one buffer,
// and a failed read leaves as an exception that ReadFailureText later words. Output is flushed
// text by text, its errno handed back by reference. ReserveStandardDescriptors must run before
// other files are opened.
FdInputBuffer::FdInputBuffer(int fd) : fd_(fd), buffer_(64 * 1024) {}

FdInputBuffer::int_type FdInputBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      // A signal arriving before any byte was read is no failure, so the read is repeated.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category());
    }
    if (n == 0) return traits_type::eof();
    setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

void ReserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() returns the lowest free number, which is fd itself as long as
    // the lower ones are taken; they are, having been checked first.
    const int placeholder = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (placeholder >= 0 && placeholder != fd) {
      ::dup2(placeholder, fd);
      ::close(placeholder);
    }
  }
}

namespace cli {

bool Emit(std::ostream& out, const std::string& text, int& lostErrno) {
  // Returning here leaves `lostErrno` as the first failure set it.
  if (!out) return false;
  // Cleared so that a failure which sets no errno reports 0, not a stale value.
  errno = 0;
  out << text;
  out.flush();
  if (!out) lostErrno = errno;
  return static_cast<bool>(out);
}

std::string ReadFailureText(const std::exception& e) {
  // std::ios_base::failure is a system_error too, but its iostream category code is no errno.
  if (const auto* system = dynamic_cast<const std::system_error*>(&e);
      system != nullptr && system->code().category() == std::generic_category()) {
    return ErrorDisplayText(SystemErrorText(system->code().value()));
  }
  return ErrorDisplayText(e);
}

}  // namespace cli

}  // namespace detcalc
