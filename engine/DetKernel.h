// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The machinery behind DetByElimination: a working copy laid out for the
// vector unit and one copy of the blocked elimination per instruction set,
// which shares its large matrix products and tall column blocks with a
// helper thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/HelperThread.h"
#include "platform/InstructionSet.h"

namespace detcalc::kernel {

// The elimination works on blocks of this many columns, one 16-lane vector of
// uint32 (a 64-byte cache line) wide; rows are padded to a multiple of it, and
// every column range handed around is one.
constexpr size_t kBlockWidth = 16;

// Blocking of the matrix product, in uint32 values. KC x NR panels of B stay
// in L1, MC x KC blocks of A (read in place) in L2, packed KC x NC blocks of
// B in L2/L3.
constexpr size_t kKC = 256;
constexpr size_t kMC = 192;
constexpr size_t kNC = 1024;
// Largest micro-kernel tile over the instruction sets, for buffer sizes.
constexpr size_t kMaxMR = 8;
constexpr size_t kMaxNR = 32;
// Products below this many multiply-adds run on the calling thread alone.
constexpr double kParallelMinWork = 2.0e6;
// A 16-column block of at least this many rows is eliminated by both threads,
// each on its own rows, meeting once per column.
constexpr size_t kParallelPanelRows = 512;

// Packing buffers of one thread.
struct Workspace {
  uint32_t* packA = nullptr;  // MR x KC: an edge sliver of A
  uint32_t* packB = nullptr;  // KC x NC, NC rounded up to NR
};

// One elimination in progress.
struct Elimination {
  uint32_t* a = nullptr;  // n rows of ld values
  size_t n = 0;
  size_t ld = 0;
  uint32_t det = 1;                // sign and product of the pivots so far
  unsigned zeros = 0;              // trailing zero bits of that product
  HelperThread* helper = nullptr;  // null: everything on the calling thread
  Workspace ws[2];
};

// Row stride of the working copy for order n.
size_t WorkingStride(size_t n);

// Determinant of the working copy (destroyed), by the code for `set`, which
// must be supported (InstructionSetSupported) and not Auto.
uint32_t DetOfWorkingCopy(InstructionSet set, Elimination& e);

}  // namespace detcalc::kernel
