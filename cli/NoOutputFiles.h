// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What --no-output puts under OutputFile, for the runs of files and of a
// replay session alike.
#pragma once

#include <cstddef>
#include <string>

#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"

namespace detcalc::cli {

// Creating, writing, cutting back and closing "output.txt" all succeed
// without touching any file, so the commands run unchanged and the folder is
// left as it was.
class NoOutputFiles final : public OsFiles {
 public:
  ResultCode OpenRead(const std::string&, int&) override { return kAccessDenied; }
  ResultCode Create(const std::string&, int& handle) override {
    handle = -1;
    return kOk;
  }
  ResultCode Read(int, char*, size_t, size_t& got) override {
    got = 0;
    return kOk;
  }
  ResultCode Write(int, const char*, size_t) override { return kOk; }
  ResultCode Truncate(int) override { return kOk; }
  ResultCode Close(int) override { return kOk; }
};

}  // namespace detcalc::cli
