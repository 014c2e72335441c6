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

TextFile::TextFile(OsFiles* os, size_t bufferSize)
    : os_(os != nullptr ? os : &SystemFiles()), buffer_((bufferSize > 0 ? bufferSize : 1) + 1) {}

TextFile::~TextFile() {
  if (IsOpen()) static_cast<void>(os_->Close(handle_));  // nobody is left to tell
}

void TextFile::SetOs(OsFiles* os) {
  if (IsOpen()) CloseHandle();
  os_ = os != nullptr ? os : &SystemFiles();
}

// Closing in passing, before the file is opened or named anew: the code of
// that close has no one to go to.
void TextFile::CloseHandle() {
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
  return kOk;
}

ResultCode TextFile::Close() {
  if (!IsOpen()) return kFileNotOpen;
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
bool TextFile::Fill() {
  pos_ = len_ = 0;
  size_t got = 0;
  const ResultCode code = os_->Read(handle_, buffer_.data(), buffer_.size() - 1, got);
  if (code != kOk) {
    ended_ = true;
    readError_ = code;
    buffer_[0] = 0x1A;
    return false;
  }
  buffer_[got] = 0x1A;
  if (got == 0) {
    ended_ = true;
    return false;
  }
  len_ = got;
  return true;
}

bool TextFile::ChangedSinceOpen() const {
  if (mode_ != FileMode::Input) return false;
  FileIdentity now;
  FileIdentity byName;
  if (os_->Identify(handle_, now) != kOk || os_->IdentifyName(name_, byName) != kOk) return true;
  return !now.SameVersion(opened_) || !byName.SameFile(opened_);
}

bool TextFile::InputEnded() const {
  if (mode_ != FileMode::Input || readError_ != kOk) return false;
  if (pos_ < len_) return buffer_[pos_] == 0x1A;
  return ended_;
}

namespace {

constexpr int kEndOfInputByte = 0x1A;  // Ctrl-Z ends the input wherever it stands

bool IsSeparator(int c) { return c <= 0x20; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t TextFile::ReadInteger(int& code) {
  if (mode_ != FileMode::Input) {
    code = kFileNotOpenForInput;
    return 0;
  }
  // The loops run over the buffer directly and refill it only when it runs
  // dry, so a token that straddles two fills is read whole.
  const char* buf = buffer_.data();
  for (;;) {
    while (pos_ < len_) {
      const int c = static_cast<unsigned char>(buf[pos_]);
      if (!IsSeparator(c) || c == kEndOfInputByte) break;
      ++pos_;
    }
    if (pos_ < len_ || ended_ || !Fill()) break;
  }
  char token[kMaxTokenLength];
  size_t length = 0;
  if (pos_ < len_ && buf[pos_] != kEndOfInputByte) {
    // The byte that ends the token (a separator or Ctrl-Z) stays unread; after
    // the longest token nothing more is looked at.
    for (;;) {
      while (length < kMaxTokenLength && pos_ < len_ &&
             !IsSeparator(static_cast<unsigned char>(buf[pos_]))) {
        token[length++] = buf[pos_++];
      }
      if (length == kMaxTokenLength || pos_ < len_ || ended_ || !Fill()) break;
    }
  }

  int32_t value = 0;
  const bool converted = length == 0 || ConvertToken(std::string_view(token, length), value);
  // A failed system read is reported once, by the read during which it
  // happened; the input counts as ended from then on.
  if (readError_ != kOk) {
    code = readError_;
    readError_ = kOk;
  } else {
    code = converted ? kOk : kInvalidNumericInput;
  }
  return value;
}

size_t TextFile::ReadIntegers(int32_t* out, size_t count, int& code) {
  code = kOk;
  if (count == 0) return 0;
  if (mode_ != FileMode::Input) {  // a closed file may still hold old bytes
    out[0] = ReadInteger(code);
    return 1;
  }
  for (size_t k = 0; k < count; ++k) {
    // The quick path: separators, then a plain decimal token, all inside the
    // buffer. A filled buffer ends in a stop byte (see Fill), so the scans
    // need no bounds checks; a failed system read leaves the buffer empty,
    // so there is no pending code to report here.
    if (len_ != 0) {
      const char* const buf = buffer_.data();
      const char* p = buf + pos_;
      while (static_cast<unsigned char>(*p) <= 0x20 && *p != kEndOfInputByte) ++p;
      const char* const end = buf + len_;
      if (p < end) {
        const char* const after = ReadPlainDecimal(p, end, out[k]);
        if (after != nullptr) {
          pos_ = static_cast<size_t>(after - buf);
          continue;
        }
      }
      pos_ = static_cast<size_t>(p - buf);  // the separators stay skipped
    }
    out[k] = ReadInteger(code);
    if (code != kOk || InputEnded()) return k + 1;
  }
  return count;
}

bool ConvertToken(std::string_view token, int32_t& value) {
  const size_t length = token.size();
  size_t i = 0;
  bool negative = false;
  if (i < length && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < length && (token[i] == '$' || token[i] == 'x' || token[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < length && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == length) return false;  // a sign or a prefix without digits

  if (hex) {
    uint32_t bits = 0;
    int significant = 0;
    for (; i < length; ++i) {
      const int d = HexDigit(token[i]);
      if (d < 0) return false;
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return false;
      bits = (bits << 4) | static_cast<uint32_t>(d);
    }
    // A hex value is a bit pattern: no range check, and "-" negates it modulo 2^32.
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }

  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t magnitude = 0;
  for (; i < length; ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(token[i] - '0');
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(magnitude)
                                        : static_cast<uint32_t>(magnitude));
  return true;
}

}  // namespace detcalc
