// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact determinant with a progress callback that stops a computation
// after a time limit, from C++.
#include <detcalc/detcalc.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The exact determinant of an n x n row-major matrix, or the reason there is
// none; gives up after `limit`.
std::string ExactOrReason(const std::vector<int32_t>& a, size_t n, std::chrono::milliseconds limit,
                          int& calls) {
  struct Deadline {
    std::chrono::steady_clock::time_point end;
    int* calls;
  } deadline{std::chrono::steady_clock::now() + limit, &calls};
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.user_data = &deadline;
  options.progress = [](void* data, int /*stage*/, double /*done*/) -> int {
    auto* d = static_cast<Deadline*>(data);
    ++*d->calls;
    return std::chrono::steady_clock::now() > d->end ? 1 : 0;  // non-zero stops
  };
  char* text = nullptr;
  const int status = detcalc_det_exact_ex(a.data(), n, n, &options, &text);
  if (status != DETCALC_OK) return std::string("no value: ") + detcalc_strerror(status);
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
  return owned.get();
}

}  // namespace

int main() {
  const std::vector<int32_t> small{1, 2, 3, 4};
  int calls = 0;
  std::cout << "2x2: " << ExactOrReason(small, 2, std::chrono::seconds(10), calls) << "\n";

  // Order 600 with entries over the whole 32-bit range takes longer than
  // the zero limit allows: the first progress call stops it.
  const size_t n = 600;
  std::vector<int32_t> big(n * n);
  std::mt19937 random(1);
  for (int32_t& v : big) v = static_cast<int32_t>(random());
  calls = 0;
  std::cout << "600x600: " << ExactOrReason(big, n, std::chrono::milliseconds(0), calls) << "\n";
  std::cout << "progress calls before stopping: " << calls << "\n";
  return 0;
}
