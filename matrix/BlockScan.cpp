// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/BlockScan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "matrix/NumberSyntax.h"

namespace detcalc {

namespace {

// What the 64 bytes of a block are, one bit a byte (bit i for byte i):
// separators other than Ctrl-Z, digits and minus signs. Every other byte is
// in none of them.
struct BlockMasks {
  uint64_t separators;
  uint64_t digits;
  uint64_t minus;
};

// The scan, compiled once for plain x86-64 (SSE2) and once for AVX2: the
// same masks and values either way, AVX2 taking 32 bytes a step.
namespace scan_baseline {
#define PR_TARGET ""
#define PR_WIDE 0
#include "matrix/BlockScanImpl.inc"
#undef PR_TARGET
#undef PR_WIDE
}  // namespace scan_baseline
#if defined(__x86_64__)
namespace scan_avx2 {
#define PR_TARGET "avx2,bmi,bmi2"
#define PR_WIDE 1
#include "matrix/BlockScanImpl.inc"
#undef PR_TARGET
#undef PR_WIDE
}  // namespace scan_avx2
#endif

struct BlockScanTable {
  size_t (*scanRun)(const char* buf, size_t len, size_t& pos, int32_t* out, size_t count);
};

constexpr BlockScanTable kBaselineScan{&scan_baseline::ScanRun};
#if defined(__x86_64__)
constexpr BlockScanTable kAvx2Scan{&scan_avx2::ScanRun};
#else
constexpr BlockScanTable kAvx2Scan = kBaselineScan;  // no vector copy to pick
#endif

}  // namespace

size_t ScanPlainRun(InstructionSet set, const char* buf, size_t len, size_t& pos, int32_t* out,
                    size_t count) {
  // The scan has no AVX-512 copy: processors with AVX-512 run the AVX2 one.
  return ForInstructionSet(set, kAvx2Scan, kAvx2Scan, kBaselineScan).scanRun(buf, len, pos, out, count);
}

}  // namespace detcalc
