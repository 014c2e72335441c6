// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <system_error>

#include "matrix/Names.h"
#include "matrix/OutputFile.h"

namespace detcalc {

// Turns a caught exception into what the user reads: the file it concerns, its message with
// closing punctuation and, for output.txt, a line saying where the file is and why it failed.
// Callers pass the base type, and dynamic_cast finds the kind of error. The reason comes from
// looking at the file system after the failure, so it describes the state at that later moment.
EInOutError::EInOutError(ResultCode code, ErrorFile file)
    : std::runtime_error(InOutMessage(code)), code_(code), file_(file) {}

ErrorFile ConcernedFile(const std::exception& e) {
  if (const auto* io = dynamic_cast<const EInOutError*>(&e)) return io->File();
  if (dynamic_cast<const EOutputReplaced*>(&e) != nullptr) return ErrorFile::Output;
  return ErrorFile::Input;
}

std::string ErrorDisplayText(const std::string& message) {
  std::string text = message;
  // Without the cast, where char is signed, a final byte of 128 or more (the end of a UTF-8
  // letter) would be negative and gain no period.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ErrorDisplayText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return ErrorDisplayText("Out of memory");
  return ErrorDisplayText(std::string(e.what()));
}

namespace {

// Device and inode identify the file, so links to it match too; if either stat fails, the answer
// is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// Why output.txt in `folder` was refused, as far as the file system shows
// it now; empty when it does not.
std::string Reason(ResultCode code, const std::string& folder, const std::string& input) {
  const std::string output = folder + "/" + kOutputFileName;
  if (code == kSharingViolation)
    return !input.empty() && SameFile(input, output) ? "it is the matrix file itself"
                                                     : "another program holds it";
  if (code != kAccessDenied) return {};
  // The caller's effective rights, as the create had them.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return "the folder cannot be written";
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "a folder has that name";
    return "the file cannot be written";
  }
  return {};
}

}  // namespace

std::string OutputTroubleLine(const std::exception& e, const std::string& input) {
  if (ConcernedFile(e) != ErrorFile::Output) return {};
  // With ec, a folder that cannot be determined throws no second error here; the line then names
  // no path.
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  // EOutputReplaced carries no code, so io is null and no reason is added. An unknown folder would
  // make Reason test "/output.txt".
  const std::string reason = io != nullptr && !ec ? Reason(io->ErrorCode(), folder, input) : std::string();
  std::string line = std::string("The trouble is with ") + kOutputFileName + " in " +
                     (ec ? std::string("the current folder") : PrintableName(folder));
  if (!reason.empty()) line += ": " + reason;
  return line + ".";
}

}  // namespace detcalc
