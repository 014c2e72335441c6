// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Exact determinants of entries wider than 32 bits through the C interface
// (the 64-bit and the any-size forms), against FLINT's determinant; bad
// entries, the memory limit and cancellation through the same door.
#include <detcalc/detcalc.h>
#include <flint/fmpz.h>
#include <flint/fmpz_mat.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/FlintDet.h"

namespace {

// A matrix of big integers, held both as FLINT's and as the C interface's
// sign and 32-bit limbs.
class BigMatrix {
 public:
  explicit BigMatrix(size_t n) : n_(n), limbs_(n * n) { fmpz_mat_init(m_, slong(n), slong(n)); }
  ~BigMatrix() { fmpz_mat_clear(m_); }
  BigMatrix(const BigMatrix&) = delete;
  BigMatrix& operator=(const BigMatrix&) = delete;

  size_t n() const { return n_; }
  fmpz* at(size_t i, size_t j) { return fmpz_mat_entry(m_, slong(i), slong(j)); }
  const fmpz_mat_t& flint() const { return m_; }

  // The entries as the library takes them, rows `stride` entries apart.
  std::vector<detcalc_integer> Entries(size_t stride) {
    std::vector<detcalc_integer> out(n_ * stride, detcalc_integer{1, 0, nullptr});
    for (size_t i = 0; i < n_; ++i)
      for (size_t j = 0; j < n_; ++j) {
        std::vector<uint32_t>& l = limbs_[i * n_ + j];
        l.clear();
        fmpz_t mag;
        fmpz_init(mag);
        fmpz_abs(mag, at(i, j));
        while (!fmpz_is_zero(mag)) {
          l.push_back(static_cast<uint32_t>(fmpz_fdiv_ui(mag, uint64_t{1} << 32)));
          fmpz_fdiv_q_2exp(mag, mag, 32);
        }
        fmpz_clear(mag);
        out[i * stride + j] = {fmpz_sgn(at(i, j)), l.size(), l.data()};
      }
    return out;
  }

