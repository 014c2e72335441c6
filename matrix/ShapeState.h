// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the shape check of TextFile (ExpectSquare) keeps while the matrix is
// read; ShapeCheck.cpp holds the check itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "matrix/TextLoad.h"

namespace detcalc {

struct ShapeCheck {
  enum Kind { kNone, kFewer, kMore, kEmptyLine, kShort };
  bool on = false;
  bool strict = false;
  int64_t order = 0;
  int64_t values = 0;      // numbers read so far (missing ones not counted)
  int64_t lastLine = -1;   // the line of the last number read
  int64_t lineAtRead = 0;  // the line where the latest ReadInteger started
  bool lastEmpty = false;  // the latest ReadInteger found no token
  LineCounter lines;       // fed the bytes before the reading buffer's [counted]
  size_t counted = 0;
  bool done = false;
  Kind kind = kNone;  // the problem found, with its line (from 1)
  int64_t line = 0;
  std::function<void(int64_t)> onRows;
  void Note(Kind k, int64_t l) {
    if (kind == kNone) {
      kind = k;
      line = l;
    }
  }
};

}  // namespace detcalc
