// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Entries wider than 32 bits: the method of Exact.cpp, with A split into its
// 32-bit limbs, A = sum over k of A_k 2^(32 k).
//
// - Modulo a prime p, A is the sum of its limbs times 2^(32 k) mod p, one
//   pass over the limbs (Reduce); every elimination and the factorisation
//   of the lifting then run as for 32-bit entries.
// - The lifting's exact product A x is the sum of the limbs' products
//   A_k x, each exact in 62 bits as before, shifted into place; the
//   residual is an integer of a few more limbs than the entries, kept in
//   limbs of 32 bits, and its division by p is checked exact limb by limb
//   (WideLifting). So A X = b - p^k r holds by integer arithmetic alone, as
//   for 32-bit entries, and the reconstruction and remaindering that follow
//   prove the value in the same way (see Exact.cpp).
// - The bounds come from exact squared norms in big integers.
// - A matrix singular modulo the lifting primes is decided by remaindering
//   over Hadamard's bound: correct for every input, and slow only for large
//   singular matrices of wide entries.
#include "exact/Wide.h"

#include <flint/fmpz.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "engine/Hadamard.h"
#include "exact/Dense.h"
#include "exact/Divisor.h"
#include "exact/Flint.h"
#include "exact/Lifting.h"
#include "exact/ModularKernel.h"
#include "exact/Remainders.h"
#include "exact/Watch.h"

