// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "lib/ExactValue.h"

#include <memory>
#include <new>
#include <stdexcept>

#include "detcalc/detcalc.h"

namespace detcalc {
namespace {

// The options with `monitor` as the progress callback.
detcalc_exact_options OptionsFor(const ExactMonitor& monitor, uint64_t memoryLimit) {
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.memory_limit = memoryLimit;
  if (monitor) {
    // The options keep a pointer to the caller's monitor, not a copy, so the monitor must outlive
    // the call they are passed to. The cast only fits the void* field; the callback restores the
    // const.
    options.user_data = const_cast<ExactMonitor*>(&monitor);
    options.progress = [](void* user, int stage, double done) -> int {
      // The monitor answers true to go on, while the C callback answers nonzero to stop, hence the
      // inversion.
      return (*static_cast<const ExactMonitor*>(user))({static_cast<ExactStage>(stage), done}) ? 0 : 1;
    };
  }
  return options;
}

// Takes ownership of `decimal`, so the text is freed on return and on each throw; a null pointer
// is left alone by unique_ptr.
std::string Outcome(int status, char* decimal) {
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(decimal, &detcalc_free);
  switch (status) {
    case DETCALC_OK:
      return owned.get();
    case DETCALC_ERROR_NO_MEMORY:
      throw std::bad_alloc();
    case DETCALC_ERROR_CANCELLED:
      throw ExactCancelled();
    default: {
      std::string message = detcalc_strerror(status);
      const std::string detail = detcalc_error_detail();
      if (!detail.empty()) message += " (" + detail + ")";
      throw std::runtime_error(message);
    }
  }
}

// The magnitude of a decimal text into 32-bit limbs, low first: nine digits
// at a time, each step multiplying the limbs so far by 10^9 and adding them.
std::vector<uint32_t> Limbs(const std::string& digits, size_t from) {
  // "4294967296" first gives {429496729}; the last digit then has multiplier 10 and add 6, so the
  // limb wraps to 0 and the carry appends 1: {0, 1}.
  std::vector<uint32_t> limbs;
  for (size_t at = from; at < digits.size();) {
    const size_t take = std::min<size_t>(9, digits.size() - at);
    uint64_t multiplier = 1, add = 0;
    for (size_t k = 0; k < take; ++k) {
      multiplier *= 10;
      add = add * 10 + static_cast<uint64_t>(digits[at + k] - '0');
    }
    at += take;
    uint64_t carry = add;
    for (uint32_t& limb : limbs) {
      // Cannot overflow: the multiplier is at most 10^9 and the carry stays below 2^32.
      const uint64_t t = uint64_t{limb} * multiplier + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // A zero carry adds no limb, so leading zeros vanish and a zero value gives an empty vector.
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
  }
  return limbs;
}

}  // namespace

std::string ExactDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor, uint64_t memoryLimit) {
  // Must come before the cast to size_t, which would turn a negative order into a huge one.
  if (n < 1) return "0";
  const detcalc_exact_options options = OptionsFor(monitor, memoryLimit);
  char* decimal = nullptr;
  const int status = detcalc_det_exact_ex(m.Block(), static_cast<size_t>(n), m.Stride(), &options, &decimal);
  return Outcome(status, decimal);
}

std::string ExactDecimalOfDecimals(const std::vector<std::string>& decimals, size_t n,
                                   const ExactMonitor& monitor) {
  if (n < 1) return "0";
  // Sized once and never resized, since the entries point into these vectors until the call
  // returns. Texts beyond n * n are ignored; missing ones leave their entries zero.
  std::vector<std::vector<uint32_t>> magnitudes(std::min(decimals.size(), n * n));
  std::vector<detcalc_integer> entries(n * n, detcalc_integer{0, 0, nullptr});
  for (size_t k = 0; k < magnitudes.size(); ++k) {
    const std::string& text = decimals[k];
    const bool negative = !text.empty() && text[0] == '-';
    magnitudes[k] = Limbs(text, negative ? 1 : 0);
    // The sign follows the limbs rather than the text, so "-0" gets sign 0.
    entries[k] = {magnitudes[k].empty() ? 0 : negative ? -1 : 1, magnitudes[k].size(), magnitudes[k].data()};
  }
  const detcalc_exact_options options = OptionsFor(monitor, 0);
  char* decimal = nullptr;
  const int status = detcalc_det_exact_big(entries.data(), n, n, &options, &decimal);
  return Outcome(status, decimal);
}

}  // namespace detcalc
