// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Progress.h"

#include <ostream>
#include <string_view>
#include <utility>

#include "cli/StdStreams.h"

namespace detcalc::cli {

namespace {

// The character at text[i] (no control byte: a printable name): its length
// in bytes and the columns a terminal gives it, never fewer than it shows:
// one below U+1000, two from there up (where all the wide ones are), and two
// for a byte outside any character.
std::pair<size_t, size_t> CharacterAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, 1};
  const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
  bool whole = length > 0 && i + length <= text.size();
  for (size_t k = 1; whole && k < length; ++k)
    whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
  if (!whole) return {1, 2};
  return {length, c >= 0xe1 ? 2 : 1};
}

size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const auto [length, width] = CharacterAt(text, i);
    columns += width;
    i += length;
  }
  return columns;
}

// The longest start of `text` that takes at most `columns`, cut between
// characters.
size_t CutAtColumns(std::string_view text, size_t columns) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto [length, width] = CharacterAt(text, i);
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return i;
}

// "detcalc-cli: NAME: TEXT" in at most `columns` columns: the name loses its
// start first ("...NAME's end"), then the line its end.
std::string FitLine(const std::string& name, const std::string& text, size_t columns) {
  const std::string head = std::string(kProgram) + ": ";
  const std::string tail = ": " + text;
  const size_t fixed = Columns(head) + Columns(tail);
  const size_t nameColumns = Columns(name);
  if (fixed + nameColumns <= columns) return head + name + tail;
  constexpr std::string_view kCut = "...";
  std::string shortName(kCut);
  if (columns >= fixed + kCut.size() + 1) {
    // Drop whole characters from the start until the rest fits after "...".
    const size_t budget = columns - fixed - kCut.size();
    size_t from = 0;
    size_t left = nameColumns;
    while (from < name.size() && left > budget) {
      const auto [length, width] = CharacterAt(name, from);
      left -= width;
      from += length;
    }
    shortName += name.substr(from);
  }
  const std::string line = head + shortName + tail;
  return line.substr(0, CutAtColumns(line, columns));
}

}  // namespace

void Progress::Show(const std::string& text, bool force) {
  if (!on_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && shown_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  shown_ = true;
  int columns = columns_ ? columns_() : 0;
  if (columns <= 0) columns = kDefaultColumns;
  // One column short of the width: a line that fills the last column
  // wraps on some terminals.
  const auto room = static_cast<size_t>(columns - 1);
  err_ << "\r\x1b[K" << FitLine(name_, text, room) << std::flush;
}

void Progress::Clear() {
  if (!shown_) return;
  shown_ = false;
  err_ << "\r\x1b[K" << std::flush;
}

}  // namespace detcalc::cli
