// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Elimination modulo a prime below 2^23, the workhorse of the exact
// determinant (Exact.cpp), with one copy per instruction set chosen at run
// time.
//
// Residues are held in doubles in the symmetric range (|v| <= p/2 + 16) for
// primes p < 2^23. A product of two residues is then below 2^46 and exact in
// a double, so up to 64 of them can be summed before the sum must be reduced
// again (64 * 2^46 + 2^23 < 2^53): the elimination runs as plain
// floating-point multiply-adds with one reduction per 64 of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "exact/ExactTypes.h"
#include "platform/InstructionSet.h"
#include "platform/PageBuffer.h"

namespace detcalc::modular {

// Primes must lie below 2^23 (and above 2^12 for the reduction's error
// bound to hold; see ModularImpl.inc).

// Inner depth of one delayed-reduction block.
constexpr size_t kBlock = 64;

// An n x n matrix of doubles, rows `ld` apart and 64-byte aligned; the
// columns from n to ld are zero.
class Matrix {
 public:
  explicit Matrix(size_t n);
  double* row(size_t i) { return data() + i * ld_; }
  const double* row(size_t i) const { return data() + i * ld_; }
  double* data() { return data_.as<double>(); }
  const double* data() const { return data_.as<double>(); }
  size_t n() const { return n_; }
  size_t ld() const { return ld_; }
  // The buffer itself, for whoever reuses its pages; the matrix is empty
  // after.
  PageBuffer Release() &&;

 private:
  size_t n_;
  size_t ld_;
  PageBuffer data_;
};

// An LU factorisation P A = L U modulo p, held in place: L (unit diagonal)
// below the diagonal, U on and above it; row k was swapped with row piv[k]
// at step k. Every step on it runs the code for `isa`, chosen by whoever
// made it (Auto: the best this processor has).
struct Lu {
  Matrix a;
  uint32_t p;
  InstructionSet isa;
  std::unique_ptr<int32_t[]> piv;
  Lu(size_t n, uint32_t prime, InstructionSet set)
      : a(n), p(prime), isa(Resolve(set)), piv(new int32_t[n ? n : 1]) {}
};

// The residue of v (any integer below 2^53 in magnitude) in [0, p).
uint32_t Residue(double v, uint32_t p);

// (a * b) mod p for residues in [0, p).
uint32_t MulMod(uint32_t a, uint32_t b, uint32_t p);

// a^-1 mod p for a in [1, p).
uint32_t InvMod(uint32_t a, uint32_t p);

// Fills lu.a with the residues of the n x n integers a (rows lda apart).
void Load(const int32_t* a, size_t lda, Lu& lu);

// Factors lu.a (holding residues) in place. Returns det mod p in [0, p), or 0
// when the matrix is singular modulo p (lu.a is then no longer usable).
// `poll` is asked once per block of kBlock columns and per strip of its
// trailing update.
uint32_t Factor(Lu& lu, const Poll& poll = {});

// A factorisation kept for repeated solving, in single precision: residues
// below 2^23 are exact there, and each solve reads half the memory.
class Solver {
 public:
  // lu must have been factored with a nonzero determinant. `poll` is asked
  // between the parts of the copy. Given lu to keep, the solver takes its
  // pages instead of new ones and hands back the half that single
  // precision leaves free: a lifting then holds half of what it held.
  explicit Solver(const Lu& lu, const Poll& poll = {});
  explicit Solver(Lu&& lu, const Poll& poll = {});
  // Solves A x = b modulo p: x holds b (integers below 2^53 in magnitude) on
  // entry and the solution in the symmetric range on exit. x must have room
  // for 16 values past n, finite (they are read and ignored).
  void Solve(double* x) const;
  uint32_t p() const { return p_; }

 private:
  // Everything but the factors themselves, from lu.
  void TakeDiagonal(const Lu& lu);

  size_t n_, ld_;
  uint32_t p_;
  InstructionSet isa_;
  PageBuffer a_;  // floats
  std::unique_ptr<int32_t[]> piv_;
  std::unique_ptr<double[]> uinv_;
};

// An n x n integer matrix (n < 2^15) for exact products with vectors of
// residues, held in 8 or 16 bits when every entry fits, else in 32 bits
// (below order 2048, the vector split in two halves of 12 and 11 bits) or
// as a signed high and an unsigned low 16-bit half. Each part's products
// with values of at most 2^22 sum exactly in doubles; 8-bit entries meet
// the vector in 16-bit halves, in integer multiply-adds.
class IntMatrix {
 public:
  // `poll` is asked between the parts of the copy.
  IntMatrix(const int32_t* a, size_t n, size_t lda, InstructionSet set, const Poll& poll = {});
  // y = A x exactly, for integers |x[j]| <= 2^22 held in doubles; the
  // caller guarantees that every product A x fits in 62 bits.
  void Mul(const double* x, int64_t* y) const;
  // The same, for products of any size: below n 2^31 2^22 < 2^68.
  void Mul(const double* x, __int128* y) const;

 private:
  template <typename Out>
  void MulInto(const double* x, Out* y) const;

  size_t n_;
  InstructionSet isa_;
  int bytes_;
  // Each holds n^2 + 16 entries (small_: + 64) when its form is in use,
  // else nothing.
  PageBuffer small_;                   // int8_t
  std::unique_ptr<int16_t[]> halves_;  // the vector in two 16-bit halves, for small_
  PageBuffer whole_;                   // int32_t
  PageBuffer high_;                    // int16_t
  PageBuffer low_;                     // uint16_t
  std::unique_ptr<double[]> sum_;
};

// acc[e] += (held[e] >> 16) high + (held[e] & 0xffff) low for e < len:
// exact as long as every sum stays an integer below 2^53.
void AccumulateHalves(const int32_t* held, size_t len, double high, double low, double* acc,
                      InstructionSet set);

// Each of v[0, len), an integer below 2^53 in magnitude, into its residue
// modulo p in the symmetric range (|r| <= p/2 + 1).
void ReduceRange(double* v, size_t len, uint32_t p, InstructionSet set);

// `count` n x n blocks of 32-bit integers, one after another, read in place
// (the caller keeps them, with 16 readable values past the last), for exact
// products of every block with one vector of residues at once: the vector is
// split once for all of them. Below order kSplitMaxOrder only.
class IntBlocks {
 public:
  IntBlocks(const int32_t* blocks, size_t n, size_t count, InstructionSet set);
  // y[k n + i] = (block k times x)[i] exactly, for |x[j]| <= 2^22 in
  // doubles; every product fits in 62 bits below order 2048.
  void Mul(const double* x, int64_t* y) const;

 private:
  const int32_t* blocks_;
  size_t n_, count_;
  InstructionSet isa_;
  std::unique_ptr<double[]> scratch_;
};

constexpr size_t kSplitMaxOrder = 2048;

// The ranks and pivot positions of a matrix of residues (destroyed):
// rows[k], cols[k] for k < rank give a nonsingular rank x rank submatrix
// modulo p, cols increasing. Returns the rank. `poll` is asked once per
// column.
size_t RankProfile(Matrix& a, uint32_t p, int32_t* rows, int32_t* cols, const Poll& poll = {});

}  // namespace detcalc::modular
