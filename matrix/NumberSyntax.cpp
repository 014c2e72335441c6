// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/NumberSyntax.h"

namespace detcalc {

namespace {

// Converts one token in a single pass: an optional sign and hex prefix pick the hex or the decimal
// loop, which fails at the first byte that is no digit of its base. The result is written only on
// success.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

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
      // Leading zeros are not counted: "$0000000FF" gives 255, while a ninth significant digit,
      // which would push bits out of the 32, fails.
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
    // Tested after each digit, so the magnitude never exceeds the limit before the next
    // multiplication and 64 bits suffice for a token of any length.
    if (magnitude > limit) return false;
  }
  // Negated unsigned, since 2147483648 has no positive int32_t: "-2147483648" passes through
  // 0x80000000.
  value = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(magnitude)
                                        : static_cast<uint32_t>(magnitude));
  return true;
}

}  // namespace detcalc
