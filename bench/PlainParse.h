// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The parse floor: a tight scalar decimal loop over bytes already in memory,
// with none of the file rules (no hex, no range checks, no token limit). What
// a reader of plain decimal files cannot beat by much; the benchmarks and the
// ring reference process share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace detcalc::bench {

// Parses up to `count` numbers from [p, end) into out; returns how many and
// leaves p after the last one.
inline size_t ParsePlain(const char*& p, const char* end, int32_t* out, size_t count) {
  size_t k = 0;
  while (k < count) {
    while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
    if (p == end) break;
    const bool negative = *p == '-';
    p += negative || *p == '+';
    uint32_t v = 0;
    for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
      v = v * 10 + d;
    out[k++] = static_cast<int32_t>(negative ? 0u - v : v);
    while (p<end&& static_cast<unsigned char>(*p)> ' ') ++p;  // any rest of a stray token
  }
  return k;
}

}  // namespace detcalc::bench
