// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The block scan of ReadIntegers, compiled once per instruction set: each
// copy, through the reader, against ReadInteger.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <tuple>

#include "platform/InstructionSet.h"
#include "matrix/TextFile.h"
#include "tests/support/BulkReads.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/InstructionSetName.h"

namespace detcalc {
namespace {

using testing::ExpectBulkAgreesWithSingle;
using testing::FakeFileSystem;

// Dense files for the bulk reader's block path: tokens of the given mix with
// single separators, so that tokens, signs and strays fall on every offset of
// the 64-byte blocks and across buffer fills. Each file is read through
// ReadIntegers in rows of random length and through ReadInteger alone, over
// buffer sizes around the block path's minimum and with the block scan of
// each instruction set; values and codes must agree.
struct DenseMix {
  const char* name;
  int maxDigits;     // plain tokens have 1..maxDigits digits
  int strayPercent;  // share of tokens taken from the odd pieces below
  bool ctrlZ;        // a Ctrl-Z somewhere in the file
  bool fault;        // a failing system read somewhere in the file
};

void PrintTo(const DenseMix& m, std::ostream* os) { *os << m.name; }

class DenseFiles : public ::testing::TestWithParam<std::tuple<DenseMix, InstructionSet>> {};

TEST_P(DenseFiles, BulkAndSingleReadsAgree) {
  const auto& [mix, set] = GetParam();
  if (!InstructionSetSupported(set)) GTEST_SKIP() << "this processor lacks " << InstructionSetName(set);
  const char* const odd[] = {"-",
                             "--1",
                             "1-",
                             "-x",
                             "x1",
                             "$F",
                             "+5",
                             "-+5",
                             "0x1F",
                             "1e3",
                             "\x80",
                             "12345678901",
                             "00000000000000000000000000000000000042",
                             "2147483648",
                             "-2147483649",
                             "99999"};
  const char* const separators[] = {" ", " ", " ", "\n", "\r\n", "\t", "  "};
  std::mt19937 rng(static_cast<unsigned>(mix.maxDigits * 101 + mix.strayPercent));
  for (int file = 0; file < 60; ++file) {
    std::string bytes;
    const int tokens = 50 + static_cast<int>(rng() % 700);
    for (int t = 0; t < tokens; ++t) {
      if (static_cast<int>(rng() % 100) < mix.strayPercent) {
        bytes += odd[rng() % std::size(odd)];
      } else {
        if (rng() % 2 == 0) bytes += '-';
        const int digits = 1 + static_cast<int>(rng() % static_cast<unsigned>(mix.maxDigits));
        for (int d = 0; d < digits; ++d) bytes += static_cast<char>('0' + rng() % 10);
      }
      bytes += separators[rng() % std::size(separators)];
    }
    if (mix.ctrlZ) bytes.insert(rng() % (bytes.size() + 1), 1, '\x1A');
    for (const size_t bufferSize :
         {size_t{128}, size_t{129}, size_t{200}, size_t{333}, size_t{4096}, TextFile::kDefaultBufferSize}) {
      const size_t faultAt = mix.fault ? rng() % (bytes.size() + 1) : FakeFileSystem::kNever;
      ExpectBulkAgreesWithSingle(bytes, bufferSize, faultAt, set, 300, static_cast<size_t>(tokens), rng,
                                 "file " + std::to_string(file));
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DenseFiles,
                         ::testing::Combine(::testing::Values(DenseMix{"upToTwoDigits", 2, 0, false, false},
                                                              DenseMix{"upToFourDigits", 4, 0, false, false},
                                                              DenseMix{"upToTenDigits", 10, 0, false, false},
                                                              DenseMix{"fewStrays", 4, 2, false, false},
                                                              DenseMix{"manyStrays", 6, 30, false, false},
                                                              DenseMix{"ctrlZ", 3, 1, true, false},
                                                              DenseMix{"readFault", 3, 1, false, true}),
                                            ::testing::Values(InstructionSet::Baseline, InstructionSet::Avx2,
                                                              InstructionSet::Avx512)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  InstructionSetName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace detcalc
