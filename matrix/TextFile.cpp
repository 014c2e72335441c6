// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/TextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "matrix/Errors.h"
#include "platform/InstructionSet.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"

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
    : os_(os != nullptr ? os : &SystemFiles()),
      readSize_(bufferSize > 0 ? bufferSize : 1),
      buffer_(kBufferLead + readSize_ + 1 + kBufferSlack) {}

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
  shape_ = Shape{};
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
  failure_.reset();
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
// The kBufferSlack bytes after it are never filled; see ReadShortDecimal.
bool TextFile::Fill() {
  if (shape_.on) {
    static_cast<void>(LineAt(len_));  // the line breaks of this fill, before it goes
    shape_.counted = 0;
  }
  base_ += len_;
  pos_ = len_ = 0;
  size_t got = 0;
  const ResultCode code = os_->Read(handle_, Data(), readSize_, got);
  if (code != kOk) {
    ended_ = true;
    readError_ = code;
    Data()[0] = 0x1A;
    return false;
  }
  Data()[got] = 0x1A;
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
  if (pos_ < len_) return Data()[pos_] == 0x1A;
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
  const uint64_t start = base_ + pos_;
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

  if (shape_.on) shape_.lastEmpty = length == 0;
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
  if (code != kOk) {
    // Kept for a message that points at it; the number is filled in by
    // whoever counts the values.
    ReadFailure& f = failure_.emplace();
    f.code = static_cast<ResultCode>(code);
    f.byte = (length > 0 ? start : base_ + pos_) + 1;
    f.token.assign(token, length);
    // Whether the run goes on after the longest token: the next byte tells,
    // taken in a fill of its own where the buffer ends with the token (a
    // system read failing there is told by the next read, as always).
    if (length == kMaxTokenLength && pos_ == len_ && !ended_) static_cast<void>(Fill());
    f.cut = length == kMaxTokenLength && pos_ < len_ && !IsSeparator(static_cast<unsigned char>(buf[pos_]));
  }
  return value;
}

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
  uint64_t at = 0;  // bytes looked at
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

namespace {

static_assert(kMaxTokenLength >= 10, "the quick path hands long tokens to the exact one");

// The plain decimal token at `s` when it is short: an optional minus sign, one
// to eight digits, then a separator other than Ctrl-Z. Returns the
// separator's position with `value` set, or null for anything else (a
// longer token included), which ReadPlainDecimal and the full rules then
// read. No loop over the digits and no branch on their count: the eight bytes
// after the sign are tested and converted at once. Looks at [s, s + 9] only.
inline const char* ReadShortDecimal(const char* s, int32_t& value) {
  if constexpr (std::endian::native != std::endian::little) {
    static_cast<void>(s);
    static_cast<void>(value);
    return nullptr;
  } else {
    const unsigned negative = *s == '-';
    s += negative;
    uint64_t word;
    std::memcpy(&word, s, sizeof word);  // the first byte in the lowest place
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u;
    constexpr uint64_t kThrees = 0x3030303030303030u;
    // A byte is a digit when its high half is 3 and its low half + 6 does
    // not carry. Carries between bytes start only at a non-digit, so they can
    // change only bytes after the first non-digit, which are not used.
    const uint64_t nonDigits = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606u) & kHigh) ^ kThrees);
    const unsigned digits = static_cast<unsigned>(std::countr_zero(nonDigits)) / 8;  // 0..8
    const unsigned char stop = static_cast<unsigned char>(s[digits]);
    if (digits == 0 || stop > 0x20 || stop == 0x1A) return nullptr;
    // The digits moved to the top bytes read as eight digits with leading
    // zeros: pairs, then fours, then all eight, each step one multiply.
    uint64_t v = (word << (64 - 8 * digits)) & 0x0F0F0F0F0F0F0F0Fu;
    v = ((v * 2561) >> 8) & 0x00FF00FF00FF00FFu;
    v = ((v * 6553601) >> 16) & 0x0000FFFF0000FFFFu;
    const auto magnitude = static_cast<uint32_t>((v * 42949672960001u) >> 32);  // at most 99999999
    value = static_cast<int32_t>((magnitude ^ (0u - negative)) + negative);
    return s + digits;
  }
}

inline bool IsQuickSeparator(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 && b != 0x1A;
}

// What the 64 bytes of a block are, one bit a byte (bit i for byte i):
// separators other than Ctrl-Z, digits and minus signs. Every other byte is
// in none of them.
struct BlockMasks {
  uint64_t separators;
  uint64_t digits;
  uint64_t minus;
};

}  // namespace

