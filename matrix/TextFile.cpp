// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/TextFile.h"

#include "matrix/ResultCodes.h"

namespace detcalc {

// States and results of the operations (0 is success):
//
//   operation     never assigned  closed            open (either way)
//   Assign        -> closed       -> closed, name   closes, -> closed, name
//   Reset         102             opens at start    closes, then opens
//   Rewrite       102             creates / empties closes, then creates
//   Close         103             103               -> closed
//   ReadInteger   0, code 104     0, code 104       reads (input) / 0, 104
//   Write         105             105               writes (output) / 105
//
// A failed open or create leaves the file closed with the system's code.
// Assigning to an open file closes it first, so no handle is ever forgotten.

TextFile::TextFile(OsFiles* os, size_t bufferSize, InstructionSet scan, ReadAheadOptions ahead)
    : aheadOptions_(ahead),
      os_(os != nullptr ? os : &SystemFiles()),
      readSize_(bufferSize > 0 ? bufferSize : 1),
      buffer_(kBufferLead + readSize_ + 1 + kBufferSlack),
      scanSet_(scan) {}

// The second thread reads through the handle: it stops before the handle
// goes.
TextFile::~TextFile() {
  ahead_.reset();
  if (IsOpen()) static_cast<void>(os_->Close(handle_));  // nobody is left to tell
}

void TextFile::SetOs(OsFiles* os) {
  if (IsOpen()) CloseHandle();
  os_ = os != nullptr ? os : &SystemFiles();
}

// Closing in passing, before the file is opened or named anew: the code of
// that close has no one to go to.
void TextFile::CloseHandle() {
  ahead_.reset();
  static_cast<void>(os_->Close(handle_));
  handle_ = -1;
  mode_ = FileMode::Closed;
}

ResultCode TextFile::Assign(const std::string& name) {
  if (IsOpen()) CloseHandle();
  name_ = name;
  mode_ = FileMode::Closed;
  return kOk;
}

ResultCode TextFile::Reset() { return OpenAs(FileMode::Input); }

ResultCode TextFile::Rewrite(const TextFile* apart) { return OpenAs(FileMode::Output, apart); }

ResultCode TextFile::OpenAs(FileMode mode, const TextFile* apart) {
  if (mode_ == FileMode::NeverAssigned) return kFileNotAssigned;
  if (IsOpen()) CloseHandle();
  shape_ = ShapeCheck{};
  wide_ = nullptr;
  ahead_.reset();
  int handle = -1;
  ResultCode code = mode == FileMode::Input ? os_->OpenRead(name_, handle) : os_->Create(name_, handle);
  if (code != kOk) return code;
  FileIdentity id;
  code = os_->Identify(handle, id);
  if (code == kOk && mode == FileMode::Output) {
    // Emptying the file that is being read would destroy the input; the
    // sharing rules forbid it whatever name leads to it.
    if (apart != nullptr && apart->mode_ == FileMode::Input && id.known && apart->opened_.known &&
        id.SameFile(apart->opened_)) {
      code = kSharingViolation;
    } else {
      code = os_->Truncate(handle);
    }
  }
  if (code != kOk) {
    static_cast<void>(os_->Close(handle));  // the first failure is the one to report
    return code;
  }
  opened_ = id;
  handle_ = handle;
  mode_ = mode;
  pos_ = len_ = 0;
  ended_ = false;
  readError_ = kOk;
  base_ = 0;
  valuesRead_ = 0;
  valuesAhead_ = 0;
  positioned_ = false;
  failure_.reset();
  return kOk;
}

ResultCode TextFile::Close() {
  if (!IsOpen()) return kFileNotOpen;
  ahead_.reset();
  const ResultCode code = os_->Close(handle_);
  handle_ = -1;
  mode_ = FileMode::Closed;
  return code;
}

ResultCode TextFile::Write(const std::string& text) {
  if (mode_ != FileMode::Output) return kFileNotOpenForOutput;
  const ResultCode code = os_->Write(handle_, text.data(), text.size());
  // A write that fails leaves no partial text behind; the write's code is
  // the one to report.
  if (code != kOk) static_cast<void>(os_->Truncate(handle_));
  return code;
}

// After the bytes read, the buffer holds a Ctrl-Z that is no part of the
// input: it stops the quick scans in ReadIntegers without a bounds check.
// The kBufferSlack bytes after it are never filled; see TextRead.cpp.
bool TextFile::Fill() {
  if (shape_.on) {
    static_cast<void>(LineAt(len_));  // the line breaks of this fill, before it goes
    shape_.counted = 0;
  }
  base_ += len_;
  pos_ = len_ = 0;
  size_t got = 0;
  const ResultCode code = positioned_ ? os_->ReadAt(handle_, base_, Data(), readSize_, got)
                                      : os_->Read(handle_, Data(), readSize_, got);
  if (code != kOk) {
    ended_ = true;
    readError_ = code;
    Data()[0] = kEndOfInputByte;
    return false;
  }
  Data()[got] = kEndOfInputByte;
  if (got == 0) {
    ended_ = true;
    return false;
  }
  len_ = got;
  return true;
}

bool TextFile::ChangedSinceOpen() const {
  if (!IsOpen()) return false;
  FileIdentity now;
  FileIdentity byName;
  if (os_->Identify(handle_, now) != kOk || os_->IdentifyName(name_, byName) != kOk) return true;
  // What is written changes the output's version: only where its name leads
  // counts.
  if (mode_ == FileMode::Output) return !byName.SameFile(opened_);
  return !now.SameVersion(opened_) || !byName.SameFile(opened_);
}

bool TextFile::InputEnded() const {
  if (mode_ != FileMode::Input || readError_ != kOk) return false;
  if (pos_ < len_) return Data()[pos_] == kEndOfInputByte;
  return ended_;
}

}  // namespace detcalc