namespace detcalc::exact {
namespace {

constexpr uint64_t kLimb = uint64_t{1} << 32;

// 2^(32 k) mod p for k < count.
std::vector<uint64_t> LimbPowers(size_t count, uint32_t p) {
  std::vector<uint64_t> pw(count);
  uint64_t v = 1 % p;
  for (size_t k = 0; k < count; ++k) {
    pw[k] = v;
    v = (v << 32) % p;
  }
  return pw;
}

// The n x n residues of w modulo p, in [0, p), into out (rows n apart).
// Each held limb is taken as a signed high and an unsigned low half of 16
// bits, times 2^(32 k + 16) and 2^(32 k) mod p: every product is below
// 2^39, so the sums over up to 2^12 limbs are exact in doubles.
void Reduce(const WideMatrix& w, uint32_t p, int32_t* out, InstructionSet isa, const modular::Poll& poll) {
  const size_t nn = w.n * w.n;
  const std::vector<uint64_t> pw = LimbPowers(w.limbs, p);
  // The 2^31 that every limb below the top is held less of.
  uint64_t offset = 0;
  for (size_t k = 0; k + 1 < w.limbs; ++k) offset = (offset + (uint64_t{1} << 31) % p * pw[k]) % p;
  std::vector<double> acc(nn, 0.0);
  for (size_t k = 0; k < w.limbs; ++k) {
    modular::AccumulateHalves(w.block(k), nn, static_cast<double>((pw[k] << 16) % p),
                              static_cast<double>(pw[k]), acc.data(), isa);
    if (k % 4096 == 4095) modular::ReduceRange(acc.data(), nn, p, isa);
    if (k % 64 == 63) poll();
  }
  modular::ReduceRange(acc.data(), nn, p, isa);
  // Symmetric residues plus the offset: integers below 2^24, which Load
  // reduces.
  for (size_t e = 0; e < nn; ++e) out[e] = static_cast<int32_t>(acc[e]) + static_cast<int32_t>(offset);
}

// det(w) mod q, factored in lu's storage. Any thread may call it.
uint32_t WideModPrime(const WideMatrix& w, modular::Lu& lu, uint32_t q, const modular::Poll& poll) {
  lu.p = q;
  std::vector<int32_t> residues(w.n * w.n);
  Reduce(w, q, residues.data(), lu.isa, poll);
  modular::Load(residues.data(), w.n, lu);
  return modular::Factor(lu, poll);
}

// Entry (i, j) of w as a big integer.
void Entry(const WideMatrix& w, size_t i, size_t j, fmpz_t out) {
  const size_t words = (w.limbs + 1) / 2;
  std::vector<ulong> mag(words, 0);
  for (size_t k = 0; k < w.limbs; ++k) {
    const int32_t held = w.block(k)[i * w.n + j];
    const uint32_t limb =
        k + 1 < w.limbs ? static_cast<uint32_t>(held) ^ 0x80000000u : static_cast<uint32_t>(held);
    mag[k / 2] |= static_cast<ulong>(limb) << (32 * (k % 2));
  }
  const bool negative = w.block(w.limbs - 1)[i * w.n + j] < 0;
  if (negative) {
    // Two's complement over `words` words, with the top word's upper half
    // sign-extended when the limbs are odd in number.
    if (w.limbs % 2 == 1) mag[words - 1] |= ~ulong{0} << 32;
    ulong carry = 1;
    for (ulong& m : mag) {
      m = ~m + carry;
      carry = carry && m == 0 ? 1 : 0;
    }
  }
  fmpz_set_ui_array(out, mag.data(), static_cast<slong>(words));
  if (negative) fmpz_neg(out, out);
}

// Upper bounds, in whole bits, of log2 of the products of the row norms and
// of the column norms (each norm counted at least 1 for `atLeastOne`).
struct NormBits {
  int64_t rows = 0, columns = 0, columnsAtLeastOne = 0;
};

double Log2(const fmpz_t v) {
  if (fmpz_cmp_ui(v, 1) <= 0) return 0;
  slong exp = 0;
  const double mantissa = fmpz_get_d_2exp(&exp, v);
  // The mantissa is truncated; one part in 2^50 more covers it.
  return std::log2(mantissa) + double(exp) + 0x1p-50;
}

NormBits Norms(const WideMatrix& w, const modular::Poll& poll) {
  const size_t n = w.n;
  std::vector<FlintInteger> rows(n), cols(n);
  FlintInteger v;
  for (size_t i = 0; i < n; ++i) {
    poll();
    for (size_t j = 0; j < n; ++j) {
      Entry(w, i, j, v.get());
      fmpz_addmul(rows[i].get(), v.get(), v.get());
      fmpz_addmul(cols[j].get(), v.get(), v.get());
    }
  }
  std::vector<double> r(n), c(n);
  for (size_t k = 0; k < n; ++k) {
    r[k] = Log2(rows[k].get());
    c[k] = Log2(cols[k].get());
  }
  // A zero line never reaches the method; a line of norm below 1 cannot be.
  return {hadamard::BitsOfProduct(r), hadamard::BitsOfProduct(c), hadamard::BitsOfProduct(c)};
}

// Whether w is zero below, or above, its diagonal.
bool Triangular(const WideMatrix& w) {
  bool upper = true, lower = true;
  for (size_t k = 0; k < w.limbs; ++k) {
    const int32_t zero = k + 1 < w.limbs ? INT32_MIN : 0;
    const int32_t* held = w.block(k);
    for (size_t i = 0; i < w.n && (upper || lower); ++i)
      for (size_t j = 0; j < w.n; ++j) {
        if (j < i && held[i * w.n + j] != zero) upper = false;
        if (j > i && held[i * w.n + j] != zero) lower = false;
      }
  }
  return upper || lower;
}

// A^-1 mod p in the symmetric range, from A's factorisation: one solve per
// column, each asked for by `poll` first.
std::vector<int32_t> InverseModP(const modular::Lu& lu, size_t n, const modular::Poll& poll) {
  const modular::Solver solver(lu, poll);
  std::vector<int32_t> inverse(n * n);
  std::vector<double> column(n + 16);
  for (size_t j = 0; j < n; ++j) {
    if (j % 64 == 0) poll();
    std::fill(column.begin(), column.end(), 0.0);
    column[j] = 1;
    solver.Solve(column.data());
    for (size_t i = 0; i < n; ++i) inverse[i * n + j] = static_cast<int32_t>(column[i]);
  }
  return inverse;
}

// The p-adic lifting of A y = rhs for wide A, whose factorisation modulo p
// is lu: as Lifting, with the products taken limb by limb (see above). Each
// digit vector is A^-1 mod p times the residual's residue: one product with
// the inverse, exact in 62 bits like the others, where two triangular
// solves would each wait on the one before at every row.
class WideLifting {
 public:
  WideLifting(const WideMatrix& w, const modular::Lu& lu, const std::vector<int64_t>& rhs,
              const modular::Poll& poll)
      : n_(w.n),
        limbs_(w.limbs),
        width_(w.limbs + 2),
        p_(lu.p),
        inverse_(InverseModP(lu, w.n, poll).data(), w.n, w.n, lu.isa, poll),
        pw_(LimbPowers(width_, lu.p)),
        r_(n_ * width_, 0),
        xd_(n_ + 16, 0.0),
        digit_(n_),
        product_(n_ * limbs_),
        x_(n_) {
    if (n_ < modular::kSplitMaxOrder) {
      blocks_.emplace(w.block(0), n_, limbs_, lu.isa);
    } else {
      parts_.reserve(limbs_);
      for (size_t k = 0; k < limbs_; ++k) parts_.emplace_back(w.block(k), n_, n_, lu.isa, poll);
    }
    for (size_t i = 0; i < n_; ++i) {
      // rhs in limbs: the low one in [0, 2^32), the sign carried above.
      const int64_t v = rhs[i];
      r_[i * width_] = v & int64_t{0xffffffff};
      const int64_t high = v >> 32;
      for (size_t t = 1; t < width_; ++t)
        r_[i * width_ + t] = t + 1 < width_ ? high & int64_t{0xffffffff} : high;
    }
    invP_ = 1.0 / double(p_);
  }

