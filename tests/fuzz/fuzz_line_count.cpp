// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The line count of arbitrary text. The first byte seeds the sizes of the
// chunks the counter is fed in; the rest is the file.
//
// Checks: fed in chunks or whole, the count is the same; it equals the count
// taken on the normalised text (every break CR LF, an empty last line not
// counted); normalising leaves no lone CR or LF and changes no other byte.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "matrix/TextLoad.h"
#include "tests/support/LineBreaks.h"

using namespace detcalc;
using detcalc::testing::CountLines;
using detcalc::testing::NormaliseLineBreaks;

namespace {

// Lines of text whose every break is already CR LF.
int64_t LinesOfNormalised(const std::string& text) {
  int64_t breaks = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++breaks;
  const bool endsInBreak =
      text.empty() || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  return breaks + (endsInBreak ? 0 : 1);
}

std::string WithoutBreaks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] * 2654435761u + 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const int64_t whole = CountLines(text);

  LineCounter chunked;
  for (size_t pos = 0; pos < text.size();) {
    seed = seed * 1103515245u + 12345u;
    // Mostly short chunks, so that CR LF pairs fall across chunk ends; an
    // empty chunk now and then.
    const size_t len = std::min<size_t>((seed >> 16) % 9, text.size() - pos);
    chunked.Feed(text.data() + pos, len);
    pos += len;
  }
  FUZZ_CHECK(chunked.Count() == whole);

  LineCounter bytewise;
  for (char c : text) bytewise.Feed(&c, 1);
  FUZZ_CHECK(bytewise.Count() == whole);

  const std::string normalised = NormaliseLineBreaks(text);
  FUZZ_CHECK(LinesOfNormalised(normalised) == whole);
  for (size_t i = 0; i < normalised.size(); ++i) {
    if (normalised[i] == '\r') FUZZ_CHECK(i + 1 < normalised.size() && normalised[i + 1] == '\n');
    if (normalised[i] == '\n') FUZZ_CHECK(i > 0 && normalised[i - 1] == '\r');
  }
  FUZZ_CHECK(WithoutBreaks(normalised) == WithoutBreaks(text));
  // Normalising twice changes nothing more.
  FUZZ_CHECK(NormaliseLineBreaks(normalised) == normalised);
  FUZZ_CHECK(whole >= 0 && whole <= static_cast<int64_t>(text.size()));
  return 0;
}
