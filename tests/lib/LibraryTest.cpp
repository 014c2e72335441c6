// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The C interface of libdetcalc: values against known determinants and the
// engine, row strides, order 0, every error status, cancellation, and many
// threads at once.
#include <detcalc/detcalc.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/Det.h"
#include "exact/Exact.h"
#include "engine/Tmatr.h"

namespace {

using Rows = std::vector<std::vector<int32_t>>;

// The rows laid out `pad` values apart beyond the order, the padding filled
// with values that would change the result if they were read.
struct Laid {
  // Row i starts at values[i * stride]. The vector holds n * stride values, so the last row has
  // its padding too, and order 0 leaves it empty.
  std::vector<int32_t> values;
  size_t n = 0;
  // Counted in values, not bytes, and at least n.
  size_t stride = 0;
};

Laid Lay(const Rows& rows, size_t pad) {
  Laid l;
  l.n = rows.size();
  l.stride = l.n + pad;
  // Every place starts as 977 and the loops below overwrite just the first n of each row. With n =
  // 2 and pad = 1 there are 6 values, and indexes 2 and 5 keep the 977.
  l.values.assign(l.n * l.stride, 977);
  for (size_t i = 0; i < l.n; ++i)
    for (size_t j = 0; j < l.n; ++j) l.values[i * l.stride + j] = rows[i][j];
  return l;
}

// Gives the decimal, or on failure the status message, so a comparison with an expected number
// fails with readable text. It also checks that a failed call leaves the output pointer null.
std::string Exact(const Laid& l, int* status = nullptr) {
  char* text = nullptr;
  // Order 0 passes an explicit null, because data() of an empty vector may or may not be null.
  const int s = detcalc_det_exact(l.n == 0 ? nullptr : l.values.data(), l.n, l.stride, &text);
  if (status != nullptr) *status = s;
  if (s != DETCALC_OK) {
    EXPECT_EQ(text, nullptr);
    return detcalc_strerror(s);
  }
  // The library allocated the text, so detcalc_free releases it, after the returned string has
  // been copied from it.
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
  return owned.get();
}

// det32 is the exact value reduced modulo 2^32 into the signed range, so the two columns differ
// once the exact value leaves 32 bits.
struct Known {
  const char* name;
  Rows rows;
  int32_t det32;
  const char* exact;
};

class KnownDeterminant : public ::testing::TestWithParam<Known> {};

TEST_P(KnownDeterminant, BothValuesAtEveryRowStride) {
  const Known& k = GetParam();
  for (size_t pad : {size_t{0}, size_t{1}, size_t{13}}) {
    const Laid l = Lay(k.rows, pad);
    const int32_t* a = l.n == 0 ? nullptr : l.values.data();
    EXPECT_EQ(detcalc_det32(a, l.n, l.stride), k.det32) << "padding " << pad;
    int32_t checked = 0;
    EXPECT_EQ(detcalc_det32_checked(a, l.n, l.stride, &checked), DETCALC_OK);
    EXPECT_EQ(checked, k.det32);
    int status = 0;
    EXPECT_EQ(Exact(l, &status), k.exact) << "padding " << pad;
    EXPECT_EQ(status, DETCALC_OK);
  }
}

const int32_t kMin = INT32_MIN, kMax = INT32_MAX;

// The wrapping rows by hand: 65536 * 65536 = 2^32 leaves 0; 32768 * 65536 = 2^31 leaves INT32_MIN;
// for "extremes", 2^62 - (2^31 - 1)^2 = 2^32 - 1, which leaves -1.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownDeterminant,
    ::testing::Values(Known{"empty", {}, 1, "1"}, Known{"one", {{7}}, 7, "7"},
                      Known{"one_min", {{kMin}}, kMin, "-2147483648"},
                      Known{"two", {{1, 2}, {3, 4}}, -2, "-2"}, Known{"swap", {{0, 1}, {1, 0}}, -1, "-1"},
                      Known{"singular", {{2, 0, 1}, {1, 3, 2}, {1, 1, 1}}, 0, "0"},
                      Known{"four", {{1, 2, 3, 4}, {5, 6, 7, 8}, {2, 6, 4, 8}, {3, 1, 1, 2}}, 72, "72"},
                      Known{"wraps_to_zero", {{65536, 0}, {0, 65536}}, 0, "4294967296"},
                      Known{"wraps_to_min", {{32768, 0}, {0, 65536}}, kMin, "2147483648"},
                      Known{"extremes", {{kMin, kMax}, {kMax, kMin}}, -1, "4294967295"},
                      Known{"min_squared", {{kMin, 0}, {0, kMin}}, 0, "4611686018427387904"},
                      Known{"rows_equal", {{kMax, kMin, 5}, {kMax, kMin, 5}, {1, 2, 3}}, 0, "0"}),
    [](const ::testing::TestParamInfo<Known>& info) { return info.param.name; });

