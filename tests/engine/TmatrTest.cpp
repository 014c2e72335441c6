// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Tmatr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace detcalc {
namespace {

// ZeroRows on every kind of block (the C library's, mapped on small pages,
// mapped on huge pages) and on ranges that start and end inside a page:
// exactly the rows asked for read as zero, padding included, the others
// keep their values, and cleared rows can be written again.
struct ZeroRowsCase {
  const char* name;
  size_t order, from, to;
};

class TmatrZeroRows : public ::testing::TestWithParam<ZeroRowsCase> {};

TEST_P(TmatrZeroRows, ClearsExactlyThoseRows) {
  const ZeroRowsCase& c = GetParam();
  Tmatr m = Tmatr::Zero(c.order, c.order);
  const auto value = [](size_t i, size_t j) { return static_cast<int32_t>(i * 7919 + j + 1); };
  for (size_t i = 0; i < c.order; ++i)
    for (size_t j = 0; j < c.order; ++j) m[i][j] = value(i, j);
  m.ZeroRows(c.from, c.to);
  for (size_t i = 0; i < c.order; ++i) {
    const bool cleared = i >= c.from && i < c.to;
    const int32_t* row = m.Block() + i * m.Stride();
    size_t wrong = 0;
    for (size_t j = 0; j < m.Stride(); ++j) wrong += row[j] != (cleared || j >= c.order ? 0 : value(i, j));
    ASSERT_EQ(wrong, 0u) << c.name << ": row " << i << (cleared ? " (cleared)" : "");
  }
  if (c.from < c.order) {
    m[c.from][0] = 5;
    EXPECT_EQ(m[c.from][0], 5) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, TmatrZeroRows,
                         ::testing::Values(ZeroRowsCase{"small", 40, 3, 17},
                                           ZeroRowsCase{"smallToTheEnd", 40, 5, 99},
                                           ZeroRowsCase{"smallPages", 600, 1, 599},  // about 1.5 MB
                                           ZeroRowsCase{"smallPagesFew", 600, 10, 12},
                                           ZeroRowsCase{"hugePages", 1100, 7, 1093},  // about 4.9 MB
                                           ZeroRowsCase{"hugePagesToTheEnd", 1100, 501, 1100},
                                           ZeroRowsCase{"emptyRange", 1100, 9, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace detcalc
