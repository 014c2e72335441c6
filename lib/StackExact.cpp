// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// detcalc_det_exact_stack: the exact value of each matrix of a stack (see
// Stack.h), by remaindering over 62-bit primes up to order 16.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "detcalc/detcalc.h"
#include "engine/Hadamard.h"
#include "lib/Detail.h"
#include "lib/Stack.h"

namespace {

using namespace detcalc::lib::stack;

// Primes just below 2^62, enough for any matrix of order up to kSmallOrder
// with 32-bit entries (Hadamard's bound: 529 bits at order 16, with sign).
constexpr uint64_t kPrimes[] = {0x3fffffffffffffc7ULL, 0x3fffffffffffffa9ULL, 0x3fffffffffffff8bULL,
                                0x3fffffffffffff71ULL, 0x3fffffffffffff67ULL, 0x3fffffffffffff59ULL,
                                0x3fffffffffffff55ULL, 0x3fffffffffffff3dULL, 0x3fffffffffffff35ULL,
                                0x3ffffffffffffeefULL, 0x3ffffffffffffee1ULL, 0x3ffffffffffffec3ULL};
constexpr size_t kPrimeCount = sizeof kPrimes / sizeof kPrimes[0];
constexpr double kPrimeBits = 61.99;

using u128 = unsigned __int128;

uint64_t MulMod(uint64_t a, uint64_t b, uint64_t p) {
  return static_cast<uint64_t>(static_cast<u128>(a) * b % p);
}

uint64_t PowMod(uint64_t a, uint64_t e, uint64_t p) {
  uint64_t r = 1;
  for (; e != 0; e >>= 1, a = MulMod(a, a, p))
    if (e & 1) r = MulMod(r, a, p);
  return r;
}

// Montgomery arithmetic modulo one odd p < 2^62, with R = 2^64.
struct Montgomery {
  uint64_t p = 0, pInv = 0, r2 = 0;  // pInv: -p^-1 mod 2^64; r2: R^2 mod p
  explicit Montgomery(uint64_t prime) : p(prime) {
    uint64_t x = prime;  // the inverse modulo 2^64, by Newton's iteration
    for (int i = 0; i < 5; ++i) x *= 2 - prime * x;
    pInv = 0 - x;
    const uint64_t r = static_cast<uint64_t>((static_cast<u128>(1) << 64) % prime);
    r2 = MulMod(r, r, prime);
  }
  uint64_t Reduce(u128 t) const {
    const uint64_t m = static_cast<uint64_t>(t) * pInv;
    const uint64_t u = static_cast<uint64_t>((t + static_cast<u128>(m) * p) >> 64);
    return u >= p ? u - p : u;
  }
  uint64_t Mul(uint64_t a, uint64_t b) const { return Reduce(static_cast<u128>(a) * b); }
  uint64_t To(uint64_t a) const { return Mul(a, r2); }
  uint64_t From(uint64_t a) const { return Reduce(a); }
};

struct PrimeTables {
  std::vector<Montgomery> fields;
  // inverse[i][j]: p_j^-1 mod p_i for j < i (Garner's algorithm).
  uint64_t inverse[kPrimeCount][kPrimeCount]{};
  PrimeTables() {
    for (uint64_t p : kPrimes) fields.emplace_back(p);
    for (size_t i = 0; i < kPrimeCount; ++i)
      for (size_t j = 0; j < i; ++j)
        inverse[i][j] = PowMod(kPrimes[j] % kPrimes[i], kPrimes[i] - 2, kPrimes[i]);
  }
};

const PrimeTables& Primes() {
  static const PrimeTables tables;
  return tables;
}

// det modulo one prime, by elimination without divisions (each row step
// scales the determinant by its pivot; one inverse undoes them all).
uint64_t DetModPrime(const int32_t* a, size_t n, size_t rowStride, const Montgomery& f) {
  uint64_t m[kSmallOrder][kSmallOrder];
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const int32_t v = a[i * rowStride + j];
      m[i][j] =
          f.To(v < 0 ? f.p - static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v));
    }
  const uint64_t one = f.To(1);
  uint64_t det = one, scale = one;
  for (size_t k = 0; k < n; ++k) {
    size_t pivot = k;
    while (pivot < n && m[pivot][k] == 0) ++pivot;
    if (pivot == n) return 0;
    if (pivot != k) {
      for (size_t j = k; j < n; ++j) std::swap(m[k][j], m[pivot][j]);
      det = det == 0 ? 0 : f.p - det;
    }
    const uint64_t p = m[k][k];
    det = f.Mul(det, p);
    for (size_t i = k + 1; i < n; ++i) {
      const uint64_t e = m[i][k];
      if (e == 0) continue;
      scale = f.Mul(scale, p);
      const uint64_t negE = f.p - e;
      for (size_t j = k + 1; j < n; ++j) {
        const uint64_t t = f.Mul(m[i][j], p) + f.Mul(negE, m[k][j]);
        m[i][j] = t >= f.p ? t - f.p : t;
      }
    }
  }
  // det holds det(A) * scale, both in Montgomery form: scale^(p-2) is its
  // inverse (Fermat), taken in the same form.
  uint64_t inverse = one, base = scale;
  for (uint64_t e = f.p - 2; e != 0; e >>= 1, base = f.Mul(base, base))
    if (e & 1) inverse = f.Mul(inverse, base);
  return f.From(f.Mul(det, inverse));
}

