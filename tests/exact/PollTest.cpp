// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A stop asked while one of the exact method's long steps runs (an
// elimination modulo p, the orthogonalisation bound, the rank profile of a
// singular matrix) ends that step at its next block instead of after it.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exact/Exact.h"
#include "exact/ModularKernel.h"
#include "exact/OrthogonalBound.h"
#include "exact/Watch.h"
#include "tests/support/FailingShare.h"

namespace detcalc {
namespace {

std::vector<int32_t> RandomEntries(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> value(INT32_MIN, INT32_MAX);
  std::vector<int32_t> a(n * n);
  for (auto& v : a) v = value(rng);
  return a;
}

struct Stopped {};

// A poll that counts its calls and throws at the `stopAt`-th (never at 0).
struct CountingPoll {
  int calls = 0;
  int stopAt = 0;
  modular::Poll Get() {
    return {[](void* self) {
              auto& poll = *static_cast<CountingPoll*>(self);
              if (++poll.calls == poll.stopAt) throw Stopped();
            },
            this};
  }
};

constexpr uint32_t kPrime = 8388593;  // below 2^23

// Each long step: its value with a poll that never stops, and without one.
struct LongStep {
  const char* name;
  std::function<int64_t(const std::vector<int32_t>& a, size_t n, const modular::Poll& poll)> run;
};

void PrintTo(const LongStep& s, std::ostream* os) { *os << s.name; }

class PolledStep : public ::testing::TestWithParam<LongStep> {};

// The step asks its poll once per block or column, goes on while it
// returns, and ends with the poll's exception at whichever call throws,
// from the first to the last.
TEST_P(PolledStep, StopsAtAnyPollAndOtherwiseGivesTheSameValue) {
  constexpr size_t n = 300;  // several blocks of 64
  const std::vector<int32_t> a = RandomEntries(n, 3);
  const int64_t unpolled = GetParam().run(a, n, {});
  CountingPoll counting;
  EXPECT_EQ(GetParam().run(a, n, counting.Get()), unpolled);
  const int calls = counting.calls;
  ASSERT_GE(calls, 5) << "asked once per block at least";
  for (const int stopAt : {1, 2, calls / 2, calls}) {
    CountingPoll stopping;
    stopping.stopAt = stopAt;
    EXPECT_THROW(GetParam().run(a, n, stopping.Get()), Stopped) << "stop at call " << stopAt;
    EXPECT_EQ(stopping.calls, stopAt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exact, PolledStep,
    ::testing::Values(
        LongStep{"Factor",
                 [](const std::vector<int32_t>& a, size_t n, const modular::Poll& poll) -> int64_t {
                   modular::Lu lu(n, kPrime, InstructionSet::Auto);
                   modular::Load(a.data(), n, lu);
                   return modular::Factor(lu, poll);
                 }},
        LongStep{"RankProfile",
                 [](const std::vector<int32_t>& a, size_t n, const modular::Poll& poll) -> int64_t {
                   modular::Lu lu(n, kPrime, InstructionSet::Auto);
                   modular::Load(a.data(), n, lu);
                   std::vector<int32_t> rows(n), cols(n);
                   return static_cast<int64_t>(
                       modular::RankProfile(lu.a, kPrime, rows.data(), cols.data(), poll));
                 }},
        LongStep{"OrthogonalBits",
                 [](const std::vector<int32_t>& a, size_t n, const modular::Poll& poll) {
                   return bound::OrthogonalBits(a.data(), n, InstructionSet::Auto, poll);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// On the thread that started the computation, a poll between blocks asks
// the monitor again with the last progress reported (at most once per short
// period); on any other thread it only reads the stop.
TEST(WatchPoll, AsksTheMonitorOnlyOnTheCallingThread) {
  std::vector<ExactProgress> heard;
  bool refuse = false;
  const ExactMonitor monitor = [&](const ExactProgress& p) {
    heard.push_back(p);
    return !refuse;
  };
  exact::Watch watch(monitor);
  watch.Check(ExactStage::Lifting, 0.25);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  watch.Poll()();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].stage, ExactStage::Lifting);
  EXPECT_EQ(heard[1].done, 0.25);

  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Whether a poll on another thread ends that thread.
  const auto otherThreadStops = [&] {
    bool threw = false;
    std::thread([&] {
      try {
        watch.Poll()();
      } catch (const ExactCancelled&) {
        threw = true;
      }
    }).join();
    return threw;
  };
  EXPECT_FALSE(otherThreadStops());
  EXPECT_EQ(heard.size(), 2u) << "the monitor is called on the calling thread alone";

  refuse = true;
  EXPECT_THROW(watch.Poll()(), ExactCancelled);
  EXPECT_TRUE(otherThreadStops()) << "once stopped, every thread ends at its next poll";
}

// Through the whole method: a monitor that refuses from the first call after
// the lifting has begun, at an order where the factorisation modulo p that
// starts it is long. It is asked again from within that factorisation, and
// the stop lands there: before the lifting's own steps, whose first share of
// work is made to fail here so that a stop landing only there shows as
// std::bad_alloc instead of ExactCancelled.
TEST(WatchPoll, StopDuringTheFirstFactorisationLandsWithinIt) {
  constexpr int32_t n = 1200;
  const std::vector<int32_t> a = RandomEntries(n, 5);
  Tmatr m = Tmatr::Zero(n, n);
  for (int32_t i = 0; i < n; ++i) std::copy(a.begin() + i * n, a.begin() + (i + 1) * n, m[i].begin());
  bool lifting = false;
  int refusals = 0;
  const ExactMonitor monitor = [&](const ExactProgress& p) {
    if (lifting || refusals > 0) {
      EXPECT_EQ(p.stage, ExactStage::Lifting);
      return ++refusals, false;
    }
    lifting = p.stage == ExactStage::Lifting;
    return true;
  };
  testing::failingShare = 1;
  EXPECT_THROW(ExactDetDecimal(m, n, monitor), ExactCancelled);
  testing::failingShare = -1;
  EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace detcalc
