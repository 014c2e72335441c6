// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The one big-integer type of the exact method: FLINT's, owned so that every
// exit path frees it.
#pragma once

#include <flint/fmpz.h>

namespace detcalc::exact {

class FlintInteger {
 public:
  FlintInteger() { fmpz_init(v_); }
  ~FlintInteger() { fmpz_clear(v_); }
  FlintInteger(const FlintInteger&) = delete;
  FlintInteger& operator=(const FlintInteger&) = delete;
  fmpz* get() { return v_; }
  const fmpz* get() const { return v_; }

 private:
  fmpz_t v_;
};

}  // namespace detcalc::exact
