// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/TextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The kBufferSlack bytes after it are never filled; see ReadShortDecimal.
bool TextFile::Fill() {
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
  if (mode_ != FileMode::Input) return false;
  FileIdentity now;
  FileIdentity byName;
  if (os_->Identify(handle_, now) != kOk || os_->IdentifyName(name_, byName) != kOk) return true;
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
  if (mode_ != FileMode::Input) {
    code = kFileNotOpenForInput;
    return 0;
  }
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

// ---- the quick path of ReadIntegers ------------------------------------------
//
// Where the quick path may look. A filled buffer holds the bytes read at
// [0, len_), the stop byte (Ctrl-Z) at len_, and kBufferSlack more bytes
// after it, never filled. Every quick conversion starts at a byte before
// len_; no digit run passes the stop byte, so a conversion that ends at all
// ends at or before len_, and one that ends at len_ is refused (the token may
// go on in the next fill). ReadShortDecimal looks at most 9 bytes past its
// start, so at most 8 past the stop byte: inside the slack. The block scan
// classifies only whole 64-byte blocks below len_. Nothing is ever read
// beyond the allocation, and bytes past the stop byte (left by older fills)
// never change a result.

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

// What the 64 bytes of a block are, one bit a byte (bit i for byte i):
// separators other than Ctrl-Z, digits, minus signs, and (when asked for)
// Ctrl-Z bytes. Every other byte is in none of the first three.
struct BlockMasks {
  uint64_t separators;
  uint64_t digits;
  uint64_t minus;
};

inline BlockMasks ClassifyBlock(const char* p) {
  BlockMasks m{0, 0, 0};
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i ctrlZ = _mm_set1_epi8(0x1A);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i minus = _mm_set1_epi8('-');
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Unsigned compares: min(b, c) == b exactly when b <= c.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes);
    const __m128i sep = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, ctrlZ), low);
    const __m128i fromZero = _mm_sub_epi8(bytes, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, nine), fromZero);
    const __m128i sign = _mm_cmpeq_epi8(bytes, minus);
    m.separators |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(sep))} << (16 * i);
    m.digits |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(digit))} << (16 * i);
    m.minus |= uint64_t{static_cast<unsigned>(_mm_movemask_epi8(sign))} << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    m.separators |= uint64_t{c <= 0x20 && c != 0x1A} << i;
    m.digits |= uint64_t{c - unsigned{'0'} <= 9} << i;
    m.minus |= uint64_t{c == '-'} << i;
  }
#endif
  return m;
}

inline bool HasCtrlZ(const char* p) { return std::memchr(p, 0x1A, 64) != nullptr; }

// For n = 0..8: the low half of each of the top n bytes, where a token of n
// digits ending at the word's end leaves them.
constexpr uint64_t kTopDigits[9] = {
    0, 0x0F00000000000000u, 0x0F0F000000000000u, 0x0F0F0F0000000000u, 0x0F0F0F0F00000000u,
    0x0F0F0F0F0F000000u, 0x0F0F0F0F0F0F0000u, 0x0F0F0F0F0F0F0F00u, 0x0F0F0F0F0F0F0F0Fu};

}  // namespace

