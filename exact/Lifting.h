// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// p-adic lifting (Dixon): with one factorisation of B modulo p, each step
// finds the next base-p digit vector of the solution of B y = rhs and the
// exact integer residual, checked by an exact division.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "exact/Flint.h"
#include "exact/ModularKernel.h"

namespace detcalc::exact {

// The p-adic lifting of B y = rhs for an m x m matrix B (rows ldb apart)
// whose factorisation modulo p is lu, which the lifting takes over. Each
// Step adds one base-p digit vector of the solution. Making one fills
// several copies of B, whose fresh pages take a while at large orders:
// `poll` is asked between them.
class Lifting {
 public:
  Lifting(const int32_t* b, size_t m, size_t ldb, modular::Lu&& lu, std::vector<int64_t> rhs,
          const modular::Poll& poll = {})
      : b_(b, m, ldb, lu.isa, poll),
        m_(m),
        solver_(std::move(lu), poll),
        r_(std::move(rhs)),
        xd_(m + 16, 0.0),
        digit_(m),
        product_(m) {
    uint64_t inv = lu.p;  // correct modulo 8; each step doubles the correct bits
    for (int i = 0; i < 5; ++i) inv *= 2 - uint64_t{lu.p} * inv;
    pInverse_ = inv;
  }

  // The next digit vector, in the symmetric range; false if a residual was
  // not divisible by p (the factorisation was wrong), which never happens
  // with a correct one.
  bool Step() {
    const int64_t p = solver_.p();
    for (size_t i = 0; i < m_; ++i) xd_[i] = static_cast<double>(r_[i]);
    solver_.Solve(xd_.data());
    for (size_t i = 0; i < m_; ++i) digit_[i] = static_cast<int32_t>(xd_[i]);
    b_.Mul(xd_.data(), product_.data());
    for (size_t i = 0; i < m_; ++i) {
      // t = r - B x exactly; its quotient by p, if exact, is the inverse of
      // p modulo 2^64 times t, and the product back must give t itself.
      const __int128 t = r_[i] - product_[i];
      const auto q = static_cast<int64_t>(static_cast<uint64_t>(t) * pInverse_);
      if (static_cast<__int128>(q) * p != t) return false;
      r_[i] = q;
    }
    return true;
  }
  const std::vector<int32_t>& digit() const { return digit_; }

 private:
  modular::IntMatrix b_;
  size_t m_;
  modular::Solver solver_;
  std::vector<int64_t> r_;
  std::vector<double> xd_;
  std::vector<int32_t> digit_;
  std::vector<__int128> product_;
  uint64_t pInverse_;
};

// Bits of the largest lifting prime, 23 (the factorisation's residues are
// exact in single precision below 2^23), or 0 when the lifting cannot run:
// the residuals stay below m * maxB + maxRhs, which must be below 2^53 to
// pass through a double. The exact products B x are taken in 128 bits.
inline int LiftingPrimeBits(size_t m, int64_t maxB, int64_t maxRhs) {
  const long double residual = static_cast<long double>(m) * maxB + maxRhs;
  return residual < std::ldexp(1.0L, 53) ? 23 : 0;
}

// Bits of the largest prime for which every exact product B x of residues
// with m x m entries of at most maxB fits in 62 bits, m * maxB * (p/2 + 1) <
// 2^62, as products taken in 64 bits need; 0 below 14 bits.
inline int ProductPrimeBits(size_t m, int64_t maxB) {
  for (int bits = 23; bits >= 14; --bits) {
    const long double half = std::ldexp(1.0L, bits - 1) + 1;
    if (static_cast<long double>(m) * maxB * half < std::ldexp(1.0L, 62)) return bits;
  }
  return 0;
}

// sum = the sum over k < count of digit(k) p^k: the integer whose base-p
// digits, in the symmetric range, a lifting found, lowest first.
template <class DigitAt>
void FromDigits(size_t count, uint32_t p, DigitAt digit, FlintInteger& sum) {
  fmpz_zero(sum.get());
  for (size_t k = count; k-- > 0;) {
    fmpz_mul_ui(sum.get(), sum.get(), p);
    const int64_t d = digit(k);
    if (d >= 0)
      fmpz_add_ui(sum.get(), sum.get(), static_cast<ulong>(d));
    else
      fmpz_sub_ui(sum.get(), sum.get(), static_cast<ulong>(-d));
  }
}

// The exact products of the lifting hold below this order.
constexpr int32_t kLiftingMaxOrder = 1 << 15;

}  // namespace detcalc::exact
