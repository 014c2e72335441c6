// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "matrix/ResultCodes.h"

namespace detcalc {
namespace {

TEST(InOutMessage, TableAndFallback) {
  const std::pair<int, const char*> table[] = {
      {2, "File not found"},          {3, "Invalid filename"},
      {4, "Too many open files"},     {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"}, {102, "I/O error 102"},
      {103, "I/O error 103"},         {104, "I/O error 104"},
      {32, "I/O error 32"},           {1, "I/O error 1"},
  };
  for (const auto& [code, message] : table) {
    EXPECT_EQ(InOutMessage(static_cast<ResultCode>(code)), message) << code;
    const EInOutError e(static_cast<ResultCode>(code));
    EXPECT_EQ(e.ErrorCode(), code);
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(CodeFromErrno, OneTableForTheSystemsErrors) {
  const std::pair<int, int> table[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},       {EROFS, 5},  {ENOSPC, 101},
      {EDQUOT, 101}, {EIO, 30},  {EBUSY, 32},
  };
  for (const auto& [err, code] : table) EXPECT_EQ(CodeFromErrno(err), code) << err;
}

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

}  // namespace
}  // namespace detcalc