// Random matrices at orders where the engine changes method: the library
// gives the engine's 32-bit value, and an exact value that reduces to it.
TEST(Library, AgreesWithTheEngine) {
  // The fixed seed gives the same matrices on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int32_t n : {1, 2, 3, 5, 16, 17, 64, 130}) {
    for (int64_t range : {int64_t{3}, int64_t{kMax}}) {
      // The lower bound is one further from zero than the upper: range 3 draws -4 to 3, and kMax
      // draws the whole int32_t range, INT32_MIN included.
      std::uniform_int_distribution<int64_t> value(-range - 1, range);
      Rows rows(n, std::vector<int32_t>(n));
      detcalc::Tmatr m = detcalc::Tmatr::Zero(n, n);
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) m[i][j] = rows[i][j] = static_cast<int32_t>(value(rng));
      const Laid l = Lay(rows, 3);
      EXPECT_EQ(detcalc_det32(l.values.data(), l.n, l.stride), detcalc::Det(m, n)) << n;
      EXPECT_EQ(Exact(l), detcalc::ExactDetDecimal(m, n)) << n;
    }
  }
}

TEST(Library, RejectsBadArguments) {
  const int32_t a[4] = {1, 2, 3, 4};
  char* text = reinterpret_cast<char*>(&text);  // not null: must become null
  EXPECT_EQ(detcalc_det_exact(nullptr, 2, 2, &text), DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(detcalc_det_exact(a, 2, 1, &text), DETCALC_ERROR_ARGUMENT);
  // The array has four values, so this order must be refused from the numbers alone, before an
  // entry is read.
  EXPECT_EQ(detcalc_det_exact(a, size_t{INT32_MAX} + 1, size_t{INT32_MAX} + 1, &text),
            DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(detcalc_det_exact(a, 2, 2, nullptr), DETCALC_ERROR_ARGUMENT);
  detcalc_exact_options old{};
  old.size = sizeof(size_t);  // from a caller that never called the init function
  EXPECT_EQ(detcalc_det_exact_ex(a, 2, 2, &old, &text), DETCALC_ERROR_ARGUMENT);

  int32_t det = 5;
  EXPECT_EQ(detcalc_det32_checked(a, 2, 1, &det), DETCALC_ERROR_ARGUMENT);
  EXPECT_EQ(detcalc_det32_checked(a, 2, 2, nullptr), DETCALC_ERROR_ARGUMENT);
  // A refused 32-bit call leaves its output as it was, whereas the exact call above sets its own
  // to null.
  EXPECT_EQ(det, 5);
  // This form returns no status, and 0 is also a valid determinant, so errno tells the two apart.
  // It is cleared first because a success leaves it untouched.
  errno = 0;
  EXPECT_EQ(detcalc_det32(nullptr, 3, 3), 0);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(detcalc_det32(a, 2, 2), -2);
  EXPECT_EQ(errno, 0);
}

TEST(Library, NamesEveryStatus) {
  EXPECT_STREQ(detcalc_strerror(DETCALC_ERROR_NO_MEMORY), "Out of memory.");
  EXPECT_STREQ(detcalc_strerror(DETCALC_ERROR_ARGUMENT), "Bad argument.");
  EXPECT_STREQ(detcalc_strerror(DETCALC_ERROR_CANCELLED), "Cancelled.");
  EXPECT_STREQ(detcalc_strerror(DETCALC_ERROR_UNAVAILABLE), "The exact arithmetic module cannot be loaded.");
  EXPECT_STREQ(detcalc_strerror(12345), "Unknown error.");
  EXPECT_STREQ(detcalc_version(), DETCALC_VERSION_STRING);
  EXPECT_EQ(DETCALC_VERSION,
            DETCALC_VERSION_MAJOR * 10000 + DETCALC_VERSION_MINOR * 100 + DETCALC_VERSION_PATCH);
}

// The cast wraps the generator's 32 unsigned bits into the whole int32_t range. Equal seeds give
// equal matrices.
Rows RandomRows(size_t n, uint64_t seed) {
  std::mt19937 rng(static_cast<uint32_t>(seed));
  Rows rows(n, std::vector<int32_t>(n));
  for (auto& row : rows)
    for (auto& v : row) v = static_cast<int32_t>(rng());
  return rows;
}

// State for CountAndStop, passed through user_data. One object serves one computation, as calls is
// not reset.
struct Stopper {
  int stopAfter;  // calls answered with "go on" before the one that stops
  int calls = 0;
  int lastStage = -1;
  bool doneInRange = true;
};

// A nonzero answer asks the library to stop. The count is compared before it is raised: with
// stopAfter = 1 the first call answers 0, the second 1, and calls ends at 2.
int CountAndStop(void* data, int stage, double done) {
  auto* s = static_cast<Stopper*>(data);
  s->lastStage = stage;
  // Written as a negated condition so that a NaN, for which each comparison is false, also counts
  // as out of range.
  if (!(done == -1 || (done >= 0 && done <= 1))) s->doneInRange = false;
  return s->calls++ >= s->stopAfter ? 1 : 0;
}

TEST(Library, ProgressSeesStagesAndCanStop) {
  const Laid l = Lay(RandomRows(150, 1), 0);
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.progress = &CountAndStop;

  // A threshold no run reaches, so this run completes and its count shows how many calls there are
  // to stop at.
  Stopper never{1 << 30};
  options.user_data = &never;
  char* text = nullptr;
  ASSERT_EQ(detcalc_det_exact_ex(l.values.data(), l.n, l.stride, &options, &text), DETCALC_OK);
  const std::string full = text;
  detcalc_free(text);
  EXPECT_EQ(full, Exact(l));
  // At least three calls are needed for the loop below to have a second call to stop at.
  EXPECT_GT(never.calls, 2);
  EXPECT_TRUE(never.doneInRange);

  // How many calls a whole run makes depends on its threads' timing; a
  // quarter of them is always reached.
  for (int stopAfter : {0, 1, never.calls / 4}) {
    Stopper stop{stopAfter};
    options.user_data = &stop;
    // Not null again, so the null seen afterwards must have been written by the cancelled call.
    text = reinterpret_cast<char*>(&text);
    EXPECT_EQ(detcalc_det_exact_ex(l.values.data(), l.n, l.stride, &options, &text), DETCALC_ERROR_CANCELLED)
        << "stopping at call " << stopAfter;
    EXPECT_EQ(text, nullptr);
    // The one extra call is the one that answered "stop"; a higher count would mean the callback
    // was used after that.
    EXPECT_EQ(stop.calls, stopAfter + 1) << "asked again after stopping";
  }
  // Order 0 asks once too, so a caller's stop works at every order.
  Stopper first{0};
  options.user_data = &first;
  EXPECT_EQ(detcalc_det_exact_ex(nullptr, 0, 0, &options, &text), DETCALC_ERROR_CANCELLED);
}

// Several threads computing at once, each a different matrix, get what one
// thread alone gets; cancelling one of them leaves the others alone.
TEST(Library, ThreadsComputeAtOnce) {
  constexpr int kThreads = 6;
  std::vector<Laid> inputs;
  std::vector<std::string> alone;
  std::vector<int32_t> alone32;
  for (int t = 0; t < kThreads; ++t) {
    // Orders run from 60 to 95 and paddings from 0 to 5, so a thread that picked up another's
    // matrix or stride would give a different value.
    inputs.push_back(Lay(RandomRows(60 + 7 * t, 100 + t), t));
    alone.push_back(Exact(inputs.back()));
    alone32.push_back(detcalc_det32(inputs.back().values.data(), inputs.back().n, inputs.back().stride));
  }
  std::vector<std::string> got(kThreads);
  std::vector<int32_t> got32(kThreads);
  std::vector<int> cancelled(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. Everything else is shared by
    // reference: each thread writes just its own elements, and no vector is resized while threads
    // run, so no lock is needed.
    threads.emplace_back([&, t] {
      // Each thread waits until all six have started, so that the computations overlap instead of
      // running one after another.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 3; ++round) {
        got32[t] = detcalc_det32(inputs[t].values.data(), inputs[t].n, inputs[t].stride);
        got[t] = Exact(inputs[t]);
        detcalc_exact_options options;
        detcalc_exact_options_init(&options);
        // A new Stopper for each round stops at its first call, and being local to the thread it
        // is not shared.
        Stopper stop{0};
        options.progress = &CountAndStop;
        options.user_data = &stop;
        char* text = nullptr;
        cancelled[t] += detcalc_det_exact_ex(inputs[t].values.data(), inputs[t].n, inputs[t].stride, &options,
                                             &text) == DETCALC_ERROR_CANCELLED;
      }
    });
  }
  // Joining first makes the threads' plain writes visible here, and all checks on them run
  // afterwards.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[t], alone[t]) << t;
    EXPECT_EQ(got32[t], alone32[t]) << t;
    // One cancelled call in each of the three rounds.
    EXPECT_EQ(cancelled[t], 3) << t;
  }
}

}  // namespace
