// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// In a memory cgroup too small for the computation, the library answers
// DETCALC_ERROR_NO_MEMORY before it allocates, where the system would
// otherwise end the process: for the exact value and for the 32-bit one.
#include <detcalc/detcalc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/InChild.h"
#include "tests/support/MemoryCgroup.h"

namespace {

using detcalc::testing::MemoryCgroup;

struct CgroupCase {
  const char* name;
  size_t n;
  bool exact;
};

class SmallCgroup : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(SmallCgroup, RefusesInsteadOfBeingKilled) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit a small cgroup";
#else
  constexpr uint64_t kLimit = 60 << 20;
  const CgroupCase& c = GetParam();
  std::vector<int32_t> a(c.n * c.n);
  std::mt19937 rng(1);
  for (int32_t& v : a) v = static_cast<int32_t>(rng() % 199) - 99;
  const MemoryCgroup group(kLimit);
  if (!group.Ready()) GTEST_SKIP() << group.Why();
  const detcalc::testing::ChildAnswer child = detcalc::testing::RunInChild([&](uint64_t(&values)[2]) {
    std::ofstream procs(group.Procs());
    procs << ::getpid() << std::flush;
    if (!procs) return 2;
    int status = DETCALC_OK;
    if (c.exact) {
      char* decimal = nullptr;
      status = detcalc_det_exact(a.data(), c.n, c.n, &decimal);
      detcalc_free(decimal);
    } else {
      int32_t det = 0;
      status = detcalc_det32_checked(a.data(), c.n, c.n, &det);
    }
    values[0] = static_cast<uint64_t>(-status);
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0) << "the child was ended";
  EXPECT_EQ(-static_cast<int>(child.values[0]), DETCALC_ERROR_NO_MEMORY);
#endif
}

INSTANTIATE_TEST_SUITE_P(Library, SmallCgroup,
                         ::testing::Values(CgroupCase{"exact1000", 1000, true},
                                           CgroupCase{"det32_4000", 4000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