  bool Step() {
    const auto p = static_cast<int64_t>(p_);
    // x = A^-1 r mod p, from r's residue.
    // Every limb below the top lies in [0, 2^32) and the top one is small,
    // so each product is below 2^55: up to 255 of them sum in 63 bits.
    for (size_t i = 0; i < n_; ++i) {
      const int64_t* r = &r_[i * width_];
      int64_t residue = 0;
      int64_t acc = 0;
      for (size_t t = 0; t < width_; ++t) {
        acc += r[t] * static_cast<int64_t>(pw_[t]);
        if (t % 255 == 254) acc %= p;
      }
      residue = acc % p;
      if (residue < 0) residue += p;
      xd_[i] = static_cast<double>(residue > p / 2 ? residue - p : residue);
    }
    inverse_.Mul(xd_.data(), x_.data());
    // Each sum is below n 2^44 in magnitude: below order 512 a double holds
    // it exactly, and v - rint(v / p) p is its symmetric residue.
    const double pd = static_cast<double>(p_);
    for (size_t i = 0; i < n_; ++i) {
      double v;
      if (n_ < 512) {
        const auto whole = static_cast<double>(x_[i]);
        v = whole - std::nearbyint(whole * invP_) * pd;
      } else {
        v = static_cast<double>(x_[i] % p);
      }
      if (v > pd / 2) v -= pd;
      if (v < -pd / 2) v += pd;
      xd_[i] = v;
    }
    double sigma = 0;
    for (size_t i = 0; i < n_; ++i) {
      digit_[i] = static_cast<int32_t>(xd_[i]);
      sigma += xd_[i];
    }
    if (blocks_) {
      blocks_->Mul(xd_.data(), product_.data());
    } else {
      for (size_t k = 0; k < limbs_; ++k) parts_[k].Mul(xd_.data(), &product_[k * n_]);
    }
    const auto offsetProduct = static_cast<__int128>(static_cast<int64_t>(sigma)) << 31;
    for (size_t i = 0; i < n_; ++i) {
      int64_t* r = &r_[i * width_];
      // r - A x, carried into limbs of [0, 2^32) below a signed top.
      __int128 carry = 0;
      for (size_t t = 0; t < width_; ++t) {
        __int128 v = static_cast<__int128>(r[t]) + carry;
        if (t < limbs_) {
          v -= product_[t * n_ + i];
          if (t + 1 < limbs_) v -= offsetProduct;
        }
        if (t + 1 < width_) {
          const auto low = static_cast<int64_t>(static_cast<uint64_t>(v) & 0xffffffffu);
          r[t] = low;
          carry = (v - low) >> 32;
        } else {
          r[t] = static_cast<int64_t>(v);
        }
      }
      // (r - A x) / p, limb by limb from the top, each remainder in [0, p)
      // carried down; exact only if nothing remains.
      int64_t rem = 0;
      for (size_t t = width_; t-- > 0;) {
        const int64_t v = t + 1 == width_ ? r[t] : rem * static_cast<int64_t>(kLimb) + r[t];
        // The quotient rounded toward zero, then to the floor: the double's
        // error is far below 1 for |v| < 2^56.
        auto q = static_cast<int64_t>(double(v) * invP_);
        int64_t left = v - q * p;
        while (left < 0) {
          --q;
          left += p;
        }
        while (left >= p) {
          ++q;
          left -= p;
        }
        r[t] = q;
        rem = left;
      }
      if (rem != 0) return false;
    }
    return true;
  }
  const std::vector<int32_t>& digit() const { return digit_; }

