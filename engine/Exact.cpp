// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Exact.h"

#include <flint/fmpq.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <flint/ulong_extras.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <numeric>
#include <random>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ExactBound.h"
#include "engine/HelperFaults.h"
#include "engine/ModularKernel.h"

namespace detcalc {

std::atomic<int> failingHelperShare{-1};

namespace {

using Wide = unsigned __int128;

// |det| < 2^31 holds when the product of the squared norms is below 2^62.
constexpr Wide kSquaredLimit = Wide{1} << 62;

// Owns a FLINT matrix for one computation, so every exit path frees it.
class FlintMatrix {
 public:
  FlintMatrix(int32_t rows, int32_t cols) { fmpz_mat_init(m_, rows, cols); }
  ~FlintMatrix() { fmpz_mat_clear(m_); }
  FlintMatrix(const FlintMatrix&) = delete;
  FlintMatrix& operator=(const FlintMatrix&) = delete;
  fmpz_mat_struct* get() { return m_; }

 private:
  fmpz_mat_t m_;
};

class FlintInteger {
 public:
  FlintInteger() { fmpz_init(v_); }
  ~FlintInteger() { fmpz_clear(v_); }
  FlintInteger(const FlintInteger&) = delete;
  FlintInteger& operator=(const FlintInteger&) = delete;
  fmpz* get() { return v_; }
  const fmpz* get() const { return v_; }

 private:
  fmpz_t v_;
};

// The squared Euclidean norm of a line of n values, saturated at
// kSquaredLimit. Each square is at most 2^62, and the sum stops growing once
// it reaches the limit, so it never exceeds 2^63.
Wide SquaredNorm(const Tmatr& m, int32_t n, int32_t line, bool column) {
  Wide sum = 0;
  for (int32_t k = 0; k < n && sum < kSquaredLimit; ++k) {
    const int64_t v = column ? m[k][line] : m[line][k];
    sum += static_cast<Wide>(v * v);
  }
  return sum < kSquaredLimit ? sum : kSquaredLimit;
}

// Whether the product of the n squared line norms is below 2^62, i.e. the
// Hadamard bound over rows (or columns) is below 2^31. A zero line makes the
// determinant 0 whatever the other lines hold.
bool HadamardBelow2To31(const Tmatr& m, int32_t n, bool columns) {
  bool saturated = false;
  Wide product = 1;
  for (int32_t line = 0; line < n; ++line) {
    const Wide squared = SquaredNorm(m, n, line, columns);
    if (squared == 0) return true;
    if (saturated) continue;  // keep looking for a zero line
    // Both factors are below 2^62, so the product fits in 124 bits; every
    // nonzero factor is at least 1, so the running product never shrinks.
    product = squared >= kSquaredLimit ? kSquaredLimit : product * squared;
    if (product >= kSquaredLimit) saturated = true;
  }
  return !saturated;
}

// The exact determinant of the top-left n x n block (n >= 1) into det, by
// the library. The reference that the tests hold our own method against.
void FlintDet(const Tmatr& m, int32_t n, FlintInteger& det) {
  FlintMatrix a(n, n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) fmpz_set_si(fmpz_mat_entry(a.get(), i, j), m[i][j]);
  }
  fmpz_mat_det(det.get(), a.get());
}

// ---------------------------------------------------------------------------
// Our own exact determinant.
//
// 0. Common factors of whole rows and columns are taken out, and a
//    triangular matrix gives the product of its diagonal at once.
// 1. A random system A x = b is solved by p-adic lifting (Dixon) modulo a
//    prime p: with one factorisation of A mod p, each step finds the next
//    base-p digit vector of x and the exact integer residual. After k steps
//    the integers X = sum of digits * p^i satisfy A X = b - p^k r exactly,
//    so A X = b (mod p^k). A random combination c . x is then rebuilt as a
//    fraction num/den from its residue modulo p^k. With a second core, a
//    helper thread lifts the same system modulo a second prime q, and the
//    two residues combine modulo p^k q^l by the Chinese remainder theorem.
// 2. The cofactor det / den is found by Chinese remaindering: modulo each
//    further prime q, det(A) mod q (one elimination) times den^-1 mod q,
//    the lifting primes first. The bound it must pass is the closer of
//    Hadamard's and the one from floating-point orthogonalisation
//    (ExactBound.cpp), which is usually within a bit of |det(A)|, so one or
//    two primes suffice where Hadamard's bound would need dozens.
//
// Why the value is proven, not merely likely:
// - The lifting never trusts the factorisation mod p: every residual step
//   r' = (r - A x_k) / p is an exact integer division whose remainder is
//   checked, so A X = b - p^k r holds by integer arithmetic alone.
// - The true c . x = c . adj(A) b / det(A) has a numerator below N and a
//   denominator below D, bounds from Hadamard's inequality (below). Once
//   p^k > 2 N D, there is exactly one fraction with those bounds congruent
//   to c . X mod p^k, so rational reconstruction returns the true value,
//   and its denominator den, in lowest terms, divides det(A).
// - Then det(A) / den is an integer of magnitude at most B / den, B the
//   bound above (each one proven); once the product M of the primes q
//   exceeds 2 B / den, the symmetric residue modulo M is that integer.
// Randomness (b, c and the primes) only affects the time: an unlucky draw
// makes den a smaller divisor and the remaindering longer, never wrong.
//
// Where the time goes, at order 500 with full-range entries: about 45% in
// the lifting's solves modulo p, 30% in its exact products, under 10% in
// eliminations and the floating-point bound together, the rest reading the
// file; at order 1000 with entries -99..99, about 65% lifting, 15% bound,
// 8% eliminations.
//
// Singular matrices: when A is singular mod p, the rank profile mod p gives
// a nonsingular r x r submatrix; the same lifting solves it for a kernel
// vector v of A (with the non-pivot column c as right-hand side), and each
// remaining row is checked against v in exact integers. A v = 0 with v != 0
// proves det(A) = 0. If a check fails, p divided a minor, and another prime
// is tried; after a few, plain remaindering over 2 H decides.

// The n x n block copied row after row, with what the bounds need. The
// greatest common divisor of each row, then of each column, is taken out:
// det(A) is their product times the determinant of what remains, and a
// factor shared by a whole line never has to pass through the remaindering.
struct Source {
  size_t n = 0;
  std::vector<int32_t> a;
  int64_t maxAbs = 0;
  bool zeroLine = false;  // a zero row or column: the determinant is 0
  std::vector<uint64_t> factors;  // the divisors taken out, each above 1

