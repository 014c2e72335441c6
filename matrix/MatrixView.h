// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the matrix commands need from the program that shows them: the window
// or the command-line companion. The commands call back through this only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "matrix/OsFiles.h"

namespace detcalc {

// What the label shows before the first command.
inline constexpr const char* kLabelStartCaption = "Label1";

class MatrixView {
 public:
  virtual ~MatrixView() = default;

  // Runs the open-file dialog: the chosen full path, or nothing on cancel.
  virtual std::optional<std::string> RunOpenDialog() = 0;

  // Shows the named file's text and returns its line count (LineCounter
  // rules). The file is read through `files`, the file system that the
  // commands opened it with (LoadFile). Raises ELoadError (or another
  // error) when the file cannot be loaded.
  virtual int64_t LoadText(const std::string& path, OsFiles& files) = 0;

  // Shows the result text.
  virtual void SetResultText(const std::string& text) = 0;
};

}  // namespace detcalc
