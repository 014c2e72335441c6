// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/FailurePlace.h"

#include <algorithm>
#include <vector>

#include "matrix/TextFile.h"
#include "matrix/TextLoad.h"

namespace detcalc {

std::optional<ReadFailure> TextFile::LastReadFailure() const {
  if (!failure_) return std::nullopt;
  ReadFailure f = *failure_;
  // The file once more from its start, up to the byte, if it is still the
  // version that was read.
  int handle = -1;
  if (os_->OpenRead(name_, handle) != kOk) return f;
  FileIdentity id;
  const bool same = os_->Identify(handle, id) == kOk && id.known && opened_.known && id.SameVersion(opened_);
  std::vector<char> chunk(same ? 256 * 1024 : 0);
  uint64_t at = 0;    // bytes looked at
  LineCounter lines;  // the lines as the order counts them
  const uint64_t target = f.byte - 1;
  while (same && at < target) {
    size_t got = 0;
    const auto want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), target - at));
    if (os_->Read(handle, chunk.data(), want, got) != kOk || got == 0) break;
    lines.Feed(chunk.data(), got);
    at += got;
  }
  static_cast<void>(os_->Close(handle));
  if (same && at == target) {
    f.line = lines.NextLine();
    f.column = lines.NextColumn();
  }
  return f;
}

std::string FailurePlaceText(const ReadFailure& failure) {
  std::string text = failure.line > 0 ? "at line " + std::to_string(failure.line) + ", column " +
                                            std::to_string(failure.column)
                                      : "at byte " + std::to_string(failure.byte);
  text += " (number " + std::to_string(failure.number) + ")";
  if (failure.token.empty()) return text;
  // No byte of a number lies outside printable ASCII, so every other byte
  // is shown as \xHH: an invisible byte-order mark or a stray byte from
  // another encoding is then plain to see.
  static constexpr char kHex[] = "0123456789abcdef";
  text += ": \"";
  for (const char ch : failure.token) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      text += "\\\\";
    } else if (c > 0x20 && c < 0x7f) {
      text += ch;
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text + (failure.cut ? "\"..." : "\"");
}

}  // namespace detcalc