  Source(const Tmatr& m, int32_t order) : n(static_cast<size_t>(order)), a(n * n) {
    std::vector<uint8_t> columnUsed(n, 0);
    for (size_t i = 0; i < n; ++i) {
      bool rowUsed = false;
      for (size_t j = 0; j < n; ++j) {
        const int32_t v = m[i][j];
        a[i * n + j] = v;
        if (v != 0) {
          rowUsed = true;
          columnUsed[j] = 1;
          const int64_t abs = v < 0 ? -int64_t{v} : int64_t{v};
          if (abs > maxAbs) maxAbs = abs;
        }
      }
      if (!rowUsed) zeroLine = true;
    }
    for (uint8_t used : columnUsed)
      if (!used) zeroLine = true;
    if (zeroLine) return;
    for (const bool columns : {false, true}) {
      for (size_t line = 0; line < n; ++line) {
        uint64_t g = 0;
        for (size_t k = 0; k < n && g != 1; ++k) {
          const int64_t v = columns ? a[k * n + line] : a[line * n + k];
          g = std::gcd(g, static_cast<uint64_t>(v < 0 ? -v : v));
        }
        if (g <= 1) continue;
        factors.push_back(g);
        for (size_t k = 0; k < n; ++k) {
          int32_t& v = columns ? a[k * n + line] : a[line * n + k];
          v = static_cast<int32_t>(int64_t{v} / static_cast<int64_t>(g));
        }
      }
    }
    if (!factors.empty()) {
      maxAbs = 0;
      for (const int32_t v : a) maxAbs = std::max(maxAbs, v < 0 ? -int64_t{v} : int64_t{v});
    }
  }
  const int32_t* row(size_t i) const { return a.data() + i * n; }
};

// An upper bound, in whole bits, of the sum of log2 of the square roots of
// the given exact squared norms (values below 2^128). Each conversion and
// logarithm is good to far better than 2^-40, so one bit of margin covers
// their errors for any practical order.
int64_t Log2NormProduct(const std::vector<Wide>& squared) {
  double sum = 0;
  for (Wide s : squared) {
    if (s > 1) sum += 0.5 * std::log2(static_cast<double>(s));
  }
  return static_cast<int64_t>(std::ceil(sum * (1 + 1e-12) + 1e-9 * squared.size() + 1));
}

// Squared Euclidean norms of the columns (or rows) of a, exact: each square
// is below 2^62 and there are far fewer than 2^64 of them.
std::vector<Wide> SquaredNorms(const Source& s, bool columns) {
  std::vector<Wide> out(s.n, 0);
  for (size_t i = 0; i < s.n; ++i)
    for (size_t j = 0; j < s.n; ++j) {
      const int64_t v = s.row(i)[j];
      out[columns ? j : i] += static_cast<Wide>(v * v);
    }
  return out;
}

// Squared norms clamped below at 1, so that dropping any one of them from
// the product can only lower it.
std::vector<Wide> AtLeastOne(std::vector<Wide> v) {
  for (Wide& s : v)
    if (s == 0) s = 1;
  return v;
}

// Random primes of a given size, never the same one twice.
class Primes {
 public:
  explicit Primes(uint64_t seed) : rng_(seed) {}

