// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The one big-integer type of the exact method: FLINT's, owned so that every
// exit path frees it.
#pragma once

#include <flint/fmpz.h>

#include <string>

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

// v in plain signed decimal. The size in base 10 may exceed the true digit
// count by one; room is made for the sign and the terminating NUL, and the
// library writes in place so that no allocator of its own is involved.
inline std::string Decimal(const FlintInteger& v) {
  std::string text(fmpz_sizeinbase(v.get(), 10) + 2, '\0');
  fmpz_get_str(text.data(), 10, v.get());
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

}  // namespace detcalc::exact
