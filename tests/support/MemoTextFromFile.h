// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text memo1 shows for a whole file at once, without display breaks: the
// decoder the window uses, fed in one piece.
#pragma once

#include <QString>
#include <string>

#include "ui/MemoText.h"

namespace detcalc::testing {

inline QString MemoTextFromFile(const std::string& bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  MemoTextDecoder decoder;
  decoder.Feed(bytes.data(), bytes.size(), text);
  decoder.Finish(text);
  return text;
}

}  // namespace detcalc::testing
