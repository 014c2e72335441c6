// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Standard input, and a pipe given as FILE, made into a file the commands
// can open.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace detcalc::cli {

// Standard input copied into a private temporary file, since the commands
// open their files by name and take regular files only. The file never has a
// name in its folder (O_TMPFILE, or created and unlinked at once), so no
// signal or crash can leave it behind; the commands reach it through
// /proc/self/fd. Only where /proc cannot reopen it does it keep its name
// until this goes out of scope.
class StdinCopy {
 public:
  StdinCopy() = default;
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;
  ~StdinCopy();

  const std::string& Path() const { return path_; }

  // Copies all of `in` into a file in TMPDIR (or /tmp), but stops with "Out
  // of memory." as soon as the copy has more lines, counted as the order
  // counts them (LineCounter), than any matrix that fits in `available`
  // bytes could have, or, where the copy itself takes memory (TMPDIR on a
  // tmpfs or ramfs), is larger than that memory. On a disk the copy's pages
  // are cache the system writes out and takes back, so there only the lines
  // count. On failure returns the reason as the user sees it.
  std::optional<std::string> Fill(std::istream& in, uint64_t available, bool keepValues);

 private:
  std::optional<std::string> Create();
  bool CopyTakesMemory() const;
  std::string Reason(const char* what, int err) const;
  std::optional<std::string> Copy(std::istream& in, uint64_t tooManyBytes, int64_t tooManyLines);

  std::string folder_;
  std::string path_;
  std::string named_;  // the name to remove at the end, when it had to stay
  int fd_ = -1;
};

// A FILE that is a pipe (a named FIFO, or <(COMMAND) as /dev/fd/N) cannot be
// opened by the commands, which take regular files only; it is read the way
// standard input is. Returns it open for reading (waiting, as any reader of a
// FIFO does, for a writer), or -1 when `file` is no pipe, in which case the
// commands open it and say what it is. The check and the wait are made on
// the one file first opened without blocking, whatever the name leads to by
// then.
int OpenPipe(const std::string& file);

}  // namespace detcalc::cli