// The block scan, compiled once for plain x86-64 (SSE2) and once for AVX2:
// the same masks and values either way, AVX2 taking 32 bytes a step.
namespace {
namespace scan_baseline {
#define PR_TARGET ""
#define PR_WIDE 0
#include "matrix/PlainRunImpl.inc"
#undef PR_TARGET
#undef PR_WIDE
}  // namespace scan_baseline
#if defined(__x86_64__)
namespace scan_avx2 {
#define PR_TARGET "avx2,bmi,bmi2"
#define PR_WIDE 1
#include "matrix/PlainRunImpl.inc"
#undef PR_TARGET
#undef PR_WIDE
}  // namespace scan_avx2
#endif
}  // namespace

// Converts the plain decimal tokens from pos_ on, up to `count` of them; see
// ScanRun. What precedes pos_ has been read. Unless a separator stands at
// pos_ or right before it (a long token cut into pieces has none), the runs
// of digits here might go on from there: the token by token path takes the
// first token.
size_t TextFile::ReadPlainRun(int32_t* out, size_t count) {
  const char* const buf = Data();
  if (len_ - pos_ < 128 || !(IsQuickSeparator(buf[pos_]) || IsQuickSeparator((buf + pos_)[-1]))) return 0;
#if defined(__x86_64__)
  const InstructionSet set = Resolve(scanSet_);
  if (set != InstructionSet::Baseline) return scan_avx2::ScanRun(buf, len_, pos_, out, count);
#endif
  return scan_baseline::ScanRun(buf, len_, pos_, out, count);
}

size_t TextFile::ReadIntegers(int32_t* out, size_t count, int& code) {
  const size_t got =
      shape_.on && mode_ == FileMode::Input ? ReadChecked(out, count, code) : ReadValues(out, count, code);
  valuesRead_ += static_cast<int64_t>(got);
  if (code != kOk && failure_ && failure_->number == 0) failure_->number = valuesRead_;
  return got;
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
    if (len_ != 0) {
      k += ReadPlainRun(out + k, count - k);
      if (k == count) return count;
      // What the block scan left: the last bytes of the buffer, a Ctrl-Z
      // nearby, or a token it does not convert.
      const char* const buf = Data();
      const char* p = buf + pos_;
      while (static_cast<unsigned char>(*p) <= 0x20 && *p != kEndOfInputByte) ++p;
      const char* const end = buf + len_;
      if (p < end) {
        const char* after = ReadShortDecimal(p, out[k]);
        if (after == nullptr) after = ReadPlainDecimal(p, end, out[k]);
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

// ---- the shape check ----------------------------------------------------------
//
// The k-th number belongs on line k div n. Line numbers only grow as reading
// goes on, so a row is on its line when its first and its last number are:
// the check looks at the line breaks only there, once per row, and counts
// them in one pass over the bytes in between (each byte counted once, at
// the speed of a vector compare). Where a row's numbers start or end on
// another line, the first such place is kept; at the end of the reading, a
// file that ends early is told by the lines that hold no numbers at its end
// where there are such, else by how many numbers it held.

void TextFile::ExpectSquare(int64_t order, bool strict, std::function<void(int64_t rows)> onRows) {
  shape_ = Shape{};
  shape_.on = order > 0 && mode_ == FileMode::Input;
  shape_.strict = strict;
  shape_.order = order;
  shape_.counted = pos_;
  shape_.afterCr = false;
  shape_.onRows = std::move(onRows);
  if (shape_.on && pos_ != 0) shape_.on = false;  // only from the start of the file
}

int64_t TextFile::LineAt(size_t at) {
  const char* p = Data() + shape_.counted;
  const char* const end = Data() + at;
  int64_t breaks = 0;
  bool afterCr = shape_.afterCr;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const auto either = [&](const char* q) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
  };
  for (;;) {
    // Most of a row holds no line break: 64 bytes tested at once.
    for (; end - p >= 64; p += 64) {
      const __m128i any = _mm_or_si128(_mm_or_si128(either(p), either(p + 16)),
                                       _mm_or_si128(either(p + 32), either(p + 48)));
      if (_mm_movemask_epi8(any) != 0) break;
      afterCr = false;
    }
    if (end - p < 16) break;
    const char* const stop = end - p >= 64 ? p + 64 : end;
    for (; stop - p >= 16; p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)));
      const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
      if ((crs | lfs) == 0) {
        afterCr = false;
        continue;
      }
      // A CR is a break; an LF is one unless a CR stands right before it.
      breaks += std::popcount(crs) + std::popcount(lfs & ~((crs << 1) | unsigned{afterCr}));
      afterCr = (crs >> 15) != 0;
    }
  }