// Converts the plain decimal tokens from pos_ on, up to `count` of them, 64
// bytes at a time. The bytes of a block are classified together (with the
// next block, where the last token may end). A block whose every token is a
// minus sign or none followed by digits only is clean: its tokens' first
// bytes and lengths come from the masks, and each is converted where it
// stands by the steps of ReadShortDecimal, with nothing to test but its
// length. The positions of the tokens do not wait on their conversions, so
// the conversions overlap. Other blocks go token by token through
// ReadShortDecimal and ReadPlainDecimal.
//
// Stops at the first token it cannot convert (pos_ at its first byte), at a
// block holding a Ctrl-Z or less than two blocks before len_ (pos_ past the
// separators before it), or after `count` values (pos_ at the separator after
// the last). Returns how many values were stored.
size_t TextFile::ReadPlainRun(int32_t* out, size_t count) {
  const char* const buf = Data();
  const char* const end = buf + len_;
  const char* block = buf + pos_;
  const char* resume = block;  // where reading goes on: after the last token, or later
  if (end - block < 128) return 0;
  // A token starts at a byte other than a separator that follows one. The
  // byte at pos_ starts one whatever came before it: what precedes pos_ has
  // been read.
  uint64_t carry = 1;
  size_t k = 0;
  BlockMasks m = ClassifyBlock(block);
  for (; end - block >= 128; block += 64) {
    const BlockMasks next = ClassifyBlock(block + 64);
    const uint64_t sep = m.separators;
    const bool straddleIn = carry == 0 && (sep & 1) == 0;  // a token goes on from the last block
    uint64_t starts = ~sep & ((sep << 1) | carry);
    carry = sep >> 63;
    // Not clean: a byte that is no separator, digit or leading minus; a
    // minus without a digit after it; or a last token that goes on into the
    // next block with anything but digits (a Ctrl-Z included).
    const uint64_t stray = ~sep & ~m.digits & ~(m.minus & starts);
    const uint64_t bareMinus = m.minus & starts & ~((m.digits >> 1) | (next.digits << 63));
    const uint64_t tail = (next.separators & (0 - next.separators)) - 1;  // bytes before its first separator
    const uint64_t badTail = (0 - (~sep >> 63)) & tail & ~next.digits;
    if ((stray | bareMinus | badTail) == 0) {
      // The separators that end tokens, paired in order with the starts. A
      // token that began in the previous block was read there: its end is
      // dropped here. The end of one that runs into the next block is that
      // block's first separator.
      uint64_t ends = sep & ~((sep << 1) | 1);
      if (straddleIn) ends &= ends - 1;
      const unsigned outEnd = 64 + static_cast<unsigned>(std::countr_zero(next.separators | (uint64_t{1} << 63)));
      for (; starts != 0; starts &= starts - 1) {
        if (k == count) {
          pos_ = static_cast<size_t>(resume - buf);
          return k;
        }
        const auto first = static_cast<unsigned>(std::countr_zero(starts));
        const unsigned last = ends != 0 ? static_cast<unsigned>(std::countr_zero(ends)) : outEnd;
        ends &= ends - 1;
        const char* const token = block + first;
        const unsigned length = last - first;  // sign and digits
        if (length > 8) {  // 9 and 10 digits, or a long token
          const char* const after = ReadPlainDecimal(token, end, out[k]);
          if (after == nullptr) {
            pos_ = static_cast<size_t>(token - buf);
            return k;
          }
          resume = after;
          ++k;
          continue;
        }
        const unsigned negative = *token == '-';
        // The eight bytes that end with the token (kBufferLead keeps them
        // inside the buffer): its digits, kept by the mask, read as eight
        // digits with leading zeros, converted as in ReadShortDecimal.
        uint64_t v;
        std::memcpy(&v, block + last - 8, sizeof v);
        v &= kTopDigits[length - negative];
        v = ((v * 2561) >> 8) & 0x00FF00FF00FF00FFu;
        v = ((v * 6553601) >> 16) & 0x0000FFFF0000FFFFu;
        const auto magnitude = static_cast<uint32_t>((v * 42949672960001u) >> 32);
        out[k] = static_cast<int32_t>((magnitude ^ (0u - negative)) + negative);
        resume = block + last;
        ++k;
      }
    } else {
      if (HasCtrlZ(block)) break;  // the exact path ends the input there
      for (; starts != 0; starts &= starts - 1) {
        if (k == count) {
          pos_ = static_cast<size_t>(resume - buf);
          return k;
        }
        const char* const token = block + std::countr_zero(starts);
        const char* after = ReadShortDecimal(token, out[k]);
        if (after == nullptr) after = ReadPlainDecimal(token, end, out[k]);
        if (after == nullptr) {
          pos_ = static_cast<size_t>(token - buf);
          return k;
        }
        resume = after;
        ++k;
      }
    }
    m = next;
    // Everything before the next block is read: separators after the last
    // token, or that token's own end when it runs into the next block.
    resume = std::max(resume, block + 64);
  }
  pos_ = static_cast<size_t>(resume - buf);
  return k;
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
