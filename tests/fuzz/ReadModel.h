// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A second, independent account of what ReadInteger must return for a given
// stream of bytes: the stream is cut into tokens up front (runs of bytes above
// 0x20, split every 32 bytes, ending at the first Ctrl-Z or the end), rather
// than byte by byte through a buffer as the reader does. The fuzz targets
// compare the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"

namespace detcalc::testing {

struct ExpectedRead {
  std::string token;  // empty: nothing left before the end
  int code = kOk;     // kOk, kInvalidNumericInput or the read fault's code
  int32_t value = 0;  // meaningful unless code is kInvalidNumericInput
  size_t endPos = 0;  // offset of the first byte not consumed afterwards
};

// The number rules written out separately from ConvertToken.
inline std::optional<int32_t> ModelConvert(const std::string& t) {
  size_t i = 0;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) neg = t[i++] == '-';
  std::string rest = t.substr(i);
  bool hex = false;
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    hex = true;
    rest = rest.substr(1);
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    hex = true;
    rest = rest.substr(2);
  }
  if (rest.empty()) return std::nullopt;
  const std::string digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (rest.find_first_not_of(digits) != std::string::npos) return std::nullopt;
  const size_t first = rest.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "0" : rest.substr(first);
  if (hex) {
    if (significant.size() > 8) return std::nullopt;
    const uint32_t bits = static_cast<uint32_t>(std::stoul(significant, nullptr, 16));
    return static_cast<int32_t>(neg ? 0u - bits : bits);
  }
  if (significant.size() > 10) return std::nullopt;
  const long long v = (neg ? -1 : 1) * std::stoll(significant);
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Every read a file holding `bytes` gives, in order, until the first read
// that finds nothing; `faultAt` is the offset at which the system's read
// fails (or npos), with `faultCode`.
inline std::vector<ExpectedRead> ModelReads(const std::string& bytes, size_t faultAt = std::string::npos,
                                            int faultCode = kReadFault) {
  // The stream the reader can see: up to the first Ctrl-Z, or up to the fault.
  size_t end = bytes.find('\x1A');
  if (end == std::string::npos) end = bytes.size();
  const bool fault = faultAt != std::string::npos && faultAt <= end;
  if (fault) end = faultAt;

  std::vector<ExpectedRead> reads;
  size_t pos = 0;
  bool faultReported = !fault;
  for (;;) {
    while (pos < end && static_cast<unsigned char>(bytes[pos]) <= 0x20) ++pos;
    size_t stop = pos;
    while (stop < end && stop - pos<kMaxTokenLength&& static_cast<unsigned char>(bytes[stop])> 0x20) ++stop;
    ExpectedRead r;
    r.token = bytes.substr(pos, stop - pos);
    // The reader looks at the byte after a token shorter than 32 bytes; when
    // that byte lies at the fault, this read reports it.
    const bool looksAtEnd = stop == end && (r.token.empty() || r.token.size() < kMaxTokenLength);
    const auto value = r.token.empty() ? std::optional<int32_t>(0) : ModelConvert(r.token);
    r.value = value.value_or(0);
    r.code = value ? kOk : kInvalidNumericInput;
    if (looksAtEnd && !faultReported) {
      r.code = faultCode;
      faultReported = true;
    }
    r.endPos = stop;
    pos = stop;
    reads.push_back(r);
    if (r.token.empty()) break;
  }
  return reads;
}

}  // namespace detcalc::testing
