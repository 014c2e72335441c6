// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The number rules of the reader. ConvertToken is the rule for one token,
// the one ReadInteger applies; the quick conversions below take plain
// decimal tokens straight from the reading buffer. A quick conversion answers
// only where it agrees with ConvertToken and declines everything else, which
// the full rules then read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace detcalc {

// Longest token a read takes; a longer run of bytes is cut into tokens.
constexpr size_t kMaxTokenLength = 32;

// Ctrl-Z ends the input wherever it stands.
constexpr char kEndOfInputByte = 0x1A;

// Every byte up to the space separates tokens; Ctrl-Z among them, which also
// ends the input.
inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A separator after which reading goes on: every one but Ctrl-Z.
inline bool IsQuickSeparator(char c) { return IsSeparator(c) && c != kEndOfInputByte; }

// Converts one token by the number rules; false when it is not a number.
bool ConvertToken(std::string_view token, int32_t& value);

// The quick conversion of a plain decimal token at `p`: an optional sign, one
// to ten digits, then a separator other than Ctrl-Z before `end`. Returns the
// separator's position with `value` set, or null for anything else (hex, a
// longer or unfinished token, a value out of range, a stray byte).
// The byte at `end` must be readable and not a digit: it stops the loops, so
// they need no bounds check.
inline const char* ReadPlainDecimal(const char* p, const char* end, int32_t& value) {
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* const digits = p;
  uint64_t magnitude = 0;
  for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9;) {
    magnitude = magnitude * 10 + d;
    if (++p - digits > 10) return nullptr;
  }
  if (p == digits || p >= end || !IsQuickSeparator(*p)) return nullptr;
  if (magnitude > 2147483647u + uint64_t{negative}) return nullptr;
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return p;
}

// The plain decimal token at `s` when it is short: an optional minus sign, one
// to eight digits, then a separator other than Ctrl-Z. Returns the
// separator's position with `value` set, or null for anything else (a
// longer token included). No loop over the digits and no branch on their
// count: the eight bytes after the sign are tested and converted at once.
// Looks at [s, s + 9] only, so those bytes must be readable; a token that
// may go on past the bytes read must be followed by a byte that is no
// separator (the reading buffer's stop byte, a Ctrl-Z).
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
    const uint64_t nonDigits =
        ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606u) & kHigh) ^ kThrees);
    const unsigned digits = static_cast<unsigned>(std::countr_zero(nonDigits)) / 8;  // 0..8
    if (digits == 0 || !IsQuickSeparator(s[digits])) return nullptr;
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

// The quick conversion of one token, as the buffer's readers take it: the
// short form where it answers, the plain one otherwise. Null where neither
// does. Needs what both need: [p, p + 9] readable, a non-digit at `end`.
inline const char* ReadQuickDecimal(const char* p, const char* end, int32_t& value) {
  const char* after = ReadShortDecimal(p, value);
  return after != nullptr ? after : ReadPlainDecimal(p, end, value);
}

// Skips the separators from `p` on, up to the first byte that is none or is
// Ctrl-Z. Unbounded: the reading buffer's stop byte (a Ctrl-Z) ends it.
inline const char* SkipQuickSeparators(const char* p) {
  while (IsQuickSeparator(*p)) ++p;
  return p;
}

}  // namespace detcalc
