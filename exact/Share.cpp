// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "exact/Share.h"

namespace detcalc::exact {

void RunShare(void (*share)(void* context, int who), void* context, int who) { share(context, who); }

}  // namespace detcalc::exact
