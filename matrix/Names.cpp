// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/Names.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace detcalc {

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

namespace {

// The length of the valid UTF-8 sequence at name[i] (a lead byte above 0x7F
// and its continuation bytes, neither overlong nor a surrogate nor beyond
// U+10FFFF), and its code point; 0 when there is none.
size_t Utf8Sequence(std::string_view name, size_t i, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(name[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t least;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    least = 0x80;
    codePoint = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    least = 0x800;
    codePoint = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    least = 0x10000;
    codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (name.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3fu);
  }
  if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
  return length;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  const auto escape = [&](unsigned char c) {
    shown += "\\x";
    shown += kHex[c >> 4];
    shown += kHex[c & 15];
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
    } else if (uint32_t codePoint = 0; const size_t length = Utf8Sequence(name, i, codePoint)) {
      // A character: kept, unless it is a C1 control (U+0080 to U+009F).
      for (size_t k = 0; k < length; ++k) {
        if (codePoint <= 0x9f) {
          escape(static_cast<unsigned char>(name[i + k]));
        } else {
          shown += name[i + k];
        }
      }
      i += length - 1;
    } else if (c <= 0x9f) {
      // Outside any character: a terminal of 8-bit controls takes these
      // bytes for C1 controls (0x9b starts an escape sequence, 0x85 ends a line).
      escape(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace detcalc
