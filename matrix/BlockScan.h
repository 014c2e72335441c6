// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The block scan of ReadIntegers: plain decimal tokens found 64 bytes at a
// time and converted straight from the reading buffer, compiled once per
// instruction set. Every set gives the values that ReadInteger gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/InstructionSet.h"

namespace detcalc {

// Converts the plain decimal tokens from `pos` on in the buffer `buf` of
// `len` bytes, up to `count` of them, into `out`, with the scan of `set`.
// The buffer is laid out as TextFile fills it: the stop byte (Ctrl-Z) at
// `len`, readable slack after it, and readable lead bytes before `buf`; the
// byte at `pos` or the one before it must be a separator. Stops at the first
// token it does not convert (`pos` at its first byte), two blocks before
// `len` (`pos` past the last token), or after `count` values (`pos` at the
// separator after the last). Returns how many values were stored.
size_t ScanPlainRun(InstructionSet set, const char* buf, size_t len, size_t& pos, int32_t* out, size_t count);

}  // namespace detcalc
