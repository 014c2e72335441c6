// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/Errors.h"

#include <new>

namespace detcalc {

EInOutError::EInOutError(ResultCode code, ErrorFile file)
    : std::runtime_error(InOutMessage(code)), code_(code), file_(file) {}

ErrorFile ConcernedFile(const std::exception& e) {
  if (const auto* io = dynamic_cast<const EInOutError*>(&e)) return io->File();
  if (dynamic_cast<const EOutputReplaced*>(&e) != nullptr) return ErrorFile::Output;
  return ErrorFile::Input;
}

std::string ErrorDisplayText(const std::string& message) {
  std::string text = message;
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ErrorDisplayText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return ErrorDisplayText("Out of memory");
  return ErrorDisplayText(std::string(e.what()));
}

}  // namespace detcalc
