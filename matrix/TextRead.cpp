// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading of values: TextFile's tokenizer, with ReadInteger the reference
// that every quicker way of reading agrees with.

#include <algorithm>
#include <string>
#include <vector>

#include "matrix/BlockScan.h"
#include "matrix/NumberSyntax.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"

namespace detcalc {

namespace {

// KeepWide's form of a token: a decimal integer of any length, as its first
// kMaxTokenLength bytes and the rest. Its value modulo 2^32 goes to
// `value` and its text (without a leading '+') to `tokens`.
bool ReadWideToken(std::string_view head, const std::string& rest, int32_t& value,
                   std::vector<std::string>& tokens) {
  size_t digitsFrom = head.empty() || (head[0] != '+' && head[0] != '-') ? 0 : 1;
  const size_t length = head.size() + rest.size();
  if (length <= digitsFrom) return false;
  uint32_t low = 0;
  for (size_t k = digitsFrom; k < length; ++k) {
    const char c = k < head.size() ? head[k] : rest[k - head.size()];
    if (c < '0' || c > '9') return false;
    low = low * 10 + static_cast<uint32_t>(c - '0');
  }
  if (head[0] == '-') low = 0u - low;
  value = static_cast<int32_t>(low);
  std::string text(head.substr(head[0] == '+' ? 1 : 0));
  text += rest;
  tokens.push_back(std::move(text));
  return true;
}

}  // namespace

// The token texts are kept only by reading the tokens: no values are taken
// from a second thread from now on.
void TextFile::KeepWide(std::vector<std::string>* tokens) {
  wide_ = tokens;
  if (ahead_ != nullptr && tokens != nullptr) EndReadAhead();
}

int32_t TextFile::ReadInteger(int& code) {
  if (ahead_ != nullptr) {
    MeetReadAhead(1);
    int32_t taken = 0;
    if (ahead_ != nullptr && TakeReadAhead(&taken, 1) == 1) {
      code = kOk;
      return taken;
    }
  }
  const int32_t value = ReadOne(code);
  ++valuesRead_;
  if (code != kOk && failure_ && failure_->number == 0) failure_->number = valuesRead_;
  return value;
}

int32_t TextFile::ReadOne(int& code) {
  if (mode_ != FileMode::Input) {
    code = kFileNotOpenForInput;
    return 0;
  }
  if (shape_.on) shape_.lineAtRead = LineAt(pos_);
  // The loops run over the buffer directly and refill it only when it runs
  // dry, so a token that straddles two fills is read whole.
  const char* buf = Data();
  SkipSeparators();
  char token[kMaxTokenLength];
  size_t length = 0;
  const uint64_t start = base_ + pos_;
  // With KeepWide, the bytes past kMaxTokenLength go on into `longer`.
  std::string longer;
  const size_t limit = wide_ != nullptr ? kMaxWideTokenLength : kMaxTokenLength;
  if (pos_ < len_ && buf[pos_] != kEndOfInputByte) {
    // The byte that ends the token (a separator or Ctrl-Z) stays unread; after
    // the longest token nothing more is looked at.
    for (;;) {
      while (length < limit && pos_ < len_ && !IsSeparator(buf[pos_])) {
        if (length < kMaxTokenLength)
          token[length] = buf[pos_];
        else
          longer.push_back(buf[pos_]);
        ++length;
        ++pos_;
      }
      if (length == limit || pos_ < len_ || ended_ || !Fill()) break;
    }
  }

  if (shape_.on) shape_.lastEmpty = length == 0;
  int32_t value = 0;
  const std::string_view shortToken(token, std::min(length, kMaxTokenLength));
  bool converted = length == 0;
  if (!converted && wide_ != nullptr) converted = ReadWideToken(shortToken, longer, value, *wide_);
  if (!converted && length <= kMaxTokenLength) {
    converted = ConvertToken(shortToken, value);
    if (converted && wide_ != nullptr) wide_->push_back(std::to_string(value));
  }
  // A failed system read is reported once, by the read during which it
  // happened; the input counts as ended from then on.
  if (readError_ != kOk) {
    code = readError_;
    readError_ = kOk;
  } else {
    code = converted ? kOk : kInvalidNumericInput;
  }
  if (code != kOk) {
    // Kept for a message that points at it; the number is filled in by
    // whoever counts the values.
    ReadFailure& f = failure_.emplace();
    f.code = static_cast<ResultCode>(code);
    f.byte = (length > 0 ? start : base_ + pos_) + 1;
    f.token.assign(shortToken);
    // Whether the run goes on after the longest token: the next byte tells,
    // taken in a fill of its own where the buffer ends with the token (a
    // system read failing there is told by the next read, as always).
    if (length == kMaxTokenLength && pos_ == len_ && !ended_) static_cast<void>(Fill());
    f.cut = length > kMaxTokenLength || (length == kMaxTokenLength && pos_ < len_ && !IsSeparator(buf[pos_]));
  }
  return value;
}

void TextFile::SkipSeparators() {
  for (;;) {
    // A filled buffer ends in its stop byte (see Fill), which ends the skip.
    if (len_ != 0) pos_ = static_cast<size_t>(SkipQuickSeparators(Data() + pos_) - Data());
    if (pos_ < len_ || ended_ || !Fill()) return;
  }
}

// ---- the quick path of ReadIntegers ------------------------------------------
//
// Where the quick path may look. A filled buffer holds the bytes read at
// [0, len_), the stop byte (Ctrl-Z) at len_, and kBufferSlack more bytes
// after it, never filled. Every quick conversion starts at a byte before
// len_; no digit run passes the stop byte, so a conversion that ends at all
// ends at or before len_, and one that ends at len_ is refused (the token may
// go on in the next fill). ReadShortDecimal looks at most 9 bytes past its
// start, so at most 8 past the stop byte: inside the slack. The block scan
// works on blocks of 64 bytes that start at pos_ or later and end at least 64
// bytes before len_; ScanBlock also looks 4 bytes before a block, which for a
// block at the buffer's start are kBufferLead bytes. Nothing is ever read
// outside the allocation, and neither the bytes past the stop byte (left by
// older fills) nor the lead bytes ever change a result: a scan starts only
// where a separator cuts it off from what lies before.

static_assert(kMaxTokenLength >= 10, "the quick path hands long tokens to the exact one");

// Converts the plain decimal tokens from pos_ on, up to `count` of them; see
// ScanPlainRun. What precedes pos_ has been read. Unless a separator stands at
// pos_ or right before it (a long token cut into pieces has none), the runs
// of digits here might go on from there: the token by token path takes the
// first token.
size_t TextFile::ReadPlainRun(int32_t* out, size_t count) {
  const char* const buf = Data();
  if (len_ - pos_ < 128 || !(IsQuickSeparator(buf[pos_]) || IsQuickSeparator((buf + pos_)[-1]))) return 0;
  return ScanPlainRun(scanSet_, buf, len_, pos_, out, count);
}

size_t TextFile::ReadIntegers(int32_t* out, size_t count, int& code) {
  code = kOk;
  size_t taken = 0;  // values the second thread read (ReadAhead.cpp)
  if (ahead_ != nullptr) {
    MeetReadAhead(count);
    if (ahead_ != nullptr) taken = TakeReadAhead(out, count);
    if (taken == count) return count;
  }
  const size_t got = shape_.on && mode_ == FileMode::Input ? ReadChecked(out + taken, count - taken, code)
                                                           : ReadValues(out + taken, count - taken, code);
  valuesRead_ += static_cast<int64_t>(got);
  if (code != kOk && failure_ && failure_->number == 0) failure_->number = valuesRead_;
  // The reading is over: the second thread has nothing left to give.
  if (ahead_ != nullptr && (code != kOk || InputEnded())) EndReadAhead();
  return taken + got;
}

size_t TextFile::ReadValues(int32_t* out, size_t count, int& code) {
  code = kOk;
  if (count == 0) return 0;
  if (mode_ != FileMode::Input) {  // a closed file may still hold old bytes
    out[0] = ReadOne(code);
    return 1;
  }
  for (size_t k = 0; k < count; ++k) {
    // The quick path: separators, then a plain decimal token, all inside the
    // buffer. A filled buffer ends in a stop byte (see Fill), so the scans
    // need no bounds checks; a failed system read leaves the buffer empty,
    // so there is no pending code to report here.
    if (len_ != 0 && wide_ == nullptr) {
      k += ReadPlainRun(out + k, count - k);
      if (k == count) return count;
      // What the block scan left: the last bytes of the buffer, a Ctrl-Z
      // nearby, or a token it does not convert.
      const char* const buf = Data();
      const char* const p = SkipQuickSeparators(buf + pos_);
      const char* const end = buf + len_;
      if (p < end) {
        const char* const after = ReadQuickDecimal(p, end, out[k]);
        if (after != nullptr) {
          pos_ = static_cast<size_t>(after - buf);
          continue;
        }
      }
      // The separators stay skipped, except where the shape check wants to
      // know on which line the next read starts.
      if (!shape_.on) pos_ = static_cast<size_t>(p - buf);
    }
    out[k] = ReadOne(code);
    if (code != kOk || InputEnded()) return k + 1;
  }
  return count;
}

}  // namespace detcalc
