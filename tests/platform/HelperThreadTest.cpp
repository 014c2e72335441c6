// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/HelperThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace detcalc {
namespace {

using namespace std::chrono_literals;

// Which part throws, and what reaches the caller of Share. The helper's part
// ends late, so a Share that returned or threw before the helper was done
// would be seen.
struct FailureCase {
  const char* name;
  bool helperThrows;
  bool callerThrows;
  const char* reaches;  // the message caught, "" for none
};

class HelperFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HelperFailure, ReachesTheCallerOnceTheHelperIsDone) {
  const FailureCase& c = GetParam();
  HelperThread helper;
  ASSERT_TRUE(helper.Running());
  for (const Unbegun unbegun : {Unbegun::Await, Unbegun::Revoke}) {
    std::atomic<bool> helperBegan{false}, helperEnded{false}, callerRan{false};
    std::string caught;
    try {
      helper.Share(
          [&] {
            helperBegan = true;
            std::this_thread::sleep_for(20ms);
            helperEnded = true;
            if (c.helperThrows) throw std::runtime_error("helper");
          },
          [&] {
            callerRan = true;
            // Give the helper time to begin, so that its part is not revoked.
            for (int i = 0; i < 2000 && !helperBegan; ++i) std::this_thread::sleep_for(1ms);
            if (c.callerThrows) throw std::runtime_error("caller");
          },
          unbegun);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_TRUE(callerRan) << c.name;
    EXPECT_EQ(caught, c.reaches) << c.name;
    EXPECT_EQ(helperEnded.load(), helperBegan.load()) << c.name << ": helper still running";
  }
  // Nothing of a failure stays behind for the next task.
  std::atomic<int> parts{0};
  helper.Share([&] { ++parts; }, [&] { ++parts; }, Unbegun::Await);
  EXPECT_EQ(parts, 2) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Parts, HelperFailure,
                         ::testing::Values(FailureCase{"neither", false, false, ""},
                                           FailureCase{"helperOnly", true, false, "helper"},
                                           FailureCase{"callerOnly", false, true, "caller"},
                                           FailureCase{"both", true, true, "caller"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A helper held off its core: the task it has not begun is revoked and never
// runs later, or awaited; either way the next task is its own.
std::atomic<bool> gateOpen{false};

std::thread HeldBack(void (*body)(void*), void* arg) {
  return std::thread([body, arg] {
    while (!gateOpen) std::this_thread::sleep_for(1ms);
    body(arg);
  });
}

TEST(HelperThread, TaskNotBegunIsRevokedOrAwaited) {
  gateOpen = false;
  HelperThread helper(true, &HeldBack);
  ASSERT_TRUE(helper.Running());
  int revokedRuns = 0, callerRuns = 0;
  helper.Share([&] { ++revokedRuns; }, [&] { ++callerRuns; }, Unbegun::Revoke);
  EXPECT_EQ(callerRuns, 1);
  EXPECT_EQ(revokedRuns, 0);

  int awaitedRuns = 0;
  helper.Share([&] { ++awaitedRuns; }, [&] { gateOpen = true; }, Unbegun::Await);
  EXPECT_EQ(awaitedRuns, 1);
  EXPECT_EQ(revokedRuns, 0) << "a revoked task ran after all";
}

TEST(HelperThread, CallersFailureRevokesATaskNotBegun) {
  gateOpen = false;
  HelperThread helper(true, &HeldBack);
  ASSERT_TRUE(helper.Running());
  int lateRuns = 0;
  EXPECT_THROW(helper.Share([&] { ++lateRuns; }, [] { throw std::runtime_error("caller"); }, Unbegun::Await),
               std::runtime_error);
  gateOpen = true;
  int parts = 0;
  helper.Share([&] { ++parts; }, [&] { ++parts; }, Unbegun::Await);
  EXPECT_EQ(parts, 2);
  EXPECT_EQ(lateRuns, 0) << "the task of a failed Share ran after all";
}

// No thread to be had (a process limit) or none wanted: the caller's part
// runs alone, its failure still reaches the caller.
std::thread NoThread(void (*)(void*), void*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(HelperThread, WithoutAThreadTheCallerRunsAlone) {
  for (const bool wanted : {true, false}) {
    HelperThread helper(wanted, &NoThread);
    EXPECT_FALSE(helper.Running());
    for (const Unbegun unbegun : {Unbegun::Await, Unbegun::Revoke}) {
      int helperRuns = 0, callerRuns = 0;
      helper.Share([&] { ++helperRuns; }, [&] { ++callerRuns; }, unbegun);
      EXPECT_EQ(helperRuns, 0);
      EXPECT_EQ(callerRuns, 1);
      EXPECT_THROW(helper.Share([] {}, [] { throw std::runtime_error("caller"); }, unbegun),
                   std::runtime_error);
    }
  }
}

}  // namespace
}  // namespace detcalc