 private:
  size_t n_, limbs_, width_;
  uint32_t p_;
  double invP_ = 0;
  modular::IntMatrix inverse_;                // A^-1 mod p, symmetric residues
  std::optional<modular::IntBlocks> blocks_;  // every limb, below order 2048
  std::vector<modular::IntMatrix> parts_;     // one per limb, above
  std::vector<uint64_t> pw_;
  std::vector<int64_t> r_;  // width_ limbs per row, low first
  std::vector<double> xd_;
  std::vector<int32_t> digit_;
  std::vector<int64_t> product_;  // limb k's products at k * n
  std::vector<int64_t> x_;        // the inverse's product, before reduction
};

// Remaindering alone, for small orders of wide entries, where one
// elimination costs less than the lifting's products over all the limbs.
// Each batch of kBatch primes is reduced by one product of doubles: the
// halves of every entry's limbs (one row per entry) times the halves'
// weights 2^(32 k + 16) and 2^(32 k) modulo each prime (one column per
// prime). Every product is below 2^39 and every sum below 2^53, so the
// product is exact; then each prime's column is eliminated. The batches are
// shared with the helper thread.
constexpr size_t kBatch = 32;  // the product's columns come in strips of 32

void WideByRemainders(const WideMatrix& w, int64_t hBits, Primes& primes, FlintInteger& det,
                      InstructionSet isa, Watch& watch) {
  const size_t n = w.n, nn = n * n, depth = 2 * w.limbs;
  std::vector<uint32_t> qs;
  for (int64_t have = 0; have < hBits + 2; have += std::bit_width(qs.back()) - 1)
    qs.push_back(primes.Next(23));
  std::vector<double> halves(nn * depth);
  for (size_t k = 0; k < w.limbs; ++k) {
    const int32_t* held = w.block(k);
    for (size_t e = 0; e < nn; ++e) {
      halves[e * depth + 2 * k] = static_cast<double>(held[e] >> 16);
      halves[e * depth + 2 * k + 1] = static_cast<double>(held[e] & 0xffff);
    }
  }
  std::vector<uint32_t> detMod(qs.size());
  const size_t batches = (qs.size() + kBatch - 1) / kBatch;
  std::atomic<size_t> next{0};
  WithHelper(batches > 1 && HelperWanted(64), watch, [&](int) {
    std::vector<double> weights(depth * kBatch), sums(nn * kBatch), column(nn);
    std::vector<int32_t> residues(nn);
    std::optional<modular::Lu> lu;
    for (size_t batch = next++; batch < batches; batch = next++) {
      watch.Check(ExactStage::Remaindering, static_cast<double>(batch) / double(batches));
      const size_t first = batch * kBatch, count = std::min(kBatch, qs.size() - first);
      std::fill(weights.begin(), weights.end(), 0.0);
      std::vector<uint64_t> offset(count, 0);
      for (size_t c = 0; c < count; ++c) {
        const uint32_t p = qs[first + c];
        const std::vector<uint64_t> pw = LimbPowers(w.limbs, p);
        for (size_t k = 0; k < w.limbs; ++k) {
          weights[(2 * k) * kBatch + c] = static_cast<double>((pw[k] << 16) % p);
          weights[(2 * k + 1) * kBatch + c] = static_cast<double>(pw[k]);
          // The 2^31 that every limb below the top is held less of.
          if (k + 1 < w.limbs) offset[c] = (offset[c] + (uint64_t{1} << 31) % p * pw[k]) % p;
        }
      }
      std::fill(sums.begin(), sums.end(), 0.0);
      dense::MulSub(sums.data(), kBatch, halves.data(), depth, weights.data(), kBatch, nn, kBatch, depth,
                    false, isa, watch.Poll());
      for (size_t c = 0; c < count; ++c) {
        const uint32_t p = qs[first + c];
        for (size_t e = 0; e < nn; ++e) column[e] = sums[e * kBatch + c];
        modular::ReduceRange(column.data(), nn, p, isa);
        // The sums came out negated (MulSub subtracts); Load reduces these
        // integers below 2^24.
        for (size_t e = 0; e < nn; ++e)
          residues[e] = static_cast<int32_t>(offset[c]) - static_cast<int32_t>(column[e]);
        if (!lu) lu.emplace(n, p, isa);
        lu->p = p;
        modular::Load(residues.data(), n, *lu);
        detMod[first + c] = modular::Factor(*lu, watch.Poll());
      }
    }
  });
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  pairs.reserve(qs.size());
  for (size_t k = 0; k < qs.size(); ++k) pairs.emplace_back(qs[k], detMod[k]);
  FlintInteger one;
  fmpz_one(one.get());
  FromResidues(pairs, one, det);
}

// Attempts with unlucky lifting primes before remaindering decides alone.
constexpr int kPrimeAttempts = 3;

// Whether remaindering alone is cheaper than the lifting. Per bit of the
// bound, the lifting's exact products cost about 4 n^2 limbs (twice the
// bits, each limb taken in two halves), and remaindering costs one
// elimination, n^3 / 3, and one reduction, 2 n^2 limbs; an elimination at
// small orders costs several times its multiply-adds, so the lifting wins
// once the order exceeds about 4 limbs.
bool RemainderingIsCheaper(size_t n, size_t limbs) { return 4 * limbs > n; }

void WideDet(const WideMatrix& w, FlintInteger& det, Watch& watch, InstructionSet set) {
  const size_t n = w.n;
  const InstructionSet isa = Resolve(set);
  watch.Check(ExactStage::Preparing);
  if (Triangular(w)) {
    FlintInteger v;
    fmpz_one(det.get());
    for (size_t i = 0; i < n; ++i) {
      Entry(w, i, i, v.get());
      fmpz_mul(det.get(), det.get(), v.get());
    }
    return;
  }
  watch.Check(ExactStage::Bounding);
  const NormBits norms = Norms(w, watch.Poll());
  const int64_t hBits = std::min(norms.rows, norms.columns);
  const auto generator = std::make_unique<std::mt19937_64>(0xbb67ae8584caa73bull ^ n);
  std::mt19937_64& rng = *generator;
  const auto primeSource = std::make_unique<Primes>(rng());
  Primes& primes = *primeSource;
  const DetModQ detModQ = [&w](modular::Lu& lu, uint32_t q, const modular::Poll& poll) {
    return WideModPrime(w, lu, q, poll);
  };
  // Every limb's product must fit in 62 bits, and the residuals in a double.
  const int liftBits =
      LiftingPrimeBits(n, int64_t{1} << 31, kRhs) > 0 ? ProductPrimeBits(n, int64_t{1} << 31) : 0;
  if (RemainderingIsCheaper(n, w.limbs)) return WideByRemainders(w, hBits, primes, det, isa, watch);
  if (n >= 2 && n < size_t{kLiftingMaxOrder} && liftBits > 0) {
    for (int attempt = 0; attempt < kPrimeAttempts; ++attempt) {
      const uint32_t p = primes.Next(liftBits);
      watch.Check(ExactStage::Lifting, 0);
      modular::Lu lu(n, p, isa);
      const uint32_t detModP = WideModPrime(w, lu, p, watch.Poll());
      if (detModP == 0) continue;
      std::uniform_int_distribution<int32_t> rhsValue(-kRhs, kRhs), combValue(-kComb, kComb);
      std::vector<int64_t> b(n), c(n);
      for (size_t i = 0; i < n; ++i) {
        b[i] = rhsValue(rng);
        c[i] = combValue(rng);
      }
      // As in Divisor: the numerator of c . x is below the column norms'
      // product times |b| and n kComb; its denominator divides det(A).
      const int64_t nBits =
          norms.columnsAtLeastOne + static_cast<int64_t>(std::ceil(1.5 * std::log2(double(n)))) + 26;
      const std::atomic<int64_t> target{nBits + hBits + 2};
      std::atomic<int64_t> bits{0};
      LiftedPart parts[2];
      const uint32_t q = primes.Next(liftBits);
      uint32_t detModQValue = 0;
      // The two liftings meet only at the end: worth a second thread at
      // small orders too.
      WithHelper(HelperWanted(64), watch, [&](int who) {
        if (who == 1) {
          WideLifting lifting(w, lu, b, watch.Poll());
          LiftPart(lifting, p, c, target, bits, parts[1], watch);
          return;
        }
        try {
          modular::Lu second(n, q, isa);
          detModQValue = WideModPrime(w, second, q, watch.Poll());
          if (detModQValue == 0 || bits.load() >= target.load()) return;
          WideLifting lifting(w, second, b, watch.Poll());
          LiftPart(lifting, q, c, target, bits, parts[0], watch);
        } catch (const std::bad_alloc&) {
          detModQValue = 0;  // the main lifting goes on alone
        }
      });
      FlintInteger den;
      if (!Reconstruct(parts, nBits, hBits, target.load(), den)) break;
      std::vector<std::pair<uint32_t, uint32_t>> residues{{p, detModP}};
      if (detModQValue != 0) residues.emplace_back(q, detModQValue);
      lu.a = modular::Matrix(0);
      DetWithDivisor(n, isa, detModQ, hBits, den, std::move(residues), primes, det, watch);
      return;
    }
  }
  WideByRemainders(w, hBits, primes, det, isa, watch);
}

}  // namespace

std::string WideDetDecimal(const WideMatrix& w, const ExactMonitor& monitor, InstructionSet set) {
  Watch watch(monitor);
  FlintInteger det;
  WideDet(w, det, watch, set);
  return Decimal(det);
}

}  // namespace detcalc::exact
