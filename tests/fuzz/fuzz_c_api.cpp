// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The C interface's arguments. The first bytes choose the order (0 to 7), a
// row stride beyond it, the entries' width (8 to 96 bits) and a callback
// that stops the computation at its k-th call; the rest are the entries.
//
// Checks: the 32-bit, 64-bit and any-size forms of the same matrix give the
// same exact value wherever the entries fit them, and it is FLINT's; det32
// is that value modulo 2^32; a stopped computation says Cancelled and hands
// out nothing; an odd stride, a null pointer or a bad sign is refused, never
// read past.
#include <detcalc/detcalc.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

struct Stop {
  int calls = 0;
  int at = 0;  // 0: never
};

int StopAt(void* user, int, double) {
  auto& s = *static_cast<Stop*>(user);
  return s.at != 0 && ++s.calls >= s.at ? 1 : 0;
}

std::string Take(int status, char* decimal);

// The outcome of one call that takes the decimal's address last.
template <typename Call>
std::string Outcome(Call call) {
  char* decimal = nullptr;
  const int status = call(&decimal);
  return Take(status, decimal);
}

std::string Take(int status, char* decimal) {
  if (status != DETCALC_OK) {
    FUZZ_CHECK(decimal == nullptr);
    return std::string("status ") + std::to_string(status);
  }
  FUZZ_CHECK(decimal != nullptr);
  std::string out(decimal);
  detcalc_free(decimal);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const size_t n = in.Next() % 8;
  const size_t pad = in.Next() % 3;
  const int bits = 8 + (in.Next() % 12) * 8;
  Stop stop{0, in.Next() % 4};
  const size_t stride = n + pad;
  const size_t limbs = static_cast<size_t>(bits + 31) / 32;

  // Entries of `bits` bits with a sign, as limbs and as FLINT integers.
  std::vector<uint32_t> store(stride * n * limbs + 1, 0);
  std::vector<detcalc_integer> big(stride * n + 1, detcalc_integer{1, 0, nullptr});
  fmpz_mat_t m;
  fmpz_mat_init(m, static_cast<slong>(n), static_cast<slong>(n));
  bool fits32 = true, fits64 = true;
  std::vector<int32_t> a32(stride * n + 1, 7);
  std::vector<int64_t> a64(stride * n + 1, 7);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      uint32_t* l = &store[(i * stride + j) * limbs];
      for (size_t k = 0; k < limbs; ++k)
        for (int b = 0; b < 4; ++b) l[k] |= static_cast<uint32_t>(in.Next()) << (8 * b);
      if (bits % 32 != 0) l[limbs - 1] &= (1u << (bits % 32)) - 1;
      const int sign = (in.Next() & 1) != 0 ? -1 : 1;
      big[i * stride + j] = {sign, limbs, l};
      fmpz* f = fmpz_mat_entry(m, static_cast<slong>(i), static_cast<slong>(j));
      for (size_t k = limbs; k-- > 0;) {
        fmpz_mul_2exp(f, f, 32);
        fmpz_add_ui(f, f, l[k]);
      }
      if (sign < 0) fmpz_neg(f, f);
      fits32 = fits32 && fmpz_fits_si(f) && fmpz_get_si(f) >= INT32_MIN && fmpz_get_si(f) <= INT32_MAX;
      fits64 = fits64 && fmpz_fits_si(f);
      if (fits32) a32[i * stride + j] = static_cast<int32_t>(fmpz_get_si(f));
      if (fits64) a64[i * stride + j] = fmpz_get_si(f);
    }
  fmpz_t det;
  fmpz_init(det);
  fmpz_mat_det(det, m);
  char* text = fmpz_get_str(nullptr, 10, det);
  const std::string expected = text;
  flint_free(text);

  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.progress = &StopAt;
  options.user_data = &stop;
  const std::string got = Outcome(
      [&](char** d) { return detcalc_det_exact_big(n == 0 ? nullptr : big.data(), n, stride, &options, d); });
  if (stop.at != 0 && stop.calls >= stop.at) {
    FUZZ_CHECK(got == "status " + std::to_string(DETCALC_ERROR_CANCELLED));
  } else {
    FUZZ_CHECK(got == expected);
  }
  FUZZ_CHECK(Outcome([&](char** d) {
               return detcalc_det_exact_big(n == 0 ? nullptr : big.data(), n, stride, nullptr, d);
             }) == expected);
  if (fits64) {
    FUZZ_CHECK(Outcome([&](char** d) {
                 return detcalc_det_exact64(n == 0 ? nullptr : a64.data(), n, stride, nullptr, d);
               }) == expected);
  }
  if (fits32) {
    FUZZ_CHECK(Outcome([&](char** d) {
                 return detcalc_det_exact_ex(n == 0 ? nullptr : a32.data(), n, stride, nullptr, d);
               }) == expected);
    int32_t d32 = 0;
    FUZZ_CHECK(detcalc_det32_checked(n == 0 ? nullptr : a32.data(), n, stride, &d32) == DETCALC_OK);
    fmpz_t r;
    fmpz_init(r);
    fmpz_fdiv_r_2exp(r, det, 32);
    FUZZ_CHECK(static_cast<uint32_t>(d32) == static_cast<uint32_t>(fmpz_get_ui(r)));
    fmpz_clear(r);
  }
  // Refused, never read past: a stride below the order, one whose last
  // entry overflows, a bad sign.
  if (n > 1) {
    char* decimal = nullptr;
    FUZZ_CHECK(detcalc_det_exact_big(big.data(), n, n - 1, nullptr, &decimal) == DETCALC_ERROR_ARGUMENT);
    FUZZ_CHECK(detcalc_det_exact_big(big.data(), n, SIZE_MAX / 2, nullptr, &decimal) ==
               DETCALC_ERROR_ARGUMENT);
    big[stride + 1].sign = 2 + in.Next();
    FUZZ_CHECK(detcalc_det_exact_big(big.data(), n, stride, nullptr, &decimal) == DETCALC_ERROR_ARGUMENT);
    FUZZ_CHECK(std::strstr(detcalc_error_detail(), "row 1, column 1") != nullptr);
    FUZZ_CHECK(decimal == nullptr);
  }
  fmpz_clear(det);
  fmpz_mat_clear(m);
  return 0;
}
