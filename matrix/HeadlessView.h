// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's services without a window, for the command-line companion and
// the tests: the "dialog" answers with `answer` (nothing: cancelled), loading
// only counts the file's lines, and the label is a string.
#pragma once

#include <optional>
#include <string>

#include "matrix/MatrixView.h"
#include "matrix/TextLoad.h"

namespace detcalc {

class HeadlessView final : public MatrixView {
 public:
  std::optional<std::string> RunOpenDialog() override { return answer; }
  int64_t LoadText(const std::string& path, OsFiles& files) override {
    return LoadFile(path, nullptr, files);
  }
  void SetResultText(const std::string& text) override { label = text; }

  std::optional<std::string> answer;
  std::string label = kLabelStartCaption;
};

}  // namespace detcalc
