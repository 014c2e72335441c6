// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The process's standard streams as the companion needs them: read failures
// of standard input reported instead of looking like its end, a result that
// standard output does not take told as lost, and closed standard
// descriptors kept from being reused by the files it opens.
#pragma once

#include <exception>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <vector>

namespace detcalc {

// Reads a file descriptor in large blocks. A failed read throws
// std::system_error with the errno value; the istream reading through it
// then turns bad (and rethrows when badbit is in its exceptions()).
class FdInputBuffer final : public std::streambuf {
 public:
  explicit FdInputBuffer(int fd);

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::vector<char> buffer_;
};

// A standard descriptor (0, 1, 2) that is closed gets a placeholder on
// /dev/null opened the other way round (standard input for writing, the two
// outputs for reading), so every transfer on it fails with EBADF as on a
// closed descriptor, and no file the program opens later takes its number
// (which would send the printed result into that file).
void ReserveStandardDescriptors();

namespace cli {

// The name every message on standard error starts with.
inline constexpr const char* kProgram = "detcalc-cli";

// Returned by the runs when standard output failed; RunCli reports it.
inline constexpr int kOutputLost = -1;

// Writes `text` to `out` at once and tells whether it arrived; the errno of
// the first failure is kept in `lostErrno`.
bool Emit(std::ostream& out, const std::string& text, int& lostErrno);

// The reason an input stream could not be read, from what its buffer threw
// (FdInputBuffer: the system's text for its errno).
std::string ReadFailureText(const std::exception& e);

}  // namespace cli

}  // namespace detcalc
