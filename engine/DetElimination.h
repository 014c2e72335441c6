// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Determinant by elimination over the integers modulo 2^32, in O(n^3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/HelperThread.h"
#include "platform/InstructionSet.h"
#include "engine/Tmatr.h"

namespace detcalc {

struct EliminationOptions {
  // Which of the elimination's compiled copies runs; Auto: the widest one the
  // processor supports.
  InstructionSet instructionSet = InstructionSet::Auto;
  // Large matrices can share their matrix products with one helper thread.
  // 0: only when the machine has a second core and nothing else runs on it.
  // 1: never; everything on the calling thread. 2 or more: always.
  int threads = 0;
  // Starts the helper thread running body(arg); null: a plain std::thread.
  // When it throws std::system_error (no thread to be had, as under a process
  // limit), the elimination runs on the calling thread alone, to the same value.
  ThreadStarter startHelper = nullptr;
};

// Bytes that DetByElimination allocates for order n: the working copy and the
// packing buffers, as one block.
size_t EliminationMemoryBytes(int32_t n);

// Same value as DetByExpansion for every matrix and order; an order below 1
// gives 0. Never changes m.
int32_t DetByElimination(const Tmatr& m, int32_t n);

// The same with the instruction set and threading chosen by the caller (tests
// and benchmarks run every path this way). An instruction set the processor
// lacks falls back to the widest one it has.
int32_t DetByElimination(const Tmatr& m, int32_t n, const EliminationOptions& options);

// The same value computed in m's own block, which must be exactly n x n
// (otherwise a copy is made after all): m's values are lost. Only the packing
// buffers are allocated (EliminationInPlaceMemoryBytes).
int32_t DetByEliminationInPlace(Tmatr& m, int32_t n, const EliminationOptions& options);
size_t EliminationInPlaceMemoryBytes(int32_t n);

}  // namespace detcalc
