// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Exact.h"

#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <string>

namespace detcalc {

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

// The exact determinant of the top-left n x n block (n >= 1) into det.
void ExactDet(const Tmatr& m, int32_t n, FlintInteger& det) {
  FlintMatrix a(n, n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) fmpz_set_si(fmpz_mat_entry(a.get(), i, j), m[i][j]);
  }
  fmpz_mat_det(det.get(), a.get());
}

}  // namespace

int32_t ExactDetWrapped(const Tmatr& m, int32_t n) {
  if (n < 1) return 0;
  FlintInteger det;
  ExactDet(m, n, det);
  fmpz_fdiv_r_2exp(det.get(), det.get(), 32);  // the residue in [0, 2^32)
  return static_cast<int32_t>(static_cast<uint32_t>(fmpz_get_ui(det.get())));
}

std::string ExactDetDecimal(const Tmatr& m, int32_t n) {
  if (n < 1) return "0";
  FlintInteger det;
  ExactDet(m, n, det);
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

std::optional<std::string> ExactNote(const Tmatr& m, int32_t n, int32_t shown) {
  if (!MayWrap(m, n)) return std::nullopt;
  if (n > kExactMaxOrder) {
    return "Order " + std::to_string(n) + " is too large to check the exact value";
  }
  const std::string exact = ExactDetDecimal(m, n);
  if (exact == std::to_string(shown)) return std::nullopt;
  return "Exact value: " + exact + "; the 32-bit result wraps";
}

}  // namespace detcalc
