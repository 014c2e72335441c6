// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <string>

#include "engine/Exact.h"
#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunWith;

// Runs the command line in process with --exact and checks its exit status, standard output and
// standard error. Each test gets its own temporary current folder from the fixture, writes its
// matrix files there and passes their relative names to RunWith. The table cases also compare the
// exact determinant with the 32-bit one, which a plain run prints and output.txt holds. The
// remaining tests cover a large order, bad input, wrong usage and how the argument after --exact
// is taken.
class ExactCli : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

struct ExactFileCase {
  const char* name;
  std::string content;
  std::string exact;
  std::string wrapped;  // what the plain run prints and output.txt holds
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by it instead of
// dumping the struct.
void PrintTo(const ExactFileCase& c, std::ostream* os) { *os << c.name; }

class ExactCliOnFile : public ExactCli, public ::testing::WithParamInterface<ExactFileCase> {};

// Only the exact value on stdout; the run is otherwise the plain one, so
// output.txt still holds the 32-bit result.
TEST_P(ExactCliOnFile, PrintsTheExactValue) {
  const ExactFileCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun r = RunWith({"--exact", "m.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, c.exact + "\n");
  EXPECT_EQ(r.err, "");
  // Read before the plain run below, which writes output.txt again and would hide what the exact
  // run left there.
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.wrapped + "\n");
  EXPECT_EQ(RunWith({"m.txt"}).out, c.wrapped + "\n");
}

// The wrapped column is the exact value reduced modulo 2^32 into the signed 32-bit range:
// 2147483647 * 2 = 4294967294, less 4294967296, gives -2. In hexAndLayout two lines make order 2,
// and the numbers fill the matrix in reading order across line breaks: 65536 0 / 0 65536. minCubed
// is -(2^93), a multiple of 2^32, so it wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ExactCliOnFile,
    ::testing::Values(
        ExactFileCase{"twoByTwo", "1 2\n3 4\n", "-2", "-2"},
        ExactFileCase{"empty", "", "0", "0"},
        ExactFileCase{"wrapsToZero", "65536 0\n0 65536\n", "4294967296", "0"},
        ExactFileCase{"wrapsNegative", "2147483647 0\n0 2\n", "4294967294", "-2"},
        ExactFileCase{"hexAndLayout", "$10000 0 0\n0x10000\n", "4294967296", "0"},
        ExactFileCase{"missingValuesAreZero", "7 1\n\n", "0", "0"},
        ExactFileCase{"extraValuesIgnored", "3 0\n0 -3 99\n", "-9", "-9"},
        ExactFileCase{"minCubed",
                      "-2147483648 0 0\n0 -2147483648 0\n0 0 -2147483648\n",
                      "-9903520314283042199192993792", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window stops checking above kExactMaxOrder; the command line does not.
TEST_F(ExactCli, NoOrderLimit) {
  constexpr int kOrder = 200;
  // Stops the build if the window's limit ever reaches this order, since the test would then prove
  // nothing.
  static_assert(kOrder > kExactMaxOrder);
  std::string text;
  for (int i = 0; i < kOrder; ++i) {
    for (int j = 0; j < kOrder; ++j) text += (i == j ? "2 " : "0 ");
    text += "\n";
  }
  cwd.write("big.txt", text);
  const CliRun r = RunWith({"--exact", "big.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out,
            "1606938044258990275541962092341162602522202993782792835301376\n");  // 2^200
}

// Every failure reads exactly as for the plain run: same message, same exit,
// nothing on stdout.
TEST_F(ExactCli, ErrorsAreThoseOfThePlainRun) {
  // The byte order mark is a separate literal because a hex escape takes every hex digit that
  // follows, so "\xBF1" would be read as one escape.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"1 2\n1x 4\n", "detcalc-cli: Invalid numeric input.\n"},
      {"2147483648\n", "detcalc-cli: Invalid numeric input.\n"},
      {"\xEF\xBB\xBF" "1 0\n0 1\n", "detcalc-cli: Invalid numeric input.\n"},
  };
  for (const auto& [content, message] : files) {
    cwd.write("m.txt", content);
    const CliRun exact = RunWith({"--exact", "m.txt"});
    EXPECT_EQ(exact.exit, 1) << content;
    EXPECT_EQ(exact.out, "") << content;
    EXPECT_EQ(exact.err, message) << content;
    const CliRun plain = RunWith({"m.txt"});
    EXPECT_EQ(exact.err, plain.err) << content;
    EXPECT_EQ(exact.exit, plain.exit) << content;
  }
  const CliRun missing = RunWith({"--exact", "missing.txt"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "detcalc-cli: File not found.\n");
}

TEST_F(ExactCli, UsageErrorsExitWith2) {
  const CliRun alone = RunWith({"--exact"});
  EXPECT_EQ(alone.exit, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_NE(alone.err.find("missing FILE after --exact"), std::string::npos);

  const CliRun extra = RunWith({"--exact", "a.txt", "b.txt"});
  EXPECT_EQ(extra.exit, 2);
  EXPECT_NE(extra.err.find("too many arguments"), std::string::npos);
}

// A file whose name looks like an option is still a file after --exact.
TEST_F(ExactCli, TakesTheNextArgumentAsTheFile) {
  // A 1 x 1 matrix, so its determinant is 5; help text on stdout would show that the name was
  // taken as an option.
  cwd.write("--help", "5\n");
  const CliRun r = RunWith({"--exact", "--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "5\n");
}

TEST_F(ExactCli, HelpNamesTheOption) {
  const CliRun r = RunWith({"--help"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(r.out.find("--exact FILE"), std::string::npos);
}

}  // namespace
}  // namespace detcalc