 private:
  size_t n_;
  fmpz_mat_t m_;
  std::vector<std::vector<uint32_t>> limbs_;
};

std::string Text(int status, char* decimal) {
  if (status != DETCALC_OK)
    return std::string("status ") + detcalc_strerror(status) + " " + detcalc_error_detail();
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(decimal, &detcalc_free);
  return decimal;
}

// The outcome of one call that takes the decimal's address last.
template <typename Call>
std::string Outcome(Call call) {
  char* decimal = nullptr;
  const int status = call(&decimal);
  return Text(status, decimal);
}

std::string Big(BigMatrix& m, size_t pad = 0, const detcalc_exact_options* options = nullptr) {
  const std::vector<detcalc_integer> e = m.Entries(m.n() + pad);
  char* decimal = nullptr;
  const int status =
      detcalc_det_exact_big(m.n() == 0 ? nullptr : e.data(), m.n(), m.n() + pad, options, &decimal);
  return Text(status, decimal);
}

// Entries of at most `bits` bits in magnitude, of either sign; with
// `exactBits` every entry's magnitude has exactly that many.
void Random(BigMatrix& m, int bits, std::mt19937_64& rng, bool exactBits = false) {
  flint_rand_t state;
  flint_randinit(state);
  _flint_rand_init_gmp(state);
  for (size_t i = 0; i < m.n(); ++i)
    for (size_t j = 0; j < m.n(); ++j) {
      fmpz_randbits(m.at(i, j), state, bits);  // random sign, at most `bits` bits
      if (exactBits) fmpz_setbit(m.at(i, j), static_cast<ulong>(bits - 1));
      if (rng() & 1) fmpz_neg(m.at(i, j), m.at(i, j));
    }
  flint_randclear(state);
}

enum class Shape { Random, Rank, Unimodular };

struct WideCase {
  const char* name;
  size_t n;
  int bits;
  Shape shape;
  size_t rank;  // for Shape::Rank
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideDeterminant : public ::testing::TestWithParam<WideCase> {};

// The any-size form gives FLINT's value at every width, with and without a
// row stride beyond the order; rank-deficient matrices give 0, products of
// unit triangular matrices with huge entries give 1.
TEST_P(WideDeterminant, AgreesWithFlint) {
  const WideCase& c = GetParam();
  std::mt19937_64 rng(c.n * 131 + c.bits);
  BigMatrix m(c.n);
  if (c.shape == Shape::Random) {
    Random(m, c.bits, rng, true);
  } else if (c.shape == Shape::Rank) {
    // rank rows of random entries, the others integer combinations of them.
    BigMatrix basis(c.n);
    Random(basis, c.bits, rng);
    for (size_t i = 0; i < c.n; ++i) {
      std::vector<slong> factor(c.rank);
      for (slong& f : factor) f = slong(rng() % 7) - 3;
      for (size_t j = 0; j < c.n; ++j) {
        if (i < c.rank) {
          fmpz_set(m.at(i, j), basis.at(i, j));
        } else {
          for (size_t k = 0; k < c.rank; ++k) fmpz_addmul_si(m.at(i, j), basis.at(k, j), factor[k]);
        }
      }
    }
    // Mix the rows so that the dependent ones are not last.
    for (size_t i = 0; i + 1 < c.n; ++i)
      fmpz_mat_swap_rows(const_cast<fmpz_mat_struct*>(m.flint()), nullptr, slong(i),
                         slong(rng() % (c.n - i) + i));
  } else {
    // L U with L unit lower and U unit upper triangular, of wide entries.
    BigMatrix l(c.n), u(c.n);
    Random(l, c.bits, rng);
    Random(u, c.bits, rng);
    for (size_t i = 0; i < c.n; ++i)
      for (size_t j = 0; j < c.n; ++j) {
        if (j > i) fmpz_zero(l.at(i, j));
        if (j < i) fmpz_zero(u.at(i, j));
        if (i == j) fmpz_one(l.at(i, j)), fmpz_one(u.at(i, j));
      }
    fmpz_mat_mul(const_cast<fmpz_mat_struct*>(m.flint()), l.flint(), u.flint());
  }
  const std::string expected = detcalc::testing::FlintDetDecimal(m.flint());
  if (c.shape == Shape::Rank) {
    EXPECT_EQ(expected, "0");
  }
  if (c.shape == Shape::Unimodular) {
    EXPECT_EQ(expected, "1");
  }
  EXPECT_EQ(Big(m), expected);
  EXPECT_EQ(Big(m, 3), expected);
  if (c.bits <= 63) {
    std::vector<int64_t> a(c.n * c.n);
    for (size_t i = 0; i < c.n; ++i)
      for (size_t j = 0; j < c.n; ++j) a[i * c.n + j] = fmpz_get_si(m.at(i, j));
    char* decimal = nullptr;
    const int status = detcalc_det_exact64(c.n == 0 ? nullptr : a.data(), c.n, c.n, nullptr, &decimal);
    EXPECT_EQ(Text(status, decimal), expected) << "64-bit form";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WideDeterminant,
    ::testing::Values(
        WideCase{"empty", 0, 64, Shape::Random, 0}, WideCase{"one_3000", 1, 3000, Shape::Random, 0},
        WideCase{"two_65", 2, 65, Shape::Random, 0}, WideCase{"two_3000", 2, 3000, Shape::Random, 0},
        WideCase{"n9_33", 9, 33, Shape::Random, 0}, WideCase{"n9_63", 9, 63, Shape::Random, 0},
        WideCase{"n9_64", 9, 64, Shape::Random, 0}, WideCase{"n9_65", 9, 65, Shape::Random, 0},
        WideCase{"n9_200", 9, 200, Shape::Random, 0}, WideCase{"n9_3000", 9, 3000, Shape::Random, 0},
        WideCase{"n40_33", 40, 33, Shape::Random, 0}, WideCase{"n40_63", 40, 63, Shape::Random, 0},
        WideCase{"n40_64", 40, 64, Shape::Random, 0}, WideCase{"n40_65", 40, 65, Shape::Random, 0},
        WideCase{"n40_200", 40, 200, Shape::Random, 0}, WideCase{"n12_3000", 12, 3000, Shape::Random, 0},
        WideCase{"n90_64", 90, 64, Shape::Random, 0}, WideCase{"n90_200", 90, 200, Shape::Random, 0},
        WideCase{"rank0of6", 6, 200, Shape::Rank, 0}, WideCase{"rank1of6", 6, 200, Shape::Rank, 1},
        WideCase{"rank3of6", 6, 64, Shape::Rank, 3}, WideCase{"rank5of6", 6, 3000, Shape::Rank, 5},
        WideCase{"rank29of30", 30, 65, Shape::Rank, 29}, WideCase{"rank69of70", 70, 64, Shape::Rank, 69},
        WideCase{"unimodular8_3000", 8, 3000, Shape::Unimodular, 0},
        WideCase{"unimodular80_64", 80, 64, Shape::Unimodular, 0},
        WideCase{"unimodular30_200", 30, 200, Shape::Unimodular, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Narrow values in the wide forms take the 32-bit method, and the extremes
// of each width are read right.
TEST(WideEntries, ExtremesOfEachForm) {
  const int64_t a[4] = {INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN};
  // 2^126 - (2^63 - 1)^2 = 2^64 - 1
  EXPECT_EQ(Outcome([&](char** d) { return detcalc_det_exact64(a, 2, 2, nullptr, d); }),
            "18446744073709551615");
  const int64_t small[4] = {2, 0, 0, 3};
  EXPECT_EQ(Outcome([&](char** d) { return detcalc_det_exact64(small, 2, 2, nullptr, d); }), "6");
  // 2^70 and -2^32 with leading zero limbs; sign 0 is 0 whatever the limbs.
  const uint32_t p70[] = {0, 0, 64, 0, 0}, p32[] = {0, 1}, junk[] = {5};
  const detcalc_integer big[4] = {{1, 5, p70}, {0, 1, junk}, {0, 0, nullptr}, {-1, 2, p32}};
  EXPECT_EQ(Outcome([&](char** d) { return detcalc_det_exact_big(big, 2, 2, nullptr, d); }),
            "-5070602400912917605986812821504");
}

// A bad entry is refused with its place; so is an options block of the
// wrong size, naming the field.
TEST(WideEntries, BadEntriesNameRowAndColumn) {
  const uint32_t one[] = {1};
  detcalc_integer a[4] = {{1, 1, one}, {1, 1, one}, {1, 1, one}, {1, 1, one}};
  char* decimal = nullptr;
  a[3] = {7, 1, one};
  EXPECT_EQ(detcalc_det_exact_big(a, 2, 2, nullptr, &decimal), DETCALC_ERROR_ARGUMENT);
  EXPECT_STREQ(detcalc_error_detail(), "row 1, column 1: sign is 7, not -1, 0 or 1");
  a[3] = {1, 1, one};
  a[2] = {-1, 3, nullptr};
  EXPECT_EQ(detcalc_det_exact_big(a, 2, 2, nullptr, &decimal), DETCALC_ERROR_ARGUMENT);
  EXPECT_STREQ(detcalc_error_detail(), "row 1, column 0: limbs is NULL with count 3");
  EXPECT_EQ(decimal, nullptr);
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.size = 0;
  const int32_t m[1] = {1};
  EXPECT_EQ(detcalc_det_exact_ex(m, 1, 1, &options, &decimal), DETCALC_ERROR_ARGUMENT);
  EXPECT_NE(std::string(detcalc_error_detail()).find("options->size is 0"), std::string::npos)
      << detcalc_error_detail();
  // A success leaves no detail behind.
  EXPECT_EQ(Outcome([&](char** d) { return detcalc_det_exact(m, 1, 1, d); }), "1");
  EXPECT_STREQ(detcalc_error_detail(), "");
}

// A row stride whose last entry's place overflows, or lands past the
// largest object, is refused for every form, never read through.
TEST(WideEntries, StridesPastTheAddressSpaceAreRefused) {
  const int32_t a[4] = {1, 2, 3, 4};
  const int64_t a64[4] = {1, 2, 3, 4};
  const uint32_t one[] = {1};
  const detcalc_integer big[4] = {{1, 1, one}, {1, 1, one}, {1, 1, one}, {1, 1, one}};
  for (const size_t stride : {SIZE_MAX, size_t{1} << 62, SIZE_MAX / 4 + 1}) {
    int32_t det = 7;
    EXPECT_EQ(detcalc_det32_checked(a, 2, stride, &det), DETCALC_ERROR_ARGUMENT) << stride;
    EXPECT_EQ(det, 7);
    char* decimal = nullptr;
    EXPECT_EQ(detcalc_det_exact(a, 2, stride, &decimal), DETCALC_ERROR_ARGUMENT) << stride;
    EXPECT_EQ(detcalc_det_exact64(a64, 2, stride, nullptr, &decimal), DETCALC_ERROR_ARGUMENT) << stride;
    EXPECT_EQ(detcalc_det_exact_big(big, 2, stride, nullptr, &decimal), DETCALC_ERROR_ARGUMENT) << stride;
    EXPECT_EQ(decimal, nullptr);
  }
}

// The memory estimate is applied at the door: a limit below it refuses the
// computation before it starts, for every form.
TEST(WideEntries, MemoryLimitRefusesBeforeStarting) {
  std::mt19937_64 rng(5);
  BigMatrix m(30);
  Random(m, 300, rng);
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.memory_limit = 1 << 20;
  EXPECT_EQ(Big(m, 0, &options).substr(0, 21), "status Out of memory.");
  EXPECT_NE(std::string(detcalc_error_detail()).find("order 30 needs about"), std::string::npos);
  options.memory_limit = uint64_t{1} << 40;
  EXPECT_EQ(Big(m, 0, &options), detcalc::testing::FlintDetDecimal(m.flint()));
}

// A progress callback stops a wide computation at any of its calls, and
// the next computation is unharmed.
TEST(WideEntries, CancelledAtEveryStage) {
  std::mt19937_64 rng(9);
  for (const auto& [n, bits] : {std::pair<size_t, int>{120, 64}, {20, 2000}}) {
    BigMatrix m(n);
    Random(m, bits, rng);
    struct Count {
      int calls = 0, stopAt = 0;
    } count;
    detcalc_exact_options options;
    detcalc_exact_options_init(&options);
    options.user_data = &count;
    options.progress = [](void* user, int, double) -> int {
      auto& c = *static_cast<Count*>(user);
      return ++c.calls >= c.stopAt ? 1 : 0;
    };
    for (const int stopAt : {1, 2, 3}) {
      count = {0, stopAt};
      EXPECT_EQ(Big(m, 0, &options), std::string("status Cancelled. "));
    }
    EXPECT_EQ(Big(m), detcalc::testing::FlintDetDecimal(m.flint()));
  }
}

// The progress callback hears the start, each change of stage and at most
// 20 calls a second besides, however often the method checks.
TEST(WideEntries, ProgressIsThrottled) {
  std::mt19937_64 rng(3);
  std::vector<int32_t> a(300 * 300);
  for (int32_t& v : a) v = static_cast<int32_t>(rng());
  struct Calls {
    int count = 0, changes = 0, last = -1;
  } calls;
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.user_data = &calls;
  options.progress = [](void* user, int stage, double) -> int {
    auto& c = *static_cast<Calls*>(user);
    ++c.count;
    if (stage != c.last) ++c.changes;
    c.last = stage;
    return 0;
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Outcome([&](char** d) {
              return detcalc_det_exact_ex(a.data(), 300, 300, &options, d);
            }).substr(0, 1) != "s",
            true);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(calls.count, calls.changes + static_cast<int>(seconds / 0.05) + 1)
      << calls.count << " calls in " << seconds << " s";
}

// A caller's thread with a small stack (16 KiB) still gets its values, its
// progress calls on itself, and its stop: the big-integer steps run where
// there is room.
TEST(WideEntries, SmallCallerStack) {
  // The thread does nothing but call the library: what it needs is ready.
  struct Job {
    std::vector<int32_t> a;
    detcalc_exact_options options{};
    int status = 0, stopStatus = 0;
    char* value = nullptr;
    char* stopped = nullptr;
    bool progressOnCaller = true;
    pthread_t caller{};
  } job;
  std::mt19937_64 rng(11);
  job.a.resize(1500 * 1500);
  for (int32_t& v : job.a) v = static_cast<int32_t>(rng());
  detcalc_exact_options_init(&job.options);
  job.options.user_data = &job;
  const auto run = [](void* p) -> void* {
    auto& j = *static_cast<Job*>(p);
    j.caller = pthread_self();
    j.options.progress = [](void* user, int, double) -> int {
      auto& jj = *static_cast<Job*>(user);
      if (!pthread_equal(pthread_self(), jj.caller)) jj.progressOnCaller = false;
      return 0;
    };
    j.status = detcalc_det_exact_ex(j.a.data(), 120, 1500, &j.options, &j.value);
    j.options.progress = [](void*, int, double) -> int { return 1; };
    j.stopStatus = detcalc_det_exact_ex(j.a.data(), 1500, 1500, &j.options, &j.stopped);
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own frames take more than the 16 KiB: still far below
  // what the big integers need.
  constexpr size_t kStack = 128 * 1024;
#else
  constexpr size_t kStack = 16 * 1024;
#endif
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const std::string value = Text(job.status, job.value);
  EXPECT_GT(value.size(), 1000u) << value;
  EXPECT_TRUE(job.progressOnCaller);
  EXPECT_EQ(job.stopStatus, DETCALC_ERROR_CANCELLED);
  EXPECT_EQ(job.stopped, nullptr);
}

}  // namespace
