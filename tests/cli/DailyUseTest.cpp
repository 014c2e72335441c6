// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The companion as scripts use it: options anywhere, output.txt named when it
// is what failed, names on standard output that cannot forge lines, the
// shape of a file told or insisted on, bounded replay lines and standard
// input copies, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/Cli.h"
#include "matrix/MatrixState.h"
#include "tests/TestSupport.h"
#include "tests/cli/CliRun.h"

namespace detcalc {
namespace {

using testing::CliRun;
using testing::RunWith;

// Standard input that never ends: `line` over and over, counting what was
// taken, up to `limit` bytes, after which it reports its end.
class EndlessInput final : public std::streambuf {
 public:
  EndlessInput(std::string line, size_t limit) : line_(std::move(line)), limit_(limit) {}
  size_t taken() const { return taken_; }
  bool exhausted() const { return taken_ >= limit_; }

 protected:
  int_type underflow() override {
    if (taken_ >= limit_) return traits_type::eof();
    chunk_.clear();
    while (chunk_.size() < 4096) chunk_ += line_;
    taken_ += chunk_.size();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  std::string line_;
  std::string chunk_;
  size_t limit_;
  size_t taken_ = 0;
};

CliRun RunOn(std::streambuf& input, std::vector<std::string> args, bool terminal = false, int columns = 0) {
  args.insert(args.begin(), "detcalc-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::istream in(&input);
  std::ostringstream out;
  std::ostringstream err;
  const int exit =
      RunCli(static_cast<int>(argv.size()), argv.data(), in, out, err, terminal, [columns] { return columns; });
  return {exit, out.str(), err.str()};
}

class DailyUse : public ::testing::Test {
 protected:
  testing::TempCwd cwd;
  testing::PrivateTmpdir tmpdir{cwd.path("tmp")};
  const std::string tmp = tmpdir.path();
};

// Options after the files count as options; nothing is opened before every
// argument has been looked at.
TEST_F(DailyUse, OptionsAnywhere) {
  cwd.write("a.txt", "1 2\n3 4\n");
  cwd.write("output.txt", "KEEP\n");
  const CliRun r = RunWith({"a.txt", "--no-output"});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "-2\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"a.txt", "--bogus"}, {"a.txt", "--replay"}, {"a.txt", "-", "--exact", "-"}}) {
    const CliRun bad = RunWith(args);
    EXPECT_EQ(bad.exit, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "KEEP\n") << ::testing::PrintToString(args);
  }
  // After -- an option's name is a file's.
  const CliRun ended = RunWith({"--no-output", "a.txt", "--", "--strict"});
  EXPECT_EQ(ended.exit, 1);
  EXPECT_EQ(ended.out, "a.txt: -2\n");
  EXPECT_EQ(ended.err, "detcalc-cli: --strict: File not found.\n");
}

// A name that holds line breaks or escape sequences gives one line on
// standard output, escaped as in the error messages.
TEST_F(DailyUse, NamesOnStandardOutputAreEscaped) {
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
TEST_F(DailyUse, OutputFailuresNameOutputTxt) {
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
TEST_F(DailyUse, HeldOutputTxtHintsAtNoOutput) {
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

class Shape : public DailyUse, public ::testing::WithParamInterface<ShapeCase> {};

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
std::string Rows(int n, const char* breakText) {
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
        ShapeCase{"bigSquare", Rows(300, "\n"), "70488477", ""},
        ShapeCase{"bigSquareCrLf", Rows(300, "\r\n"), "70488477", ""},
        ShapeCase{"bigOneLineLonger", Rows(300, "\n") + "5", "0",
                  "not 301 lines of 301 numbers: line 1 holds fewer than 301"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyUse, StrictLooksPastTheLastNumber) {
  cwd.write("m.txt", "3 0\n0 -3 99\n");
  const CliRun r = RunWith({"--strict", "m.txt"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: m.txt: The matrix file is not 2 lines of 2 numbers: line 2 holds more than 2.\n");
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "");
  // In a session too, as the answer to execute.
  EXPECT_EQ(RunWith({"--replay", "--strict"}, "open m.txt\nexecute\nlabel\n").out,
            "ok 2\nerror The matrix file is not 2 lines of 2 numbers: line 2 holds more than 2.\nlabel Label1\n");
}

// The bound keeps a line without end from taking the memory, and only the
// start of what is not understood is shown back.
TEST_F(DailyUse, ReplayLinesAreBounded) {
  EndlessInput endless("x", 8 << 20);
  const CliRun r = RunOn(endless, {"--replay"});
  EXPECT_EQ(r.exit, 2);
  EXPECT_FALSE(endless.exhausted());
  EXPECT_LE(endless.taken(), size_t{80} << 10);
  EXPECT_EQ(r.err, "detcalc-cli: replay command longer than 65536 bytes: " + std::string(64, 'x') + "...\n");

  const CliRun unknown = RunWith({"--replay"}, "frob " + std::string(10000, 'y') + "\n");
  EXPECT_EQ(unknown.exit, 2);
  EXPECT_LT(unknown.err.size(), 200u) << unknown.err.size();
  EXPECT_EQ(unknown.err.rfind("detcalc-cli: unknown replay command: frob yyy", 0), 0u);
}

// `yes | detcalc-cli -`: the copy stops as soon as the lines alone make a
// matrix too large for the memory, and leaves nothing behind.
TEST_F(DailyUse, EndlessStandardInputIsOutOfMemory) {
  const uint64_t available = AvailableMemory();
  int64_t lines = 1;
  while (ExecuteMemoryBytes(lines, false) <= available) lines *= 2;
  EndlessInput endless("y\n", static_cast<size_t>(lines) * 8 + (size_t{64} << 20));
  const CliRun r = RunOn(endless, {"-"});
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: -: Out of memory.\n");
  EXPECT_FALSE(endless.exhausted());
  EXPECT_LE(endless.taken(), static_cast<size_t>(lines) * 2 + (size_t{128} << 10));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Writes `text` into the FIFO `path` from a thread of its own, then closes
// it; a reader that stops early ends the writing (EPIPE).
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string text, size_t repeat = 1)
      : thread_([path, text = std::move(text), repeat] {
          const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd < 0) return;
          for (size_t i = 0; i < repeat; ++i) {
            if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) break;
          }
          ::close(fd);
        }) {}
  ~FifoWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

// A FIFO given as FILE is read the way standard input is: copied (without a
// name in TMPDIR), with the same bound and messages, after its name. The
// window's commands still refuse it, as a replay session shows.
TEST_F(DailyUse, FifoIsReadLikeStandardInput) {
  std::signal(SIGPIPE, SIG_IGN);
  cwd.write("a.txt", "5\n");
  ASSERT_EQ(::mkfifo(cwd.path("f").c_str(), 0600), 0);
  {
    FifoWriter writer(cwd.path("f"), "1 2\r\n3 4");
    const CliRun r = RunWith({"a.txt", "f"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "a.txt: 5\nf: -2\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(testing::ReadAll(cwd.path("output.txt")), "-2\n");
  {
    FifoWriter writer(cwd.path("f"), "x 1\n");
    const CliRun r = RunWith({"--exact", "f"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind("detcalc-cli: f: Invalid numeric input.\n", 0), 0u) << r.err;
  }
  {
    // Endless lines: refused as soon as they are too many for any matrix.
    const uint64_t available = AvailableMemory();
    int64_t lines = 1;
    while (ExecuteMemoryBytes(lines, false) <= available) lines *= 2;
    FifoWriter writer(cwd.path("f"), std::string(4096, '\n'), static_cast<size_t>(lines) / 4096 + 64);
    const CliRun r = RunWith({"--no-output", "f"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "detcalc-cli: f: Out of memory.\n");
  }
  // Refused without waiting for a writer.
  EXPECT_EQ(RunWith({"--replay"}, "open f\n").out, "error File access denied.\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A TMPDIR that cannot take the copy is named in the message.
TEST_F(DailyUse, UnusableTmpdirIsNamed) {
  cwd.write("plain", "");
  for (const auto& [folder, reason] : std::vector<std::pair<std::string, std::string>>{
           {cwd.path("missing"), "No such file or directory"}, {cwd.path("plain"), "Not a directory"}}) {
    ::setenv("TMPDIR", folder.c_str(), 1);
    const CliRun r = RunWith({"--no-output", "-"}, "5\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "detcalc-cli: -: Cannot create a temporary file in \"" + folder + "\" (TMPDIR). " + reason +
                         ".\n");
  }
}

// A full TMPDIR: a tiny file system of its own, where the system lets this
// test mount one (as root), removed again at once.
TEST_F(DailyUse, FullTmpdirIsNamed) {
  const std::string small = cwd.path("small");
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  ::setenv("TMPDIR", small.c_str(), 1);
  const CliRun r = RunWith({"--no-output", "-"}, std::string(1 << 20, ' ') + "5\n");
  const bool empty = std::filesystem::is_empty(small);
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(r.exit, 1);
  EXPECT_EQ(r.err, "detcalc-cli: -: Cannot write a temporary file in \"" + small +
                       "\" (TMPDIR). No space left on device.\n");
  EXPECT_TRUE(empty);
}

// On a terminal a long run shows one line and erases it; elsewhere nothing.
TEST_F(DailyUse, ProgressOnlyOnATerminalAndForLongRuns) {
  cwd.write("long.txt", std::string(4000, '\n'));
  cwd.write("short.txt", "1 2\n3 4\n");
  for (const bool terminal : {false, true}) {
    std::istringstream none;
    const CliRun r = RunOn(*none.rdbuf(), {"--no-output", "long.txt", "short.txt"}, terminal);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "long.txt: 0\nshort.txt: -2\n");
    const std::string warning = "detcalc-cli: long.txt: warning: not 4000 lines of 4000 numbers: line 1 holds none\n";
    if (!terminal) {
      EXPECT_EQ(r.err, warning);
      continue;
    }
    // Shown, then erased before anything else is said.
    EXPECT_EQ(r.err.rfind("\r\x1b[Kdetcalc-cli: long.txt: reading", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("detcalc-cli: long.txt: eliminating"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\r\x1b[K" + warning), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("short.txt"), std::string::npos) << r.err;
  }
  std::istringstream none;
  const CliRun exact = RunOn(*none.rdbuf(), {"--no-output", "--exact", "short.txt"}, true);
  EXPECT_EQ(exact.err, "");
}

// The columns a terminal gives `text`: two for each character from U+1100
// up (the wide ones among them), one for every other character.
size_t TerminalColumns(const std::string& text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xc0) == 0x80) continue;
    uint32_t point = c;
    if (c >= 0xe0 && i + 2 < text.size())
      point = ((c & 0x0fu) << 12) | ((text[i + 1] & 0x3fu) << 6) | (text[i + 2] & 0x3fu);
    columns += point >= 0x1100 ? 2 : 1;
  }
  return columns;
}

// Whatever the name and the width, every writing of the progress line is
// narrower than the terminal, cut at characters, never inside one.
TEST_F(DailyUse, ProgressLineNeverAsWideAsTheTerminal) {
  const std::string wide = "\xe8\xa1\x8c\xe5\x88\x97";  // two wide characters
  std::string wideName;
  for (int i = 0; i < 20; ++i) wideName += wide;
  wideName += ".txt";
  for (const std::string& name : {std::string(100, 'n') + ".txt", wideName, std::string("short.txt")}) {
    cwd.write(name, std::string(4000, '\n'));
    for (const int columns : {0, 200, 80, 40, 20, 8, 1}) {
      std::istringstream none;
      const CliRun r = RunOn(*none.rdbuf(), {"--no-output", name}, true, columns);
      EXPECT_EQ(r.exit, 0);
      const size_t room = columns == 0 ? 79 : static_cast<size_t>(columns - 1);
      size_t shown = 0;
      for (size_t at = r.err.find("\r\x1b[K"); at != std::string::npos; at = r.err.find("\r\x1b[K", at + 1)) {
        const size_t from = at + 4;
        const size_t end = r.err.find_first_of("\r\n", from);
        if (end == std::string::npos) break;
        const std::string line = r.err.substr(from, end - from);
        if (line.find("warning") != std::string::npos) continue;
        if (!line.empty()) ++shown;
        EXPECT_LE(TerminalColumns(line), room) << columns << ": " << line;
        // Cut at a character: a lead byte is never the last.
        EXPECT_TRUE(line.empty() || static_cast<unsigned char>(line.back()) < 0xc0) << line;
        if (room >= 30) {
          EXPECT_TRUE(line.find(": reading") != std::string::npos || line.find(": eliminating") != std::string::npos)
              << line;
        }
      }
      if (columns != 1) {
        EXPECT_GT(shown, 0u) << columns;
      }
      if (name == "short.txt" && columns >= 40) {
        EXPECT_NE(r.err.find("\r\x1b[Kdetcalc-cli: short.txt: eliminating"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace
}  // namespace detcalc
