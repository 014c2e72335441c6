// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the last failing call on a thread found wrong (detcalc_error_detail).
#pragma once

namespace detcalc::lib {

void ClearDetail();
// Sets the detail, printf-style; returns DETCALC_ERROR_ARGUMENT, the status
// most details explain.
__attribute__((format(printf, 1, 2))) int SetDetail(const char* format, ...);
const char* Detail();

}  // namespace detcalc::lib
