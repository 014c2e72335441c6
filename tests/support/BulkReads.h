// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The bulk reader against the reference: ReadIntegers, with its quick paths
// and the block scan of a given instruction set, read side by side with
// ReadInteger alone over the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/InstructionSet.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextFile.h"
#include "tests/support/FakeFileSystem.h"

namespace detcalc::testing {

// Reads `bytes` (with a failing system read at `faultAt`) through ReadIntegers
// in rows of 1..maxRow values, by the block scan of `set`, and through
// ReadInteger alone: values and codes must agree byte for byte, and so must
// where the input ends.
inline void ExpectBulkAgreesWithSingle(const std::string& bytes, size_t bufferSize, size_t faultAt,
                                       InstructionSet set, size_t maxRow, size_t tokens, std::mt19937& rng,
                                       const std::string& where) {
  FakeFileSystem one("m", bytes), bulk("m", bytes);
  one.readFaultAt = bulk.readFaultAt = faultAt;
  TextFile a(&one, bufferSize), b(&bulk, bufferSize, set);
  EXPECT_EQ(a.Assign("m"), kOk);
  EXPECT_EQ(b.Assign("m"), kOk);
  ASSERT_EQ(a.Reset(), kOk);
  ASSERT_EQ(b.Reset(), kOk);
  for (size_t read = 0; read < tokens + 2;) {
    std::vector<int32_t> values(rng() % maxRow + 1, 0);
    int bulkCode = -1;
    const size_t got = b.ReadIntegers(values.data(), values.size(), bulkCode);
    ASSERT_GE(got, 1u);
    for (size_t k = 0; k < got; ++k, ++read) {
      int code = -1;
      const int32_t v = a.ReadInteger(code);
      const int want = k + 1 == got ? bulkCode : kOk;
      ASSERT_EQ(code, want) << where << ", read " << read << ", buffer " << bufferSize;
      if (code != kInvalidNumericInput) {
        ASSERT_EQ(values[k], v) << where << ", read " << read << ", buffer " << bufferSize;
      }
    }
    ASSERT_EQ(a.InputEnded(), b.InputEnded()) << where << ", buffer " << bufferSize;
  }
}

}  // namespace detcalc::testing