#endif
  for (; p < end; ++p) {
    breaks += *p == '\r' || (*p == '\n' && !afterCr);
    afterCr = *p == '\r';
  }
  shape_.afterCr = afterCr;
  shape_.counted = at;
  shape_.breaks += breaks;
  return shape_.breaks;
}

void TextFile::SkipSeparators() {
  const char* buf = Data();
  for (;;) {
    while (pos_ < len_) {
      const int c = static_cast<unsigned char>(buf[pos_]);
      if (!IsSeparator(c) || c == kEndOfInputByte) return;
      ++pos_;
    }
    if (ended_ || !Fill()) return;
  }
}

size_t TextFile::ReadChecked(int32_t* out, size_t count, int& code) {
  Shape& s = shape_;
  const int64_t n = s.order;
  const int64_t total = n * n;  // an order that fits in memory: far from overflow
  code = kOk;
  size_t done = 0;
  while (done < count) {
    if (s.done) return done + ReadValues(out + done, count - done, code);
    const int64_t row = s.values / n;
    const int64_t col = s.values % n;
    const size_t piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count - done), n - col));
    SkipSeparators();
    if (pos_ < len_ && Data()[pos_] != kEndOfInputByte) {
      const int64_t line = LineAt(pos_);
      if (line < row) {
        s.Note(Shape::kMore, line + 1);  // the line the row starts on had n already
      } else if (line > row) {
        s.Note(col == 0 && s.lastLine < row ? Shape::kEmptyLine : Shape::kFewer, row + 1);
      }
    }
    s.lastEmpty = false;
    const size_t got = ReadValues(out + done, piece, code);
    done += got;
    const size_t numbers = got - (s.lastEmpty ? 1 : 0);
    if (numbers > 0) {
      s.values += static_cast<int64_t>(numbers);
      s.lastLine = s.lastEmpty ? s.lineAtRead : LineAt(pos_);
      if (s.lastLine > row) s.Note(Shape::kFewer, row + 1);
    }
    if (code != kOk) return done;  // the read failed: Execute ends with its code
    if (s.values == total) {
      FinishShape(true);
    } else if (s.lastEmpty || InputEnded()) {
      FinishShape(false);
      return done;
    } else if (s.values % n == 0 && s.onRows) {
      s.onRows(s.values / n);
    }
    if (got < piece) return done;
  }
  return done;
}

void TextFile::FinishShape(bool complete) {
  Shape& s = shape_;
  s.done = true;
  if (complete && s.strict && s.kind == Shape::kNone) {
    // Numbers after the last one of the matrix: on its last line, or after.
    SkipSeparators();
    if (pos_ < len_ && Data()[pos_] != kEndOfInputByte) s.Note(Shape::kMore, LineAt(pos_) + 1);
  }
  if (!complete && s.lastLine < s.order - 1) {
    // Lines without numbers at the end explain a short file best.
    s.kind = Shape::kEmptyLine;
    s.line = s.lastLine + 2;
  } else if (!complete) {
    s.Note(Shape::kShort, 0);
  }
  if (s.onRows) s.onRows(s.order);
  if (s.strict && s.kind != Shape::kNone) throw EMatrixShape("The matrix file is " + *ShapeProblem());
}

std::optional<std::string> TextFile::ShapeProblem() const {
  const Shape& s = shape_;
  if (!s.done || s.kind == Shape::kNone) return std::nullopt;
  const std::string n = std::to_string(s.order);
  const bool one = s.order == 1;
  std::string text = "not " + n + (one ? " line of " : " lines of ") + n + (one ? " number: " : " numbers: ");
  const std::string line = "line " + std::to_string(s.line);
  switch (s.kind) {
    case Shape::kFewer: return text + line + " holds fewer than " + n;
    case Shape::kMore: return text + line + " holds more than " + n;
    case Shape::kEmptyLine: return text + line + " holds none";
    case Shape::kShort:
      return text + "it ends after " + std::to_string(s.values) + " of the " + std::to_string(s.order * s.order) +
             " numbers; the rest count as 0";
    case Shape::kNone: break;
  }
  return std::nullopt;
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
