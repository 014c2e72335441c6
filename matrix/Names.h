// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A file's name as the messages show it.
#pragma once

#include <string>
#include <string_view>

namespace detcalc {

// The path as the user sees it in messages: absolute, not resolved further.
std::string FullPath(const std::string& path);

// A name made safe to show on a terminal: control bytes, DEL, the C1
// controls in UTF-8 and the bytes 0x80 to 0x9F that are no part of a valid
// UTF-8 character (which a terminal of 8-bit controls obeys) become \xHH,
// and a backslash becomes \\, so no escape sequence gets through and the
// name can still be read back exactly. Other bytes, UTF-8 letters among
// them, are kept.
std::string PrintableName(std::string_view name);

}  // namespace detcalc
