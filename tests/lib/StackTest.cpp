// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The stack forms of the C interface: each matrix of a stack against the
// single-matrix calls at every order the small-order code covers and past
// it, any matrix stride (0 and overlapping included), bad arguments
// (strides whose last offset overflows), and a cancelled 32-bit value that
// returns at once at a large order.
#include <detcalc/detcalc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both bounds are inclusive, and the same seed gives the same values.
std::vector<int32_t> Random(size_t size, int32_t lo, int32_t hi, unsigned seed) {
  std::mt19937 r(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  std::vector<int32_t> v(size);
  for (int32_t& x : v) x = d(r);
  return v;
}

// The decimal of sign and limbs, by repeated division by 10.
std::string Decimal(int sign, const uint32_t* limbs, size_t width) {
  // A copy, because the division below uses the number up.
  std::vector<uint32_t> m(limbs, limbs + width);
  std::string digits;
  auto zero = [&] {
    for (uint32_t x : m)
      if (x != 0) return false;
    return true;
  };
  // Sign 0 means zero whatever the limbs hold. Zero is answered here because the loop would
  // produce no digit for it.
  if (sign == 0 || zero()) return "0";
  while (!zero()) {
    uint64_t rest = 0;
    // Limbs are stored least significant first, so the division walks down from the top. As rest
    // is below 10, each quotient fits 32 bits. For limbs {0, 1}, which is 2^32, the top limb
    // leaves rest 1, then 4294967296 / 10 stores 429496729 and yields the digit 6.
    for (size_t i = m.size(); i-- > 0;) {
      const uint64_t v = (rest << 32) | m[i];
      m[i] = static_cast<uint32_t>(v / 10);
      rest = v % 10;
    }
    digits.push_back(static_cast<char>('0' + rest));
  }
  // Digits were collected units first, so the sign is added last and the reversal puts it in
  // front.
  if (sign < 0) digits.push_back('-');
  return std::string(digits.rbegin(), digits.rend());
}

struct Layout {
  size_t n, count, pad, gap;  // rows pad values apart beyond n; gap values between matrices
  int32_t lo, hi;
};

// GoogleTest finds this by its name and argument type and uses it to describe the parameter in
// failure messages.
void PrintTo(const Layout& p, std::ostream* os) {
  *os << "order " << p.n << ", " << p.count << " matrices, entries " << p.lo << ".." << p.hi;
}

class StackOf : public testing::TestWithParam<Layout> {};

TEST_P(StackOf, EveryMatrixAsTheSingleCallsGiveIt) {
  const Layout p = GetParam();
  // Both strides run from start to start, in values. Order 2 with pad 3 and gap 2 has rows 5 apart
  // and matrices 12 apart.
  const size_t rowStride = p.n + p.pad, matrixStride = p.n * rowStride + p.gap;
  // The extra value keeps the vector from being empty, so data() is a real address even for an
  // empty stack or order 0.
  std::vector<int32_t> a =
      Random(p.count * matrixStride + 1, p.lo, p.hi, static_cast<unsigned>(p.n * 31 + p.count));
  std::vector<int32_t> dets(p.count, 12345);
  ASSERT_EQ(detcalc_det32_stack(a.data(), p.count, p.n, matrixStride, rowStride, nullptr, dets.data()),
            DETCALC_OK);
  // The library sets how many limbs each result takes from the order alone, and every result in
  // the stack gets that same width.
  const size_t width = detcalc_det_exact_stack_limbs(p.n);
  ASSERT_GT(width, 0u);
  std::vector<int> signs(p.count, 7);
  // Results are filled with nonzero values beforehand, so a high limb the library failed to write
  // would change the decimal.
  std::vector<uint32_t> limbs(p.count * width, 0xdeadbeef);
  ASSERT_EQ(detcalc_det_exact_stack(a.data(), p.count, p.n, matrixStride, rowStride, nullptr, width,
                                    signs.data(), limbs.data()),
            DETCALC_OK);
  for (size_t k = 0; k < p.count; ++k) {
    const int32_t* m = a.data() + k * matrixStride;
    int32_t one = 0;
    ASSERT_EQ(detcalc_det32_checked(m, p.n, rowStride, &one), DETCALC_OK);
    EXPECT_EQ(dets[k], one) << "matrix " << k;
    char* text = nullptr;
    ASSERT_EQ(detcalc_det_exact(m, p.n, rowStride, &text), DETCALC_OK);
    EXPECT_EQ(Decimal(signs[k], limbs.data() + k * width, width), text) << "matrix " << k;
    detcalc_free(text);
  }
}

// Orders 0 to 18 come twice: full-range entries packed tightly, and entries from -2 to 2, where
// zero pivots and singular matrices are likely, with padding and gaps.
std::vector<Layout> Layouts() {
  std::vector<Layout> all;
  for (size_t n = 0; n <= 18; ++n) {
    all.push_back({n, 9, 0, 0, INT32_MIN, INT32_MAX});
    all.push_back({n, 5, 3, 2, -2, 2});
  }
  all.push_back({8, 6, 1, 0, 0, 1});
  // Entries at the negative end, where INT32_MIN has no positive counterpart in 32 bits.
  all.push_back({16, 4, 0, 0, INT32_MIN, INT32_MIN + 1});
  all.push_back({40, 2, 1, 5, INT32_MIN, INT32_MAX});
  // An empty stack: the calls must succeed with nothing to write.
  all.push_back({3, 0, 0, 0, -9, 9});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Orders, StackOf, testing::ValuesIn(Layouts()), [](const auto& info) {
  const Layout& p = info.param;
  std::string name = "n";
  name += std::to_string(p.n);
  name += "_count";
  name += std::to_string(p.count);
  name += "_pad";
  name += std::to_string(p.pad);
  // Widened before subtracting, since INT32_MAX - INT32_MIN overflows 32 bits. The order, count
  // and padding in the name keep it unique, as in n8_count6_pad1_small.
  name += static_cast<int64_t>(p.hi) - p.lo > 100 ? "_full" : "_small";
  return name;
});

TEST(Stack, RepeatedAndOverlappingMatrices) {
  // Enough for the widest case: at stride 3 the tenth matrix starts at 27 and its 25 values end
  // before index 52.
  const std::vector<int32_t> a = Random(64, INT32_MIN, INT32_MAX, 5);
  // Stride 0 gives the same matrix ten times; 1 and 3 are below the 25 values of a matrix, so
  // neighbours share entries.
  for (size_t matrixStride : {size_t{0}, size_t{1}, size_t{3}}) {
    std::vector<int32_t> dets(10);
    ASSERT_EQ(detcalc_det32_stack(a.data(), 10, 5, matrixStride, 5, nullptr, dets.data()), DETCALC_OK);
    for (size_t k = 0; k < 10; ++k) {
      int32_t one = 0;
      ASSERT_EQ(detcalc_det32_checked(a.data() + k * matrixStride, 5, 5, &one), DETCALC_OK);
      EXPECT_EQ(dets[k], one);
    }
  }
}

TEST(Stack, RejectsBadArguments) {
  int32_t block[4] = {1, 2, 3, 4};
  int32_t dets[4];
  int signs[4];
  uint32_t limbs[64];
  const size_t width = detcalc_det_exact_stack_limbs(2);
  // A size too small for the options block, so a call given it must be refused even though its
  // other arguments are good.
  detcalc_exact_options small{};
  small.size = 1;
  struct Case {
    const char* name;
    const int32_t* a;
    size_t count, n, matrixStride, rowStride;
  };
  // The last entry lies at (count - 1) * matrixStride + (n - 1) * rowStride + n - 1. With 64-bit
  // sizes, "row_stride_wraps" brings this to 0 and "matrix_stride_wraps" to 2, which look in range
  // after wrapping. At 2^62 the index still fits, but its offset in bytes, four times as large,
  // does not.
  const Case cases[] = {
      {"null_matrix", nullptr, 1, 2, 4, 2},
      {"row_stride_below_n", block, 1, 2, 4, 1},
      {"row_stride_wraps", block, 1, 2, 0, static_cast<size_t>(-1)},
      {"row_stride_2_to_62", block, 1, 2, 0, size_t{1} << 62},
      {"matrix_stride_wraps", block, 2, 2, static_cast<size_t>(-1), 2},
      {"matrix_stride_past_objects", block, 3, 2, size_t{1} << 62, 2},
      {"order_past_int32", block, 1, size_t{1} << 31, 0, size_t{1} << 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detcalc_det32_stack(c.a, c.count, c.n, c.matrixStride, c.rowStride, nullptr, dets),
              DETCALC_ERROR_ARGUMENT)
        << c.name;
    EXPECT_EQ(
        detcalc_det_exact_stack(c.a, c.count, c.n, c.matrixStride, c.rowStride, nullptr, 64, signs, limbs),
        DETCALC_ERROR_ARGUMENT)
        << c.name;
  }
  EXPECT_EQ(detcalc_det32_stack(block, 1, 2, 4, 2, nullptr, nullptr), DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(detcalc_det32_stack(block, 1, 2, 4, 2, &small, dets), DETCALC_ERROR_ARGUMENT);
  // One limb too few is refused outright, not answered with a shortened number.
  EXPECT_EQ(detcalc_det_exact_stack(block, 1, 2, 4, 2, nullptr, width - 1, signs, limbs),
            DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(detcalc_det_exact_stack(block, 1, 2, 4, 2, nullptr, width, nullptr, limbs),
            DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(detcalc_det_exact_stack(block, 1, 2, 4, 2, &small, width, signs, limbs), DETCALC_ERROR_ARGUMENT);
  // An empty stack or empty matrices need no memory at all.
  EXPECT_EQ(detcalc_det32_stack(nullptr, 0, 5, 0, 5, nullptr, nullptr), DETCALC_OK);
  // The determinant of an empty matrix is 1, so dets is still written although no entry is read.
  EXPECT_EQ(detcalc_det32_stack(nullptr, 2, 0, 0, 0, nullptr, dets), DETCALC_OK);
  EXPECT_EQ(dets[0], 1);
  // Width 0 reports an order that the stack form does not take.
  EXPECT_EQ(detcalc_det_exact_stack_limbs(size_t{1} << 40), 0u);
}

// caller must hold the id of the thread that makes the library call. onCaller, once false, stays
// false.
struct Stopper {
  std::thread::id caller;
  bool onCaller = true;
  int calls = 0;
};

// Checks both the thread and the stage on every call, then asks to stop.
int StopAtOnce(void* data, int stage, double) {
  auto* s = static_cast<Stopper*>(data);
  s->onCaller = s->onCaller && std::this_thread::get_id() == s->caller && stage == DETCALC_STAGE_STACK;
  ++s->calls;
  return 1;
}

TEST(Stack, A32BitValueOfALargeOrderStopsAtOnce) {
  // Order 2500 takes several tenths of a second in one elimination.
  const size_t n = 2500;
  const std::vector<int32_t> a = Random(n * n, INT32_MIN, INT32_MAX, 9);
  Stopper s{std::this_thread::get_id()};
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.progress = &StopAtOnce;
  options.user_data = &s;
  int32_t det = 0;
  const auto start = std::chrono::steady_clock::now();
  // With a single matrix the matrix stride is never stepped over, so 0 is accepted.
  EXPECT_EQ(detcalc_det32_stack(a.data(), 1, n, 0, n, &options, &det), DETCALC_ERROR_CANCELLED);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The copy and the first poll: a generous bound, measured near 0.03 s.
  EXPECT_LT(seconds, 0.5);
  EXPECT_EQ(s.calls, 1);
  EXPECT_TRUE(s.onCaller);
  // The library is usable at once, the abandoned elimination still running.
  int32_t small = 0;
  const int32_t two[] = {2, 1, 1, 2};
  // The options still carry the callback that stops at once, yet this order 2 stack is expected to
  // finish, with 2 * 2 - 1 * 1 = 3.
  EXPECT_EQ(detcalc_det32_stack(two, 1, 2, 0, 2, &options, &small), DETCALC_OK);
  EXPECT_EQ(small, 3);
}

}  // namespace
