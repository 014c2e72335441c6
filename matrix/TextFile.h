// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A named text file with four states and buffered reading of values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "matrix/OsFiles.h"

namespace detcalc {

enum class FileMode { NeverAssigned, Closed, Input, Output };

class TextFile {
 public:
  // Bytes taken from the system per read. Only speed depends on it: every
  // reading rule holds for any size, down to 1.
  static constexpr size_t kDefaultBufferSize = 64 * 1024;

  explicit TextFile(OsFiles* os = nullptr, size_t bufferSize = kDefaultBufferSize);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Each operation returns a result code; see the state table in TextFile.cpp.
  int Assign(const std::string& name);
  int Reset();  // open for reading, from the start
  // Create for writing, empty. A file that is `apart` (open, by whatever name
  // or link) is refused with kSharingViolation before anything is emptied.
  int Rewrite(const TextFile* apart = nullptr);
  int Close();
  int Write(const std::string& text);

  // Reads one number; `code` receives the result code.
  int32_t ReadInteger(int& code);

  // True once every further read can only give 0 with code 0: the input is
  // open and its end (or a Ctrl-Z) has been reached, with no failed read
  // still to report.
  bool InputEnded() const;

  // True when the file open for reading is no longer the version that was
  // opened: written to, cut, or its name now leads to another file.
  bool ChangedSinceOpen() const;

  FileMode Mode() const { return mode_; }
  bool IsOpen() const { return mode_ == FileMode::Input || mode_ == FileMode::Output; }
  const std::string& Name() const { return name_; }

  // Test seams.
  void SetOs(OsFiles* os);
  size_t BufferSize() const { return buffer_.size(); }

 private:
  // Opens for reading (Input) or creates for writing (Output).
  int OpenAs(FileMode mode, const TextFile* apart = nullptr);
  bool Fill();
  void CloseHandle();

  OsFiles* os_;
  FileMode mode_ = FileMode::NeverAssigned;
  std::string name_;
  int handle_ = -1;
  FileIdentity opened_;  // what Reset opened

  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;   // the end of the input has been seen
  int readError_ = 0;    // code of a failed system read, reported once
};

// One value from the file: ReadInteger as a free function.
inline int32_t ReadInteger(TextFile& f, int& code) { return f.ReadInteger(code); }

// Converts one token by the number rules; false when it is not a number.
bool ConvertToken(const char* token, size_t length, int32_t& value);

// Longest token a read takes; a longer run of bytes is cut into tokens.
constexpr size_t kMaxTokenLength = 32;

}  // namespace detcalc
