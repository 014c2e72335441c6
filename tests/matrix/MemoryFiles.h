// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An OsFiles that serves one in-memory file, with faults on demand.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"

namespace detcalc::testing {

class MemoryFiles : public OsFiles {
 public:
  explicit MemoryFiles(std::string content = {}) : content_(std::move(content)) {}

  std::string content_;
  size_t failReadAt = std::string::npos;  // a read that would pass this offset fails
  int readFailure = kReadFault;
  int openFailure = kOk;
  int createFailure = kOk;
  int writeFailure = kOk;
  int reads = 0;
  int openHandles = 0;
  std::string written;

  int OpenRead(const std::string&, int& handle) override {
    if (openFailure != kOk) return openFailure;
    offset_ = 0;
    handle = 1;
    ++openHandles;
    return kOk;
  }
  int Create(const std::string&, int& handle) override {
    if (createFailure != kOk) return createFailure;
    written.clear();
    handle = 2;
    ++openHandles;
    return kOk;
  }
  int Read(int, char* buffer, size_t size, size_t& got) override {
    ++reads;
    got = 0;
    if (failReadAt != std::string::npos && offset_ + size > failReadAt) {
      // Serve what lies before the fault, then fail on the next read.
      if (offset_ < failReadAt) {
        got = failReadAt - offset_;
      } else {
        return readFailure;
      }
    } else {
      got = std::min(size, content_.size() - std::min(offset_, content_.size()));
    }
    std::memcpy(buffer, content_.data() + offset_, got);
    offset_ += got;
    return kOk;
  }
  int Write(int, const char* data, size_t size) override {
    if (writeFailure != kOk) {
      written.append(data, size / 2);  // a partial write before the failure
      return writeFailure;
    }
    written.append(data, size);
    return kOk;
  }
  int Truncate(int) override {
    written.clear();
    return kOk;
  }
  int Close(int) override {
    --openHandles;
    return kOk;
  }

 private:
  size_t offset_ = 0;
};

}  // namespace detcalc::testing