  // A prime in [2^(bits-1), 2^bits), 14 <= bits <= 23.
  uint32_t Next(int bits) {
    std::uniform_int_distribution<uint32_t> pick(1u << (bits - 1), (1u << bits) - 1);
    for (;;) {
      const uint32_t q = pick(rng_) | 1u;
      if (q < (1u << bits) && n_is_prime(q) && used_.insert(q).second) return q;
    }
  }

 private:
  std::mt19937_64 rng_;
  std::set<uint32_t> used_;
};

// det(A) mod q, in [0, q), factored in lu's storage. A thread that runs
// through many primes keeps one: fresh memory for each would cost its page
// faults again every time.
uint32_t DetModPrime(const Source& s, modular::Lu& lu, uint32_t q) {
  lu.p = q;
  modular::Load(s.a.data(), s.n, lu);
  return modular::Factor(lu);
}


// Adds the residue r modulo q to (res, mod) by the Chinese remainder theorem.
void AddResidue(FlintInteger& res, FlintInteger& mod, uint32_t r, uint32_t q) {
  fmpz_CRT_ui(res.get(), res.get(), mod.get(), r, q, 0);
  fmpz_mul_ui(mod.get(), mod.get(), q);
}

// res into the symmetric range (-mod/2, mod/2].
void Symmetric(FlintInteger& res, FlintInteger& mod) {
  FlintInteger half;
  fmpz_fdiv_q_2exp(half.get(), mod.get(), 1);
  if (fmpz_cmp(res.get(), half.get()) > 0) fmpz_sub(res.get(), res.get(), mod.get());
}

// The monitor of one computation, asked between steps. Only the thread that
// started the computation calls it; once it has asked to stop, or that
// thread has failed, every thread ends at its next check with
// ExactCancelled.
class Watch {
 public:
  explicit Watch(const ExactMonitor& monitor)
      : monitor_(monitor), caller_(std::this_thread::get_id()) {}

  void Check(ExactStage stage, double done = -1) {
    if (std::this_thread::get_id() == caller_ && monitor_ && !monitor_(ExactProgress{stage, done}))
      stop_ = true;
    if (stop_.load(std::memory_order_relaxed)) throw ExactCancelled();
  }
  void Stop() { stop_ = true; }

