// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Line breaks as the tests see them: the line count of a whole text, and the
// text as the window's text box holds it, every LF, CR LF and lone CR made
// CR LF. Written plainly, one byte at a time, apart from the chunked and
// memchr-driven code that the programs run.
#pragma once

#include <cstdint>
#include <string>

#include "matrix/TextLoad.h"

namespace detcalc::testing {

inline int64_t CountLines(const std::string& text) {
  LineCounter counter;
  counter.Feed(text.data(), text.size());
  return counter.Count();
}

inline std::string NormaliseLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A sink that keeps the bytes LoadFile hands it, as they are in the file.
struct BytesSink final : LoadSink {
  std::string bytes;
  void Size(uint64_t size) override { bytes.reserve(static_cast<size_t>(size)); }
  void Chunk(const char* data, size_t size) override { bytes.append(data, size); }
};

}  // namespace detcalc::testing