// Writes sign and magnitude of a signed 128-bit value.
void Store128(__int128 v, int* sign, uint32_t* limbs, size_t width) {
  std::memset(limbs, 0, width * sizeof(uint32_t));
  *sign = v > 0 ? 1 : (v < 0 ? -1 : 0);
  u128 magnitude = v < 0 ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v);
  for (size_t i = 0; i < width && magnitude != 0; ++i, magnitude >>= 32)
    limbs[i] = static_cast<uint32_t>(magnitude);
}

// Hadamard's bound in bits (log2 of the product of the row lengths); -1
// when a row is zero, so the determinant is.
double BoundBits(const int32_t* a, size_t n, size_t rowStride) {
  double bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const detcalc::hadamard::Wide sum = detcalc::hadamard::SquaredNorm(a + i * rowStride, n);
    if (sum == 0) return -1;
    bits += 0.5 * std::log2(static_cast<double>(sum));
  }
  return bits;
}

// A little-endian number of up to kPrimeCount + 1 64-bit limbs: the product
// of the primes and the values below it, without allocating.
struct Wide {
  uint64_t limb[kPrimeCount + 1] = {};
  size_t size = 1;
};

// x = x * m + c.
void MulAdd(Wide& x, uint64_t m, uint64_t c) {
  u128 carry = c;
  for (size_t i = 0; i < x.size; ++i) {
    const u128 t = static_cast<u128>(x.limb[i]) * m + carry;
    x.limb[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  if (carry != 0 && x.size <= kPrimeCount) x.limb[x.size++] = static_cast<uint64_t>(carry);
}

int Compare(const Wide& a, const Wide& b) {
  const size_t size = a.size > b.size ? a.size : b.size;
  for (size_t i = size; i-- > 0;) {
    const uint64_t x = i < a.size ? a.limb[i] : 0, y = i < b.size ? b.limb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void ExactSmall(const int32_t* a, size_t n, size_t rowStride, int* sign, uint32_t* limbs, size_t width) {
  const auto at = [&](size_t i, size_t j) { return static_cast<__int128>(a[i * rowStride + j]); };
  if (n <= 3) {
    __int128 v;
    if (n == 1) {
      v = at(0, 0);
    } else if (n == 2) {
      v = at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0);
    } else {
      v = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
          at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
          at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    }
    Store128(v, sign, limbs, width);
    return;
  }
  std::memset(limbs, 0, width * sizeof(uint32_t));
  *sign = 0;
  const double bits = BoundBits(a, n, rowStride);
  if (bits < 0) return;
  // The product of the primes must exceed twice the bound (the sign), with
  // a bit to spare for the rounding of the bound.
  size_t count = static_cast<size_t>(std::ceil((bits + 2) / kPrimeBits));
  if (count < 1) count = 1;
  if (count > kPrimeCount) count = kPrimeCount;
  const PrimeTables& t = Primes();
  uint64_t digit[kPrimeCount];
  // Garner: the mixed-radix digits of det modulo the product of the primes.
  for (size_t i = 0; i < count; ++i) {
    const uint64_t p = kPrimes[i];
    uint64_t x = DetModPrime(a, n, rowStride, t.fields[i]);
    for (size_t j = 0; j < i; ++j) {
      const uint64_t d = digit[j] % p;
      x = x >= d ? x - d : x + p - d;
      x = MulMod(x, t.inverse[i][j], p);
    }
    digit[i] = x;
  }
  Wide value, modulus;
  value.limb[0] = digit[count - 1];
  modulus.limb[0] = 1;
  for (size_t i = count - 1; i-- > 0;) MulAdd(value, kPrimes[i], digit[i]);
  for (size_t i = 0; i < count; ++i) MulAdd(modulus, kPrimes[i], 0);
  while (value.size > 1 && value.limb[value.size - 1] == 0) --value.size;
  if (value.size == 1 && value.limb[0] == 0) return;
  // The symmetric residue: above half the modulus is negative.
  Wide twice = value;
  MulAdd(twice, 2, 0);
  if (Compare(twice, modulus) > 0) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < modulus.size; ++i) {
      const uint64_t v = i < value.size ? value.limb[i] : 0;
      const u128 d = static_cast<u128>(modulus.limb[i]) - v - borrow;
      modulus.limb[i] = static_cast<uint64_t>(d);
      borrow = static_cast<uint64_t>(d >> 64) != 0 ? 1 : 0;
    }
    value = modulus;
    *sign = -1;
  } else {
    *sign = 1;
  }
  for (size_t i = 0; i < value.size; ++i) {
    if (2 * i < width) limbs[2 * i] = static_cast<uint32_t>(value.limb[i]);
    if (2 * i + 1 < width) limbs[2 * i + 1] = static_cast<uint32_t>(value.limb[i] >> 32);
  }
}

// A plain signed decimal into sign and limbs; false when it does not fit.
bool DecimalToLimbs(const char* text, int* sign, uint32_t* limbs, size_t width) {
  std::memset(limbs, 0, width * sizeof(uint32_t));
  bool negative = *text == '-';
  if (negative) ++text;
  size_t used = 0;
  bool zero = true;
  const size_t length = std::strlen(text);
  size_t at = 0;
  while (at < length) {
    size_t take = (length - at) % 9 == 0 ? 9 : (length - at) % 9;
    if (at != 0) take = 9;
    uint32_t chunk = 0, scale = 1;
    for (size_t k = 0; k < take; ++k) {
      chunk = chunk * 10 + static_cast<uint32_t>(text[at + k] - '0');
      scale *= 10;
    }
    at += take;
    uint64_t carry = chunk;
    for (size_t i = 0; i < used; ++i) {
      const uint64_t v = static_cast<uint64_t>(limbs[i]) * scale + carry;
      limbs[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) {
      if (used == width) return false;
      limbs[used++] = static_cast<uint32_t>(carry);
    }
    if (chunk != 0) zero = false;
  }
  *sign = zero && used == 0 ? 0 : (negative ? -1 : 1);
  return true;
}

int ExactStack(const int32_t* a, size_t count, size_t n, size_t matrixStride, size_t rowStride,
               const detcalc_exact_options* options, size_t width, int* signs, uint32_t* limbs) {
  Options o;
  if (!ReadOptions(options, o)) return BadOptions(options);
  if (!ValidStack(a, count, n, matrixStride, rowStride, sizeof(int32_t))) return BadStack(a, n, rowStride);
  if (count == 0) return DETCALC_OK;
  const size_t need = detcalc_det_exact_stack_limbs(n);
  size_t total = 0;
  if (signs == nullptr || limbs == nullptr || need == 0 || width < need ||
      __builtin_mul_overflow(count, width, &total))
    return detcalc::lib::SetDetail("signs or limbs is NULL, or limbs_per_value %zu is below the %zu needed",
                                   width, need);
  Poller poller(o);
  if (n == 0) {
    for (size_t k = 0; k < count; ++k) Store128(1, &signs[k], limbs + k * width, width);
    return poller.StopNow(1) ? DETCALC_ERROR_CANCELLED : DETCALC_OK;
  }
  if (n <= kSmallOrder) {
    for (size_t k = 0; k < count; ++k) {
      ExactSmall(a + k * matrixStride, n, rowStride, &signs[k], limbs + k * width, width);
      if ((k & 255) == 255 && poller.Stop(static_cast<double>(k) / static_cast<double>(count)))
        return DETCALC_ERROR_CANCELLED;
    }
    return DETCALC_OK;
  }
  for (size_t k = 0; k < count; ++k) {
    char* decimal = nullptr;
    const int status = detcalc_det_exact_ex(a + k * matrixStride, n, rowStride, options, &decimal);
    if (status != DETCALC_OK) return status;
    const bool fits = DecimalToLimbs(decimal, &signs[k], limbs + k * width, width);
    detcalc_free(decimal);
    if (!fits) return DETCALC_ERROR_INTERNAL;
    if (poller.Stop(static_cast<double>(k + 1) / static_cast<double>(count))) return DETCALC_ERROR_CANCELLED;
  }
  return DETCALC_OK;
}

}  // namespace

extern "C" {

size_t detcalc_det_exact_stack_limbs(size_t n) {
  if (n == 0) return 1;
  if (n > INT32_MAX) return 0;
  // Entries of at most 2^31 in size: |det| <= (sqrt(n) 2^31)^n.
  const double bits =
      31.0 * static_cast<double>(n) + 0.5 * static_cast<double>(n) * std::log2(static_cast<double>(n));
  const double limbs = std::floor(bits / 32) + 2;
  if (limbs * 4 > static_cast<double>(PTRDIFF_MAX)) return 0;
  return static_cast<size_t>(limbs);
}

int detcalc_det_exact_stack(const int32_t* a, size_t count, size_t n, size_t matrix_stride, size_t row_stride,
                            const detcalc_exact_options* options, size_t limbs_per_value, int* signs,
                            uint32_t* limbs) {
  detcalc::lib::ClearDetail();
  try {
    return ExactStack(a, count, n, matrix_stride, row_stride, options, limbs_per_value, signs, limbs);
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}

}  // extern "C"