 private:
  const ExactMonitor& monitor_;
  std::thread::id caller_;
  std::atomic<bool> stop_{false};
};

// det(A) by remaindering alone: primes until their product exceeds 2^(h+1),
// h bits bounding |det(A)|.
void DetByRemainders(const Source& s, int64_t h, Primes& primes, FlintInteger& det,
                     Watch& watch) {
  FlintInteger res, mod;
  fmpz_one(mod.get());
  modular::Lu lu(s.n, 0);
  while (static_cast<int64_t>(fmpz_bits(mod.get())) < h + 3) {
    watch.Check(ExactStage::Remaindering,
                static_cast<double>(fmpz_bits(mod.get())) / static_cast<double>(h + 3));
    const uint32_t q = primes.Next(23);
    AddResidue(res, mod, DetModPrime(s, lu, q), q);
  }
  Symmetric(res, mod);
  fmpz_set(det.get(), res.get());
}

// The p-adic lifting of B y = rhs for an m x m matrix B (rows ldb apart)
// whose factorisation modulo p is lu. Each Step adds one base-p digit
// vector of the solution.
class Lifting {
 public:
  Lifting(const int32_t* b, size_t m, size_t ldb, const modular::Lu& lu, std::vector<int64_t> rhs)
      : b_(b, m, ldb), m_(m), solver_(lu), r_(std::move(rhs)), xd_(m + 16, 0.0), digit_(m),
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
      const __int128 t = static_cast<__int128>(r_[i]) - product_[i];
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
  std::vector<int64_t> product_;
  uint64_t pInverse_;
};

// Bits of the largest lifting prime for which every exact product B x fits
// in 62 bits, m * maxB * (p/2 + 1) < 2^62; the residuals stay below
// m * maxB + maxRhs, which must be below 2^53 to pass through a double.
int LiftingPrimeBits(size_t m, int64_t maxB, int64_t maxRhs) {
  const long double residual = static_cast<long double>(m) * maxB + maxRhs;
  if (residual >= std::ldexp(1.0L, 53)) return 0;
  for (int bits = 23; bits >= 14; --bits) {
    const long double half = std::ldexp(1.0L, bits - 1) + 1;
    if (static_cast<long double>(m) * maxB * half < std::ldexp(1.0L, 62)) return bits;
  }
  return 0;
}

// The exact products of the lifting hold below this order.
constexpr int32_t kLiftingMaxOrder = 1 << 15;

// Random right-hand side entries lie in [-kRhs, kRhs], combination
// coefficients in [-kComb, kComb].
constexpr int32_t kRhs = 1 << 15;
constexpr int32_t kComb = 1 << 10;

// Runs share(0) on a helper thread and share(1) on this one when the machine
// has a second core, else share(1) alone. The helper is joined before this
// returns or throws; an exception on either thread reaches the caller (this
// thread's first), and one on this thread stops the helper at its next check.
template <typename Fn>
void WithHelper(bool useHelper, Watch& watch, Fn share) {
  const auto fn = [&share](int who) {
    if (failingHelperShare.load(std::memory_order_relaxed) == who) throw std::bad_alloc();
    share(who);
  };
  std::optional<std::thread> helper;
  std::exception_ptr helperError;
  if (useHelper) {
    try {
      helper.emplace([&fn, &helperError] {
        try {
          fn(0);
        } catch (...) {
          helperError = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // no thread to be had: everything on this one
    }
  }
  try {
    fn(1);
  } catch (...) {
    watch.Stop();
    if (helper) helper->join();
    throw;
  }
  if (helper) helper->join();
  if (helperError) std::rethrow_exception(helperError);
}

bool HelperWanted(size_t n) { return n >= 64 && std::thread::hardware_concurrency() >= 2; }

// The base-p digits of c . x gathered by one lifting, as plain integers: the
// helper thread makes no big integers, which are built on this thread
// alone (Combine).
struct LiftedPart {
  uint32_t p = 0;
  std::vector<int64_t> digits;  // c . x_k for k = 0, 1, ...
  bool failed = false;
};

// sum = sum over k of digits[k] p^k, power = p^k for k steps.
void Combine(const LiftedPart& part, FlintInteger& sum, FlintInteger& power) {
  fmpz_zero(sum.get());
  fmpz_one(power.get());
  for (size_t k = part.digits.size(); k-- > 0;) {
    fmpz_mul_ui(sum.get(), sum.get(), part.p);
    if (part.digits[k] >= 0)
      fmpz_add_ui(sum.get(), sum.get(), static_cast<ulong>(part.digits[k]));
    else
      fmpz_sub_ui(sum.get(), sum.get(), static_cast<ulong>(-part.digits[k]));
  }
  fmpz_set_ui(power.get(), part.p);
  fmpz_pow_ui(power.get(), power.get(), static_cast<ulong>(part.digits.size()));
}

// Lifts with the factorisation lu until the parts together hold `target`
// bits, counted in `bits` that every lifting adds to.
void LiftPart(const Source& s, const modular::Lu& lu, const std::vector<int64_t>& b,
              const std::vector<int64_t>& c, int64_t target, std::atomic<int64_t>& bits,
              LiftedPart& part, Watch& watch) {
  const size_t n = s.n;
  part.p = lu.p;
  Lifting lifting(s.a.data(), n, n, lu, b);
  // log2 p is at least this; one bit less than p's width.
  const int64_t stepBits = static_cast<int64_t>(std::bit_width(lu.p)) - 1;
  while (bits.load(std::memory_order_relaxed) < target) {
    watch.Check(ExactStage::Lifting,
                static_cast<double>(bits.load(std::memory_order_relaxed)) / double(target));
    if (!lifting.Step()) {
      part.failed = true;
      bits.store(target);  // stop the other part too
      return;
    }
    int64_t t = 0;
    for (size_t i = 0; i < n; ++i) t += c[i] * lifting.digit()[i];
    part.digits.push_back(t);
    bits.fetch_add(stepBits, std::memory_order_relaxed);
  }
}

// For nonsingular A with factorisation lu modulo p: a divisor den of det(A)
// (see above). A helper thread lifts modulo a second prime q at the same
// time when there is a core for it: A X = b modulo p^k and modulo q^l give
// it modulo p^k q^l, so the two liftings share the precision needed. The
// helper's det(A) mod q joins the remaindering (added to `residues`). The
// helper first computes the closer bound on |det(A)| (bound::OrthogonalBits)
// into `closer`. False if the lifting failed its check.
bool Divisor(const Source& s, modular::Lu& lu, int64_t hBits, std::mt19937_64& rng,
             Primes& primes, std::vector<std::pair<uint32_t, uint32_t>>& residues,
             std::optional<int64_t>& closer, FlintInteger& den, Watch& watch) {
  const size_t n = s.n;
  std::uniform_int_distribution<int32_t> rhsValue(-kRhs, kRhs), combValue(-kComb, kComb);
  std::vector<int64_t> b(n);
  std::vector<int64_t> c(n);
  for (size_t i = 0; i < n; ++i) {
    b[i] = rhsValue(rng);
    c[i] = combValue(rng);
  }
  // |c . adj(A) b| <= n kComb max_i |det(A with column i replaced by b)|,
  // and each such determinant is at most the product of the column norms
  // (each at least 1) times |b| <= sqrt(n) kRhs.
  const int64_t nBits = Log2NormProduct(AtLeastOne(SquaredNorms(s, true))) +
                        static_cast<int64_t>(std::ceil(1.5 * std::log2(double(n)))) + 26;
  const int64_t dBits = hBits;
  // p^k q^l >= 2^target > 2 N D.
  const int64_t target = nBits + dBits + 2;
  std::atomic<int64_t> bits{0};
  LiftedPart parts[2];
  const uint32_t q = primes.Next(static_cast<int>(std::bit_width(lu.p)));
  uint32_t detModQ = 0;
  WithHelper(HelperWanted(n), watch, [&](int who) {
    if (who == 1) {
      LiftPart(s, lu, b, c, target, bits, parts[1], watch);
      return;
    }
    try {
      closer = bound::OrthogonalBits(s.a.data(), n);
      if (bits.load() >= target) return;
      modular::Lu second(n, q);
      modular::Load(s.a.data(), n, second);
      detModQ = modular::Factor(second);
      if (detModQ != 0) LiftPart(s, second, b, c, target, bits, parts[0], watch);
    } catch (const std::bad_alloc&) {
      detModQ = 0;  // the main lifting goes on alone
      closer.reset();
    }
  });
  if (parts[0].failed || parts[1].failed) return false;
  if (detModQ != 0) residues.emplace_back(q, detModQ);
  FlintInteger residue, modulus, num, bigN, bigD, sum[2], power[2];
  for (int k = 0; k < 2; ++k) {
    Combine(parts[k], sum[k], power[k]);
    fmpz_mod(sum[k].get(), sum[k].get(), power[k].get());
  }
  if (fmpz_is_one(power[0].get())) {  // the helper took no step
    fmpz_set(residue.get(), sum[1].get());
  } else {
    fmpz_CRT(residue.get(), sum[1].get(), power[1].get(), sum[0].get(), power[0].get(), 0);
  }
  fmpz_mul(modulus.get(), power[0].get(), power[1].get());
  fmpz_one(bigN.get());
  fmpz_mul_2exp(bigN.get(), bigN.get(), static_cast<ulong>(nBits));
  fmpz_one(bigD.get());
  fmpz_mul_2exp(bigD.get(), bigD.get(), static_cast<ulong>(dBits));
  if (static_cast<int64_t>(fmpz_bits(modulus.get())) < target + 1) return false;
  return _fmpq_reconstruct_fmpz_2(num.get(), den.get(), residue.get(), modulus.get(), bigN.get(),
                                  bigD.get()) != 0;
}

// det(A) = den * cofactor, the cofactor by remaindering over primes until
// their product exceeds 2 H / den. `residues` holds det(A) mod q for primes
// already eliminated (the lifting primes); the rest are shared with a helper
// thread.
void DetWithDivisor(const Source& s, int64_t hBits, const FlintInteger& den,
                    std::vector<std::pair<uint32_t, uint32_t>> residues, Primes& primes,
                    FlintInteger& det, Watch& watch) {
  // Product of primes >= 2^(sum of (width - 1)) must exceed 2^(hBits + 1) / den.
  const int64_t denBits = static_cast<int64_t>(fmpz_bits(den.get())) - 1;
  int64_t have = 0;
  for (const auto& r : residues) have += std::bit_width(r.first) - 1;
  std::vector<uint32_t> more;
  while (have + denBits < hBits + 2) {
    const uint32_t q = primes.Next(23);
    if (fmpz_fdiv_ui(den.get(), q) == 0) continue;
    more.push_back(q);
    have += std::bit_width(q) - 1;
  }
  std::vector<uint32_t> detMod(more.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> helperFailed{false};
  WithHelper(HelperWanted(s.n) && more.size() > 1, watch, [&](int who) {
    std::optional<modular::Lu> lu;
    for (size_t k = next++; k < more.size(); k = next++) {
      watch.Check(ExactStage::Remaindering, static_cast<double>(k) / double(more.size()));
      if (who == 0) {
        try {
          if (!lu) lu.emplace(s.n, more[k]);
          detMod[k] = DetModPrime(s, *lu, more[k]);
        } catch (const std::bad_alloc&) {
          helperFailed = true;
          detMod[k] = 0;
          more[k] = 0;  // redone below
          return;
        }
      } else {
        if (!lu) lu.emplace(s.n, more[k]);
        detMod[k] = DetModPrime(s, *lu, more[k]);
      }
    }
  });
  for (size_t k = 0; k < more.size(); ++k) {
    if (more[k] == 0) continue;
    residues.emplace_back(more[k], detMod[k]);
  }
  if (helperFailed) {
    // The helper ran out of memory on one prime: finish on this thread.
    return DetWithDivisor(s, hBits, den, residues, primes, det, watch);
  }
  FlintInteger res, mod;
  fmpz_one(mod.get());
  for (const auto& [q, detModQ] : residues) {
    const uint32_t denModQ = static_cast<uint32_t>(fmpz_fdiv_ui(den.get(), q));
    AddResidue(res, mod, modular::MulMod(detModQ, modular::InvMod(denModQ, q), q), q);
  }
  Symmetric(res, mod);
  fmpz_mul(det.get(), res.get(), den.get());
}

// Whether A is proven singular, from its rank profile modulo p (see above).
bool ProvenSingular(const Source& s, uint32_t p, Watch& watch) {
  const size_t n = s.n;
  watch.Check(ExactStage::ProvingSingular);
  std::vector<int32_t> rows(n), cols(n);
  size_t rank;
  {
    modular::Lu residues(n, p);
    modular::Load(s.a.data(), n, residues);
    rank = modular::RankProfile(residues.a, p, rows.data(), cols.data());
  }
  if (rank == n) return false;
  std::vector<uint8_t> pivotColumn(n, 0), pivotRow(n, 0);
  for (size_t k = 0; k < rank; ++k) {
    pivotColumn[static_cast<size_t>(cols[k])] = 1;
    pivotRow[static_cast<size_t>(rows[k])] = 1;
  }
  size_t free = 0;
  while (pivotColumn[free]) ++free;

  // B = A[rows, cols], rhs = -A[rows, free]; B y = den * rhs.
  std::vector<int32_t> b(rank * rank);
  std::vector<int64_t> rhs(rank);
  int64_t maxB = 0, maxRhs = 0;
  for (size_t i = 0; i < rank; ++i) {
    const int32_t* src = s.row(static_cast<size_t>(rows[i]));
    for (size_t j = 0; j < rank; ++j) {
      b[i * rank + j] = src[cols[j]];
      maxB = std::max<int64_t>(maxB, std::abs(int64_t{src[cols[j]]}));
    }
    rhs[i] = -int64_t{src[free]};
    maxRhs = std::max<int64_t>(maxRhs, std::abs(rhs[i]));
  }
  std::vector<FlintInteger> y(rank);
  FlintInteger den;
  fmpz_one(den.get());
  if (rank > 0) {
    const int bits = LiftingPrimeBits(rank, maxB, maxRhs);
    if (bits == 0 || p >= (1u << bits) || rank >= size_t{kLiftingMaxOrder}) return false;
    modular::Lu lu(rank, p);
    modular::Load(b.data(), rank, lu);
    if (modular::Factor(lu) == 0) return false;
    // Numerators: Cramer's rule with Hadamard's bound over B's columns and
    // the right-hand side (all norms at least 1); denominators: det(B).
    std::vector<Wide> squared(rank + 1, 0);
    for (size_t i = 0; i < rank; ++i) {
      for (size_t j = 0; j < rank; ++j) {
        const int64_t v = b[i * rank + j];
        squared[j] += static_cast<Wide>(v * v);
      }
      squared[rank] += static_cast<Wide>(rhs[i] * rhs[i]);
    }
    const int64_t nBits = Log2NormProduct(AtLeastOne(squared));
    const int64_t dBits = nBits;
    Lifting lifting(b.data(), rank, rank, lu, rhs);
    std::vector<std::vector<int32_t>> digits;
    FlintInteger power;
    fmpz_one(power.get());
    while (static_cast<int64_t>(fmpz_bits(power.get())) < nBits + dBits + 3) {
      watch.Check(ExactStage::ProvingSingular);
      if (!lifting.Step()) return false;
      digits.push_back(lifting.digit());
      fmpz_mul_ui(power.get(), power.get(), p);
    }
    FlintInteger bigN, bigD, x, t, num, e;
    fmpz_one(bigN.get());
    fmpz_mul_2exp(bigN.get(), bigN.get(), static_cast<ulong>(nBits));
    fmpz_set(bigD.get(), bigN.get());
    for (size_t i = 0; i < rank; ++i) {
      fmpz_zero(x.get());
      for (size_t k = digits.size(); k-- > 0;) {
        fmpz_mul_ui(x.get(), x.get(), p);
        if (digits[k][i] >= 0)
          fmpz_add_ui(x.get(), x.get(), static_cast<ulong>(digits[k][i]));
        else
          fmpz_sub_ui(x.get(), x.get(), static_cast<ulong>(-int64_t{digits[k][i]}));
      }
      // den * x_i: an integer (accepted when within N) or a fraction whose
      // denominator joins den.
      fmpz_mul(t.get(), x.get(), den.get());
      fmpz_mod(t.get(), t.get(), power.get());
      Symmetric(t, power);
      if (fmpz_cmpabs(t.get(), bigN.get()) <= 0) {
        fmpz_set(y[i].get(), t.get());
        continue;
      }
      fmpz_mod(t.get(), t.get(), power.get());
      if (!_fmpq_reconstruct_fmpz_2(num.get(), e.get(), t.get(), power.get(), bigN.get(),
                                    bigD.get()))
        return false;
      for (size_t k = 0; k < i; ++k) fmpz_mul(y[k].get(), y[k].get(), e.get());
      fmpz_mul(den.get(), den.get(), e.get());
      fmpz_set(y[i].get(), num.get());
    }
  }
  // v: y on the pivot columns, den on the free one. The pivot rows hold by
  // construction; every other row must give exactly 0.
  FlintInteger acc;
  for (size_t i = 0; i < n; ++i) {
    if (pivotRow[i]) continue;
    const int32_t* src = s.row(i);
    fmpz_mul_si(acc.get(), den.get(), src[free]);
    for (size_t k = 0; k < rank; ++k) fmpz_addmul_si(acc.get(), y[k].get(), src[cols[k]]);
    if (!fmpz_is_zero(acc.get())) return false;
  }
  return true;
}

// Below this order remaindering alone is as fast as the lifting.
constexpr int32_t kLiftingMinOrder = 8;

// Unlucky primes tried before plain remaindering takes over.
constexpr int kPrimeAttempts = 3;

void DetOfSource(const Source& s, FlintInteger& det, Watch& watch);

// The exact determinant of the top-left n x n block (n >= 1) into det.
void ExactDet(const Tmatr& m, int32_t n, FlintInteger& det, const ExactMonitor& monitor) {
  Watch watch(monitor);
  watch.Check(ExactStage::Preparing);
  const Source s(m, n);
  if (s.zeroLine) {
    fmpz_zero(det.get());
    return;
  }
  DetOfSource(s, det, watch);
  for (const uint64_t g : s.factors) fmpz_mul_ui(det.get(), det.get(), g);
}

// Whether s's matrix is zero above, or below, its diagonal.
bool Triangular(const Source& s) {
  bool upper = true, lower = true;
  for (size_t i = 0; i < s.n && (upper || lower); ++i)
    for (size_t j = 0; j < s.n; ++j) {
      if (j < i && s.row(i)[j] != 0) upper = false;
      if (j > i && s.row(i)[j] != 0) lower = false;
    }
  return upper || lower;
}

// The determinant of s's matrix, without the factors taken out.
void DetOfSource(const Source& s, FlintInteger& det, Watch& watch) {
  const auto n = static_cast<int32_t>(s.n);
  if (Triangular(s)) {
    // The product of the diagonal: no bound or prime helps more than that.
    fmpz_one(det.get());
    for (size_t i = 0; i < s.n; ++i) fmpz_mul_si(det.get(), det.get(), s.row(i)[i]);
    return;
  }
  watch.Check(ExactStage::Bounding);
  int64_t hBits = std::min(Log2NormProduct(SquaredNorms(s, false)),
                           Log2NormProduct(SquaredNorms(s, true)));
  // Both generators hold 2.5 KiB of state each: on the heap, since a thread
  // may have little stack.
  const auto generator = std::make_unique<std::mt19937_64>(0x6a09e667f3bcc908ull ^ static_cast<uint64_t>(n));
  std::mt19937_64& rng = *generator;
  const auto primeSource = std::make_unique<Primes>(rng());
  Primes& primes = *primeSource;
  const int liftBits = LiftingPrimeBits(s.n, s.maxAbs, static_cast<int64_t>(s.n) * s.maxAbs + kRhs);
  if (n >= kLiftingMinOrder && n < kLiftingMaxOrder && liftBits > 0) {
    for (int attempt = 0; attempt < kPrimeAttempts; ++attempt) {
      const uint32_t p = primes.Next(liftBits);
      watch.Check(ExactStage::Lifting, 0);
      modular::Lu lu(s.n, p);
      modular::Load(s.a.data(), s.n, lu);
      const uint32_t detModP = modular::Factor(lu);
      if (detModP == 0) {
        lu.a = modular::Matrix(0);  // the proof factors matrices of its own
        if (ProvenSingular(s, p, watch)) {
          fmpz_zero(det.get());
          return;
        }
        continue;
      }
      FlintInteger den;
      std::vector<std::pair<uint32_t, uint32_t>> residues{{p, detModP}};
      std::optional<int64_t> closer;
      if (!Divisor(s, lu, hBits, rng, primes, residues, closer, den, watch)) break;
      lu.a = modular::Matrix(0);
      // A nonsingular matrix: a closer bound than Hadamard's, usually within
      // a bit of |det(A)|, shortens the remaindering.
      if (!closer) {
        watch.Check(ExactStage::Bounding);
        closer = bound::OrthogonalBits(s.a.data(), s.n);
      }
      if (*closer >= 0 && *closer < hBits) hBits = *closer;
      DetWithDivisor(s, hBits, den, std::move(residues), primes, det, watch);
      return;
    }
  }
  DetByRemainders(s, hBits, primes, det, watch);
}
}  // namespace

int32_t ExactDetWrapped(const Tmatr& m, int32_t n) {
  if (n < 1) return 0;
  FlintInteger det;
  FlintDet(m, n, det);
  fmpz_fdiv_r_2exp(det.get(), det.get(), 32);  // the residue in [0, 2^32)
  return static_cast<int32_t>(static_cast<uint32_t>(fmpz_get_ui(det.get())));
}

std::string ExactDetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor) {
  if (n < 1) return "0";
  FlintInteger det;
  ExactDet(m, n, det, monitor);
  // The size in base 10 may exceed the true digit count by one; add room for
  // the sign and the terminating NUL, and let the library write in place so
  // no allocator of its own is involved.
  std::string text(fmpz_sizeinbase(det.get(), 10) + 2, '\0');
  fmpz_get_str(text.data(), 10, det.get());
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

bool MayWrap(const Tmatr& m, int32_t n) {
  if (n < 1) return false;
  return !HadamardBelow2To31(m, n, false) && !HadamardBelow2To31(m, n, true);
}

ExactCheck CheckExactValue(const Tmatr& m, int32_t n, int32_t shown, const ExactMonitor& monitor) {
  if (!MayWrap(m, n)) return {};
  if (n > kExactMaxOrder) return {ExactCheck::Outcome::Unchecked, {}};
  std::string exact = ExactDetDecimal(m, n, monitor);
  if (exact == std::to_string(shown)) return {};
  return {ExactCheck::Outcome::Wraps, std::move(exact)};
}

}  // namespace detcalc
