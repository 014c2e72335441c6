// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The tables below keep a case to a line or two.
// clang-format off

// Files run as the window would run them (cli/RunFile), in process through
// RunCli: the result or the error box's text, --exact and --wide, several
// files, output.txt named when it is what failed, the shape of a file told
// or insisted on, and a result that standard output does not take.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <streambuf>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "exact/Exact.h"
#include "matrix/MatrixState.h"
#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunWith;

class RunFile : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
};

// `n` lines of `n` numbers 1, with the k-th number of line `bad` (both from
// 1) replaced by 0x: about 2 n^2 bytes with one bad token in them.
std::string Rows(int n, int bad, int k) {
  std::string text;
  text.reserve(static_cast<size_t>(2 * n) * static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      text += i == bad && j == k ? "0x" : "1";
      text += j < n ? ' ' : '\n';
    }
  }
  return text;
}

struct FileCase {
  const char* name;
  std::string content;
  int exit;
  std::string out;
  std::string err;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class OnFile : public RunFile, public ::testing::WithParamInterface<FileCase> {};

TEST_P(OnFile, PrintsTheLabelOrTheErrorBoxText) {
  const FileCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun r = RunWith({"m.txt"});
  EXPECT_EQ(r.exit, c.exit);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  // A failed run leaves "output.txt" empty; a successful one holds the result.
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OnFile,
    ::testing::Values(
        FileCase{"twoByTwo", "1 2\n3 4\n", 0, "-2\n", ""},
        FileCase{"empty", "", 0, "0\n", ""},
        FileCase{"wraps", "65536 0\n0 65536\n", 0, "0\n", ""},
        // The message as the window shows it, then where the token stands.
        FileCase{"badToken", "1 2\n1x 4\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 1 (number 3): \"1x\"\n"},
        FileCase{"byteOrderMark", "\xEF\xBB\xBF" "1 0\n0 1\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\"\n"},
        FileCase{"outOfRange", "2147483648\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"2147483648\"\n"},
        FileCase{"controlInToken", "1 2\r\n3 \x9b" "2J\x7f\r\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 3 (number 4): \"\\x9b2J\\x7f\"\n"},
        FileCase{"farIntoABigFile", Rows(3000, 2999, 8), 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2999, column 15 (number 8994008): \"0x\"\n"},
        FileCase{"longRunCut", "1 2\n3 " + std::string(1000, '9') + "\n", 1, "",
                 "detcalc-cli: m.txt: Invalid numeric input.\n"
                 "detcalc-cli: m.txt: at line 2, column 3 (number 4): \"" + std::string(32, '9') + "\"...\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFile, MissingFileIsFileNotFound) {
  const CliRun r = RunWith({"missing.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: missing.txt: File not found.\n");
  EXPECT_EQ(r.out, "");
}

struct ExactFileCase {
  const char* name;
  std::string content;
  std::string exact;
  std::string wrapped;  // what the plain run prints and output.txt holds
  std::string warning = "";  // about the file's shape, on standard error
};

void PrintTo(const ExactFileCase& c, std::ostream* os) { *os << c.name; }

class ExactOnFile : public RunFile, public ::testing::WithParamInterface<ExactFileCase> {};

// Only the exact value on stdout; the run is otherwise the plain one, so
// output.txt still holds the 32-bit result.
TEST_P(ExactOnFile, PrintsTheExactValue) {
  const ExactFileCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun r = RunWith({"--exact", "m.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, c.exact + "\n");
  EXPECT_EQ(r.err, c.warning.empty() ? "" : "detcalc-cli: m.txt: warning: " + c.warning + "\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.wrapped + "\n");
  EXPECT_EQ(RunWith({"m.txt"}).out, c.wrapped + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExactOnFile,
    ::testing::Values(
        ExactFileCase{"twoByTwo", "1 2\n3 4\n", "-2", "-2"},
        ExactFileCase{"empty", "", "0", "0"},
        ExactFileCase{"wrapsToZero", "65536 0\n0 65536\n", "4294967296", "0"},
        ExactFileCase{"wrapsNegative", "2147483647 0\n0 2\n", "4294967294", "-2"},
        ExactFileCase{"hexAndLayout", "$10000 0 0\n0x10000\n", "4294967296", "0",
                      "not 2 lines of 2 numbers: line 1 holds more than 2"},
        ExactFileCase{"missingValuesAreZero", "7 1\n\n", "0", "0",
                      "not 2 lines of 2 numbers: line 2 holds none"},
        ExactFileCase{"extraValuesIgnored", "3 0\n0 -3 99\n", "-9", "-9"},
        ExactFileCase{"minCubed",
                      "-2147483648 0 0\n0 -2147483648 0\n0 0 -2147483648\n",
                      "-9903520314283042199192993792", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// No order limit on the exact value.
TEST_F(RunFile, NoOrderLimit) {
  constexpr int kOrder = 200;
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

// A zero row settles the exact value at 0 before the exact method or its
// memory estimate: even an order whose exact computation could never fit.
TEST_F(RunFile, ExactOfAZeroRowIsZeroAtAnyOrder) {
  int64_t order = 1;
  while (ExactMemoryBytes(order) <= AvailableMemory()) order *= 2;
  cwd.write("lines.txt", std::string(static_cast<size_t>(order), '\n'));
  const CliRun r = RunWith({"--no-output", "--exact", "lines.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "0\n");
}

// With --wide, --exact reads decimal integers of any size in the same
// layout (missing numbers 0, hexadecimal as before); output.txt gets the
// 32-bit result of the values modulo 2^32. Without it, such a number is the
// usual error (the help names the option).
struct WideCase {
  const char* name;
  const char* text;
  std::vector<std::string> args;
  int exit;
  std::string out;
  std::string outputTxt;
  std::string err;
};

class Wide : public RunFile, public ::testing::WithParamInterface<WideCase> {};

TEST_P(Wide, ReadsNumbersOfAnySizeOnlyWhenAsked) {
  const WideCase& c = GetParam();
  cwd.write("w.txt", c.text);
  std::vector<std::string> args = c.args;
  args.push_back("w.txt");
  const CliRun r = RunWith(args);
  EXPECT_EQ(r.exit, c.exit);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  if (c.exit != 2) {
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.outputTxt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wide,
    ::testing::Values(
        WideCase{"past32", "2147483648 0\n0 -2147483649\n", {"--exact", "--wide"}, 0, "-4611686020574871552\n",
                 "-2147483648\n", ""},
        WideCase{"missingAndHex", "99999999999999999999 $FF\n3\n", {"--exact", "--wide"}, 0, "-765\n", "-765\n",
                 "detcalc-cli: w.txt: warning: not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the "
                 "rest count as 0\n"},
        WideCase{"bits200",
                 "-612150001666363135480166154718116110802959330047038697134633 256846166609863033047171562594021338749656987318001146580819 75991744163260581044106032950246471614399444144427206509235 253029029106836585885136594582398196624818532929473311933443 889287683091155646789731009336287623289244300868839701555059\n-1033964212942030931192261715191002093743146784495240736264247 1113645388594454766475052753388611798932038059008059115545987 352981675444819377673768198761207659583689935662331114705917 1362421844495720627335266808126712579760141795180627231294049 1422692542084593394004284594834855334040469494588203557488044\n-1178867491532681659593035616009732923870966637490429305763414 165973800843313115941311570588323068428904086382352054151443 -1206211470371578968201692700548371139327725484198774746398352 1345125932501634238482798409821620121519273735773566926282558 -1491896833945326176739836908385491462099043009640883291574536\n272703300641714252265825184293674583701295804926627871708689 521996904744027671087044410827094559695675943063990376960903 735485292630776209790034296884612224838004110119296610731989 -981917886504177102771232084408662339124877512550229338780037 -877489127767975273182930890383720362243887833274556560721891\n-313932562627519473828363335084153808181991462754768084272412 -1371597331028802738761934564933080308950856025774258555806813 1148014745027280042295611929263904926043316942605678491757103 25339441767867474585017293005766434487910019746824754004245 1074837336492078098063727828431454231273746663752172685885144\n",
                 {"--exact", "--wide"}, 0,
                 "5766333637516948660484257276210854337715455149469864597020635382447150121046421768434231231340178665935894050684318737550873702406392211800083059113016717920479881489835243878876196661903205964448392961307088261652923279495808227535720959570820109321772431491354600874464353965151434539969100229786498\n",
                 "231357314\n", ""},
        WideCase{"notANumber", "12345678901234567890x 1\n1 1\n", {"--exact", "--wide"}, 1, "", "",
                 "detcalc-cli: w.txt: Invalid numeric input.\n"
                 "detcalc-cli: w.txt: at line 1, column 1 (number 1): \"12345678901234567890x\"\n"},
        WideCase{"withoutWide", "2147483648 0\n0 1\n", {"--exact"}, 1, "", "",
                 "detcalc-cli: w.txt: Invalid numeric input.\n"
                 "detcalc-cli: w.txt: at line 1, column 1 (number 1): \"2147483648\"\n"},
        WideCase{"wideAlone", "1\n", {"--wide"}, 2, "", "",
                 "detcalc-cli: --wide goes with --exact\nTry 'detcalc-cli --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every failure reads exactly as for the plain run: same message, same exit,
// nothing on stdout.
TEST_F(RunFile, ErrorsAreThoseOfThePlainRun) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"1 2\n1x 4\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                      "detcalc-cli: m.txt: at line 2, column 1 (number 3): \"1x\"\n"},
      {"2147483648\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                       "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"2147483648\"\n"},
      {"\xEF\xBB\xBF" "1 0\n0 1\n", "detcalc-cli: m.txt: Invalid numeric input.\n"
                                    "detcalc-cli: m.txt: at line 1, column 1 (number 1): \"\\xef\\xbb\\xbf1\"\n"},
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
  EXPECT_EQ(missing.err, "detcalc-cli: missing.txt: File not found.\n");
}

// Like the plain run, several files each get a line that names them.
TEST_F(RunFile, SeveralFiles) {
  cwd.write("a.txt", "65536 0\n0 65536\n");
  cwd.write("b.txt", "1 2\n3 4\n");
  const CliRun r = RunWith({"--exact", "a.txt", "b.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "a.txt: 4294967296\nb.txt: -2\n");
  EXPECT_EQ(r.err, "");
}

// --no-output never creates, empties or writes output.txt, whatever it is.
TEST_F(RunFile, NoOutputLeavesOutputTxtAlone) {
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("kept.txt", "KEEP\n");
  for (const bool link : {false, true}) {
    std::filesystem::remove(cwd.path("output.txt"));
    if (link) {
      std::filesystem::create_symlink("kept.txt", cwd.path("output.txt"));
    } else {
      cwd.write("output.txt", "KEEP\n");
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--no-output", "a.txt"}, {"--no-output", "--exact", "a.txt"}, {"--replay", "--no-output"}}) {
      const CliRun r = RunWith(args, "open a.txt\nexecute\n");
      EXPECT_EQ(r.exit, 0) << r.err;
      EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n") << ::testing::PrintToString(args);
      EXPECT_EQ(testing::ReadAll(cwd.path("kept.txt")), "KEEP\n");
    }
  }
}

// Names are opened as given: a current folder whose full path is longer than
// the system's path limit still works, for the file and for output.txt.
TEST_F(RunFile, CurrentFolderPathLongerThanPathMax) {
  const std::string level(200, 'd');
  int depth = 0;
  for (; std::filesystem::current_path().string().size() <= 4200; ++depth) {
    ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(level.c_str()), 0);
  }
  {
    std::ofstream("m.txt") << "1 2\n3 4\n";
  }
  const CliRun plain = RunWith({"m.txt"});
  const CliRun exact = RunWith({"--exact", "m.txt"});
  const CliRun replay = RunWith({"--replay"}, "open m.txt\nexecute\n");
  const std::string output = testing::ReadAll("output.txt");
  // Taken down level by level: no call below takes the long path whole.
  ::unlink("m.txt");
  ::unlink("output.txt");
  for (; depth > 0; --depth) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(level.c_str()), 0);
  }
  EXPECT_EQ(plain.exit, 0) << plain.err;
  EXPECT_EQ(plain.out, "-2\n");
  EXPECT_EQ(exact.out, "-2\n") << exact.err;
  EXPECT_EQ(replay.out, "ok 2\nok -2\n");
  EXPECT_EQ(output, "-2\n");
}

// A name that holds line breaks or escape sequences gives one line on
// standard output, escaped as in the error messages.
TEST_F(RunFile, NamesOnStandardOutputAreEscaped) {
  cwd.write("one.txt", "5\n");
  const std::string evil = "evil\ngood.txt: 42\nx";
  cwd.write(evil, "7\n");
  cwd.write("\x1b]0;title\a.txt", "3\n");
  const CliRun r = RunWith({"--no-output", "one.txt", evil, "\x1b]0;title\a.txt"});
  EXPECT_EQ(r.exit, 0);
  EXPECT_EQ(r.out, "one.txt: 5\nevil\\x0agood.txt: 42\\x0ax: 7\n\\x1b]0;title\\x07.txt: 3\n");
}

// What failed is output.txt, not the matrix file: the message names it, with
// the text of the table.
TEST_F(RunFile, OutputFailuresNameOutputTxt) {
  const std::string m = cwd.write("m.txt", "1 2\n3 4\n");
  std::filesystem::create_directory(cwd.path("output.txt"));
  CliRun r = RunWith({"m.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: output.txt: File access denied.\n");
  EXPECT_EQ(RunWith({"--replay"}, "open m.txt\n").out, "error File access denied.\n");
  std::filesystem::remove(cwd.path("output.txt"));

  // output.txt is the matrix file (by any name): code 32, and no other
  // program is to blame; the hint says so, and that --no-output reads it.
  r = RunWith({"output.txt"});
  std::filesystem::remove(cwd.path("output.txt"));
  cwd.write("output.txt", "1 2\n3 4\n");
  std::filesystem::create_hard_link(cwd.path("output.txt"), cwd.path("link.txt"));
  const std::string itself =
      "detcalc-cli: the matrix file is output.txt itself, where the result would go; --no-output reads it "
      "and leaves it alone\n";
  for (const char* name : {"output.txt", "./output.txt", "link.txt"}) {
    r = RunWith({name});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "detcalc-cli: output.txt: I/O error 32.\n" + itself) << name;
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "1 2\n3 4\n");
    r = RunWith({"--no-output", name});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "-2\n");
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "1 2\n3 4\n");
  }
  std::filesystem::remove(cwd.path("link.txt"));

  // A current folder that has been removed: the matrix file exists, output.txt
  // cannot be created.
  std::filesystem::remove(cwd.path("output.txt"));
  std::filesystem::create_directory(cwd.path("gone"));
  ASSERT_EQ(::chdir(cwd.path("gone").c_str()), 0);
  ASSERT_EQ(::rmdir(cwd.path("gone").c_str()), 0);
  r = RunWith({m});
  ASSERT_EQ(::chdir(cwd.dir().c_str()), 0);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: output.txt: File not found.\n");
}

// Another run holding output.txt: named, with one line on what to do.
TEST_F(RunFile, HeldOutputTxtHintsAtNoOutput) {
  cwd.write("m.txt", "1 2\n3 4\n");
  const int held = ::open("output.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  const CliRun r = RunWith({"m.txt"});
  ::close(held);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err,
            "detcalc-cli: output.txt: I/O error 32.\n"
            "detcalc-cli: output.txt is in use by another detcalc; for runs in parallel give each "
            "--no-output\n");
}

struct ShapeCase {
  const char* name;
  std::string content;
  std::string out;   // the result, the same with and without --strict's check
  std::string what;  // the shape problem, empty when there is none
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class Shape : public RunFile, public ::testing::WithParamInterface<ShapeCase> {};

// A warning leaves the result, output.txt and the status as they were;
// --strict makes the same finding an error, and output.txt stays empty.
TEST_P(Shape, WarnsOrWithStrictRefuses) {
  const ShapeCase& c = GetParam();
  cwd.write("m.txt", c.content);
  const CliRun plain = RunWith({"m.txt"});
  EXPECT_EQ(plain.exit, 0);
  EXPECT_EQ(plain.out, c.out + "\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.out + "\n");
  const CliRun strict = RunWith({"m.txt", "--strict"});
  if (c.what.empty()) {
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(strict.exit, 0);
    EXPECT_EQ(strict.out, c.out + "\n");
    EXPECT_EQ(strict.err, "");
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), c.out + "\n");
  } else {
    EXPECT_EQ(plain.err, "detcalc-cli: m.txt: warning: " + c.what + "\n");
    EXPECT_EQ(strict.exit, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err, "detcalc-cli: m.txt: The matrix file is " + c.what + ".\n");
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "");
  }
}

// A long row of short numbers, so the block scan reads most of it.
std::string SquareRows(int n, const char* breakText) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) text += std::to_string(i == j ? 1 : (i * 7 + j) % 100) + (j + 1 < n ? " " : "");
    text += breakText;
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shape,
    ::testing::Values(
        ShapeCase{"square", "1 2\n3 4\n", "-2", ""},
        ShapeCase{"squareCrLf", "1 2\r\n3 4\r\n", "-2", ""},
        ShapeCase{"squareLoneCr", "1 2\r3 4", "-2", ""},
        ShapeCase{"squareNoFinalBreak", "1 2\n3 4", "-2", ""},
        ShapeCase{"empty", "", "0", ""},
        ShapeCase{"extraEmptyLine", "1 2\n3 4\n\n", "0", "not 3 lines of 3 numbers: line 3 holds none"},
        ShapeCase{"blankLastLine", "1 2\n3 4\n \t\n", "0", "not 3 lines of 3 numbers: line 3 holds none"},
        ShapeCase{"leadingEmptyLine", "\n1 2 3\n4 5 6", "0", "not 3 lines of 3 numbers: line 1 holds none"},
        ShapeCase{"twoByThree", "1 2 3\n4 5 6\n", "-2", "not 2 lines of 2 numbers: line 1 holds more than 2"},
        ShapeCase{"shortLine", "1\n2 3\n4 5 6 7 8 9 1\n", "0",
                  "not 3 lines of 3 numbers: line 1 holds fewer than 3"},
        ShapeCase{"endsEarly", "1 2\n3\n", "-6",
                  "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0"},
        ShapeCase{"ctrlZEndsEarly", "1 2\n3 \x1a 4\n", "-6",
                  "not 2 lines of 2 numbers: it ends after 3 of the 4 numbers; the rest count as 0"},
        ShapeCase{"oneLineOfOne", " \n", "0", "not 1 line of 1 number: line 1 holds none"},
        ShapeCase{"bigSquare", SquareRows(300, "\n"), "70488477", ""},
        ShapeCase{"bigSquareCrLf", SquareRows(300, "\r\n"), "70488477", ""},
        ShapeCase{"bigOneLineLonger", SquareRows(300, "\n") + "5", "0",
                  "not 301 lines of 301 numbers: line 1 holds fewer than 301"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunFile, StrictLooksPastTheLastNumber) {
  cwd.write("m.txt", "3 0\n0 -3 99\n");
  const CliRun r = RunWith({"--strict", "m.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: m.txt: The matrix file is not 2 lines of 2 numbers: line 2 holds more than 2.\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "");
  // In a session too, as the answer to execute.
  EXPECT_EQ(RunWith({"--replay", "--strict"}, "open m.txt\nexecute\nlabel\n").out,
            "ok 2\nerror The matrix file is not 2 lines of 2 numbers: line 2 holds more than 2.\nlabel Label1\n");
}

// A stream buffer that takes nothing, as a full disk would.
class FullBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

// A result that cannot be written is a failure, said on standard error; for a
// session too. (Real descriptors: CliProcessTest.)
TEST_F(RunFile, StandardOutputFailureExitsWith1) {
  cwd.write("one.txt", "5\n");
  for (const auto& args : std::vector<std::vector<const char*>>{
           {"detcalc-cli", "one.txt"}, {"detcalc-cli", "one.txt", "one.txt"},
           {"detcalc-cli", "--replay"}, {"detcalc-cli", "--version"}}) {
    FullBuffer full;
    std::ostream out(&full);
    std::istringstream in("open one.txt\nexecute\n");
    std::ostringstream err;
    EXPECT_EQ(RunCli(static_cast<int>(args.size()), args.data(), in, out, err), 1) << args[1];
    EXPECT_EQ(err.str(), "detcalc-cli: standard output: No space left on device.\n") << args[1];
  }
}

}  // namespace
}  // namespace detcalc
