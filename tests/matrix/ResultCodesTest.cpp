// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "tests/TestSupport.h"

namespace detcalc {
namespace {

// Checks the way from a failure to the words the user reads. An errno becomes a result code
// through CodeFromErrno, InOutMessage gives the code its text, and ErrorDisplayText closes that
// text with a period where one is due. The parameterised suite drives this whole chain with system
// calls that really fail, while the table tests check single steps with fixed codes and texts.
// OutputTroubleLine is tested last, against a file system state that changes between the
// expectations, so their order matters.
TEST(InOutMessage, TableAndFallback) {
  const std::pair<int, const char*> table[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {102, "I/O error 102"},
      {103, "I/O error 103"},
      {104, "I/O error 104"},
      {32, "I/O error 32"},
      {1, "I/O error 1"},
  };
  // Codes without a text of their own fall back to "I/O error" and the number, and the exception
  // must carry the same code and text as the plain lookup.
  for (const auto& [code, message] : table) {
    EXPECT_EQ(InOutMessage(static_cast<ResultCode>(code)), message) << code;
    const EInOutError e(static_cast<ResultCode>(code));
    EXPECT_EQ(e.ErrorCode(), code);
    EXPECT_STREQ(e.what(), message);
  }
}

// Real failures of real system calls, each made in a scratch folder: the
// errno the system gives, as the user reads it.
struct SystemFailure {
  const char* name;
  // A plain function pointer takes only lambdas without captures, so each case relies on relative
  // names in the current folder, which the test body sets up first.
  int (*fail)();  // makes the call fail and returns its errno (0 if it did not)
  const char* shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SystemFailure& c, std::ostream* os) { *os << c.name; }

// The errno of a failed open; a descriptor that did open is closed again.
int ErrnoOf(int result) {
  // Descriptor 0 is valid, so only a negative result counts as a failure.
  if (result >= 0) {
    ::close(result);
    return 0;
  }
  // Read straight after the failed call, before another call can overwrite errno.
  return errno;
}

class SystemErrorShown : public ::testing::TestWithParam<SystemFailure> {};

TEST_P(SystemErrorShown, AsTheUserReadsIt) {
  testing::TempCwd cwd;
  // The cases count on these two entries: "file" is opened as a folder, written and seeked,
  // "folder" is opened for writing.
  cwd.write("file", "1");
  std::filesystem::create_directory("folder");
  const int err = GetParam().fail();
  // Also stops a case whose preparation failed, since those return 0 too; mapping 0 would say
  // nothing about the error meant.
  ASSERT_NE(err, 0) << "the call did not fail";
  EXPECT_EQ(ErrorDisplayText(InOutMessage(CodeFromErrno(err))), GetParam().shown) << std::strerror(err);
}

INSTANTIATE_TEST_SUITE_P(
    RealCalls, SystemErrorShown,
    ::testing::Values(
        SystemFailure{"MissingFile", [] { return ErrnoOf(::open("missing", O_RDONLY)); }, "File not found."},
        SystemFailure{"FileAsFolder", [] { return ErrnoOf(::open("file/inside", O_RDONLY)); },
                      "Invalid filename."},
        SystemFailure{"NameTooLong", [] { return ErrnoOf(::open(std::string(5000, 'a').c_str(), O_RDONLY)); },
                      "Invalid filename."},
        SystemFailure{"LinkLoop",
                      [] {
                        // The link points to itself, so following it never ends and open gives
                        // ELOOP.
                        if (::symlink("loop", "loop") != 0) return 0;
                        return ErrnoOf(::open("loop", O_RDONLY));
                      },
                      "Invalid filename."},
        SystemFailure{"FolderForWriting", [] { return ErrnoOf(::open("folder", O_WRONLY)); },
                      "File access denied."},
        SystemFailure{"PipeWithoutReader",
                      [] {
                        if (::mkfifo("pipe", 0600) != 0) return 0;
                        // Without O_NONBLOCK this open would wait for a reader and hang the test;
                        // with it, the call fails at once with ENXIO.
                        return ErrnoOf(::open("pipe", O_WRONLY | O_NONBLOCK));
                      },
                      "File access denied."},
        SystemFailure{"WriteToReadOnlyDescriptor",
                      [] {
                        const int fd = ::open("file", O_RDONLY);
                        // The errno is saved before close, which may change it.
                        const int err = ::write(fd, "x", 1) < 0 ? errno : 0;
                        ::close(fd);
                        return err;
                      },
                      "I/O error 31."},
        SystemFailure{"SeekBeforeTheStart",
                      [] {
                        const int fd = ::open("file", O_RDONLY);
                        // An offset of -1 from the start would be a negative position, which lseek
                        // refuses with EINVAL.
                        const int err = ::lseek(fd, -1, SEEK_SET) < 0 ? errno : 0;
                        ::close(fd);
                        return err;
                      },
                      "I/O error 87."},
        SystemFailure{"DeviceFull",
                      [] {
                        // This device can be opened, but each write to it fails with ENOSPC, so no
                        // real disk has to be filled.
                        const int fd = ::open("/dev/full", O_WRONLY);
                        if (fd < 0) return 0;
                        const int err = ::write(fd, "x", 1) < 0 ? errno : 0;
                        ::close(fd);
                        return err;
                      },
                      "Disk full."}),
    [](const auto& info) { return std::string(info.param.name); });

// The last character decides by its ASCII value: '!', ')' and the space lie below '.' (46) and get
// nothing, '/' is 47 and gets a period. An empty text stays empty.
TEST(ErrorDisplayText, AddsAPeriodOnlyAfterCharactersAbovePeriod) {
  const std::pair<std::string, std::string> table[] = {
      {"File not found", "File not found."},
      {"I/O error 103", "I/O error 103."},
      {"Done.", "Done."},
      {"Wow!", "Wow!"},
      {"(x)", "(x)"},
      {"ends with space ", "ends with space "},
      {"", ""},
      {"slash/", "slash/."},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(ErrorDisplayText(in), out) << in;
  EXPECT_EQ(ErrorDisplayText(std::bad_alloc()), "Out of memory.");
  EXPECT_EQ(ErrorDisplayText(EOutOfMemory()), "Out of memory.");
  EXPECT_EQ(ErrorDisplayText(EInOutError(kInvalidNumericInput)), "Invalid numeric input.");
}

// The line beside an error concerning output.txt: the current folder, escaped
// as names are, and the reason where the file system shows one; nothing for
// an error of the matrix file.
TEST(OutputTroubleLine, SaysWhereAndWhy) {
  testing::TempCwd cwd;
  // The line break in the folder name must come out as \x0a, so that the message stays on one
  // line.
  const std::filesystem::path folder = cwd.dir() / "a\nb";
  std::filesystem::create_directory(folder);
  std::filesystem::current_path(folder);
  const std::string shown = cwd.dir().string() + "/a\\x0ab";
  const std::string input = cwd.write("a\nb/m.txt", "1\n");
  const std::string line = "The trouble is with output.txt in " + shown;

  // Without ErrorFile::Output the same sharing violation gives no line; the mark, not the code,
  // ties an error to output.txt.
  EXPECT_EQ(OutputTroubleLine(EInOutError(kSharingViolation), input), "");
  EXPECT_EQ(OutputTroubleLine(EInOutError(kFileNotFound), input), "");
  EXPECT_EQ(OutputTroubleLine(EInputChanged(), input), "");
  EXPECT_EQ(OutputTroubleLine(EInOutError(kSharingViolation, ErrorFile::Output), input),
            line + ": another program holds it.");
  EXPECT_EQ(OutputTroubleLine(EInOutError(kDiskFull, ErrorFile::Output), input), line + ".");
  EXPECT_EQ(OutputTroubleLine(EOutputReplaced(), input), line + ".");
  // Refused access, though the folder can be written: no reason is known.
  EXPECT_EQ(OutputTroubleLine(EInOutError(kAccessDenied, ErrorFile::Output), input), line + ".");
  // The same access error as before now gets a reason, because the name is taken by a folder.
  std::filesystem::create_directory("output.txt");
  EXPECT_EQ(OutputTroubleLine(EInOutError(kAccessDenied, ErrorFile::Output), input),
            line + ": a folder has that name.");
  std::filesystem::remove("output.txt");
  // Both names now lead to one file, which a comparison of the path texts would not show.
  std::filesystem::create_hard_link(input, "output.txt");
  EXPECT_EQ(OutputTroubleLine(EInOutError(kSharingViolation, ErrorFile::Output), input),
            line + ": it is the matrix file itself.");
  // With no matrix file name there is nothing to compare the link with, so the general reason
  // returns although the link is still there.
  EXPECT_EQ(OutputTroubleLine(EInOutError(kSharingViolation, ErrorFile::Output), ""),
            line + ": another program holds it.");
}

}  // namespace
}  // namespace detcalc
