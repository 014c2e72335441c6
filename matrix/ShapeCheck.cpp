// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The shape check of TextFile: whether the numbers read stand on the lines
// of a square matrix.

#include <algorithm>
#include <string>

#include "matrix/Errors.h"
#include "matrix/NumberSyntax.h"
#include "matrix/TextFile.h"

namespace detcalc {

// The k-th number belongs on line k div n. Line numbers only grow as reading
// goes on, so a row is on its line when its first and its last number are:
// the check looks at the line breaks only there, once per row, and counts
// them with LineCounter over the bytes in between (each byte counted once).
// Where a row's numbers start or end on another line, the first such place
// is kept; at the end of the reading, a file that ends early is told by the
// lines that hold no numbers at its end where there are such, else by how
// many numbers it held.

void TextFile::ExpectSquare(int64_t order, bool strict, std::function<void(int64_t rows)> onRows) {
  shape_ = ShapeCheck{};
  shape_.on = order > 0 && mode_ == FileMode::Input;
  shape_.strict = strict;
  shape_.order = order;
  shape_.counted = pos_;
  shape_.onRows = std::move(onRows);
  if (shape_.on && pos_ != 0) shape_.on = false;  // only from the start of the file
}

int64_t TextFile::LineAt(size_t at) {
  // The reader never goes back within a fill; were it to, the bytes are
  // counted already, and feeding a negative length would read past them.
  if (at > shape_.counted) {
    shape_.lines.Feed(Data() + shape_.counted, at - shape_.counted);
    shape_.counted = at;
  }
  return shape_.lines.NextLine() - 1;
}

size_t TextFile::ReadChecked(int32_t* out, size_t count, int& code) {
  ShapeCheck& s = shape_;
  const int64_t n = s.order;
  const int64_t total = n * n;  // an order that fits in memory: far from overflow
  code = kOk;
  size_t done = 0;
  while (done < count) {
    if (s.done) return done + ReadValues(out + done, count - done, code);
    const int64_t row = s.values / n;
    const int64_t col = s.values % n;
    const size_t piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count - done), n - col));
    SkipSeparators();
    if (pos_ < len_ && Data()[pos_] != kEndOfInputByte) {
      const int64_t line = LineAt(pos_);
      if (line < row) {
        s.Note(ShapeCheck::kMore, line + 1);  // the line the row starts on had n already
      } else if (line > row) {
        s.Note(col == 0 && s.lastLine < row ? ShapeCheck::kEmptyLine : ShapeCheck::kFewer, row + 1);
      }
    }
    s.lastEmpty = false;
    const size_t got = ReadValues(out + done, piece, code);
    done += got;
    const size_t numbers = got - (s.lastEmpty ? 1 : 0);
    if (numbers > 0) {
      s.values += static_cast<int64_t>(numbers);
      s.lastLine = s.lastEmpty ? s.lineAtRead : LineAt(pos_);
      if (s.lastLine > row) s.Note(ShapeCheck::kFewer, row + 1);
    }
    if (code != kOk) return done;  // the read failed: Execute ends with its code
    if (s.values == total) {
      FinishShape(true);
    } else if (s.lastEmpty || InputEnded()) {
      FinishShape(false);
      return done;
    } else if (s.values % n == 0 && s.onRows) {
      s.onRows(s.values / n);
    }
    if (got < piece) return done;
  }
  return done;
}

void TextFile::FinishShape(bool complete) {
  ShapeCheck& s = shape_;
  s.done = true;
  if (complete && s.strict && s.kind == ShapeCheck::kNone) {
    // Numbers after the last one of the matrix: on its last line, or after.
    SkipSeparators();
    if (pos_ < len_ && Data()[pos_] != kEndOfInputByte) s.Note(ShapeCheck::kMore, LineAt(pos_) + 1);
  }
  if (!complete && s.lastLine < s.order - 1) {
    // Lines without numbers at the end explain a short file best.
    s.kind = ShapeCheck::kEmptyLine;
    s.line = s.lastLine + 2;
  } else if (!complete) {
    s.Note(ShapeCheck::kShort, 0);
  }
  if (s.onRows) s.onRows(s.order);
  if (s.strict && s.kind != ShapeCheck::kNone) throw EMatrixShape("The matrix file is " + *ShapeProblem());
}

std::optional<std::string> TextFile::ShapeProblem() const {
  const ShapeCheck& s = shape_;
  if (!s.done || s.kind == ShapeCheck::kNone) return std::nullopt;
  const std::string n = std::to_string(s.order);
  const bool one = s.order == 1;
  std::string text = "not " + n + (one ? " line of " : " lines of ") + n + (one ? " number: " : " numbers: ");
  const std::string line = "line " + std::to_string(s.line);
  switch (s.kind) {
    case ShapeCheck::kFewer:
      return text + line + " holds fewer than " + n;
    case ShapeCheck::kMore:
      return text + line + " holds more than " + n;
    case ShapeCheck::kEmptyLine:
      return text + line + " holds none";
    case ShapeCheck::kShort:
      return text + "it ends after " + std::to_string(s.values) + " of the " +
             std::to_string(s.order * s.order) + " numbers; the rest count as 0";
    case ShapeCheck::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace detcalc
