// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The C interface of detcalc/detcalc.h over the engine, and the one door to
// the exact method: every exact value, the programs' and the Python
// module's included, comes through DetExact below, which checks the
// arguments, settles a zero line without the method, applies the memory
// estimate, and loads the exact module (ExactModule.cpp).
#include "detcalc/detcalc.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/Det.h"
#include "engine/Tmatr.h"
#include "exact/ExactTypes.h"
#include "exact/ModuleAbi.h"
#include "lib/Checks.h"
#include "lib/Detail.h"
#include "lib/ExactModule.h"
#include "lib/RoomyStack.h"
#include "platform/SystemMemory.h"

namespace {

using detcalc::lib::CheckMatrix;
using detcalc::lib::ClearDetail;
// SetDetail returns DETCALC_ERROR_ARGUMENT, so "return Fail(...)" records the reason and yields
// the status in one step.
constexpr auto Fail = &detcalc::lib::SetDetail;

// Checks come before any allocation, and *det is written only on success. The work is done on a
// copy because the caller's entries are const.
int Det32(const int32_t* a, size_t n, size_t rowStride, int32_t* det) {
  ClearDetail();
  if (det == nullptr) return Fail("det is NULL");
  if (const int status = CheckMatrix(a, n, rowStride, sizeof(int32_t)); status != DETCALC_OK) return status;
  if (n == 0) {
    *det = 1;
    return DETCALC_OK;
  }
  // Must follow CheckMatrix, since the gate narrows n to int32_t.
  if (const int status = detcalc::lib::Det32MemoryGate(n); status != DETCALC_OK) return status;
  try {
    detcalc::Tmatr m = detcalc::Tmatr::Zero(n, n);
    // Row by row, because the caller's rows are rowStride entries apart while m has its own row
    // layout; only the first n values of each row are read.
    for (size_t i = 0; i < n; ++i) std::memcpy(m[i].data(), a + i * rowStride, n * sizeof(int32_t));
    *det = detcalc::DetInPlace(m, static_cast<int32_t>(n));
    return DETCALC_OK;
  } catch (const std::bad_alloc&) {
    // Exceptions become statuses here, as none may reach a C caller through the extern "C"
    // functions.
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}

// Limbs of 32 bits that v takes in two's complement; 0 for 0.
size_t TwosLimbs(int64_t v) {
  // INT32_MIN still takes one limb, while 2^31 takes two because its top bit would read as a sign.
  if (v >= INT32_MIN && v <= INT32_MAX) return v == 0 ? 0 : 1;
  return 2;
}

// Measures the magnitude without its leading zero limbs, so {5, 0, 0} counts as one limb. The
// caller handles sign 0, which is not looked at as zero here.
size_t TwosLimbs(const detcalc_integer& v) {
  size_t count = v.count;
  while (count > 0 && v.limbs[count - 1] == 0) --count;
  // Also keeps top nonzero below, since __builtin_clz(0) is undefined.
  if (count == 0) return 0;
  // Bits of the magnitude, then one for the sign, less one for a negative
  // power of two (-2^31 fits in one limb).
  const uint32_t top = v.limbs[count - 1];
  // For 2^70, limbs 0, 0, 64: top = 64 has 25 leading zeros, so bits = 64 + 7 = 71, width = 72 and
  // the result is (72 + 31) / 32 = 3.
  const size_t bits = 32 * (count - 1) + (32 - static_cast<size_t>(__builtin_clz(top)));
  bool power = (top & (top - 1)) == 0;
  // The magnitude is a power of two only if every limb below the top is zero too. For limb
  // 0x80000000, sign -1 gives width 32 and one limb, sign 1 gives width 33 and two.
  for (size_t k = 0; power && k + 1 < count; ++k) power = v.limbs[k] == 0;
  const size_t width = bits + (v.sign < 0 && power ? 0 : 1);
  return (width + 31) / 32;
}

// What the door learns from one pass over the entries: whether a row or a
// column is zero (the determinant is then 0, and no method runs), and the
// most limbs an entry takes.
struct Survey {
  bool zeroLine = false;
  // Starts at 1, the least width an entry can take. When zeroLine is set by a row, the pass
  // stopped early and this covers only the entries seen; the door then returns without using it.
  size_t limbs = 1;
};

// limbsOf returns 0 for a zero entry and the limb count otherwise, so one pass finds both zero
// lines and the greatest width. n must be at least 1.
template <typename Entry, typename Limbs>
Survey SurveyEntries(const Entry* a, size_t n, size_t rowStride, Limbs limbsOf) {
  Survey s;
  // The columns seen nonzero so far, as bits.
  auto* used = static_cast<uint64_t*>(std::calloc((n + 63) / 64, sizeof(uint64_t)));
  if (used == nullptr) throw std::bad_alloc();
  for (size_t i = 0; i < n; ++i) {
    bool rowUsed = false;
    for (size_t j = 0; j < n; ++j) {
      const size_t limbs = limbsOf(a[i * rowStride + j]);
      if (limbs == 0) continue;
      rowUsed = true;
      // Column 70, for example, is bit 6 of word 1.
      used[j / 64] |= uint64_t{1} << (j % 64);
      if (limbs > s.limbs) s.limbs = limbs;
    }
    if (!rowUsed) {
      s.zeroLine = true;
      break;
    }
  }
  // Skipped after a zero row, as the pass ended early and the bits are incomplete.
  for (size_t j = 0; j < n && !s.zeroLine; ++j)
    if ((used[j / 64] >> (j % 64) & 1) == 0) s.zeroLine = true;
  std::free(used);
  return s;
}

// Must run before the survey, which reads v.limbs. It names the first bad entry by its zero-based
// row and column.
int CheckBigEntries(const detcalc_integer* a, size_t n, size_t rowStride) {
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const detcalc_integer& v = a[i * rowStride + j];
      if (v.sign < -1 || v.sign > 1)
        return Fail("row %zu, column %zu: sign is %d, not -1, 0 or 1", i, j, v.sign);
      // NULL limbs are accepted where nothing will be read: with sign 0 or count 0.
      if (v.sign != 0 && v.count > 0 && v.limbs == nullptr)
        return Fail("row %zu, column %zu: limbs is NULL with count %zu", i, j, v.count);
      // Holds for zero entries as well. The bound keeps the bit count in TwosLimbs, 32 per limb,
      // at no more than 2^45.
      if (v.count > (size_t{1} << 40)) return Fail("row %zu, column %zu: count is %zu limbs", i, j, v.count);
    }
  return DETCALC_OK;
}

// Calls the caller's progress function on each change of stage, and
// otherwise at most every kProgressPeriod: the method asks every few
// milliseconds, far more often than a display can use.
struct Throttle {
  static constexpr std::chrono::milliseconds kProgressPeriod{50};
  detcalc_progress_fn progress;
  void* userData;
  // No stage yet, so the first call with a stage of 0 or more counts as a change and is passed on.
  int stage = -1;
  std::chrono::steady_clock::time_point last{};

  static int Call(void* self, int stage, double done) {
    auto& t = *static_cast<Throttle*>(self);
    const auto now = std::chrono::steady_clock::now();
    // A skipped call answers 0, which means go on, so a caller's wish to stop may wait up to 50 ms
    // within a stage.
    if (stage == t.stage && now - t.last < kProgressPeriod) return 0;
    t.stage = stage;
    t.last = now;
    return t.progress(t.userData, stage, done);
  }
};

// The copy comes from malloc to match std::free in detcalc_free; NULL means out of memory.
char* Copy(const char* text) {
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// The door itself, once the options are read (see the top of this file).
int DetExactChecked(int entries, const void* a, size_t n, size_t rowStride, detcalc_progress_fn progress,
                    void* userData, uint64_t limit, char** decimal) {
  if (entries == kDetcalcEntriesBig) {
    if (const int status = CheckBigEntries(static_cast<const detcalc_integer*>(a), n, rowStride);
        status != DETCALC_OK)
      return status;
  }
  try {
    Survey survey;
    if (n == 0) {
      // The empty product.
    } else if (entries == kDetcalcEntriesInt32) {
      // Any nonzero 32-bit entry takes one limb, so only zero or not matters.
      survey = SurveyEntries(static_cast<const int32_t*>(a), n, rowStride,
                             [](int32_t v) { return v != 0 ? size_t{1} : size_t{0}; });
    } else if (entries == kDetcalcEntriesInt64) {
      survey =
          SurveyEntries(static_cast<const int64_t*>(a), n, rowStride, [](int64_t v) { return TwosLimbs(v); });
    } else {
      // Sign 0 makes the entry zero whatever its limbs hold, and they are not read.
      survey = SurveyEntries(static_cast<const detcalc_integer*>(a), n, rowStride,
                             [](const detcalc_integer& v) { return v.sign == 0 ? size_t{0} : TwosLimbs(v); });
    }
    // Comes before the estimate and the module, so these results need neither. The callback is
    // called directly, not through Throttle.
    if (n == 0 || survey.zeroLine) {
      // Still one question to the callback, so that a caller's
      // cancellation behaves the same for every matrix.
      if (progress != nullptr && progress(userData, DETCALC_STAGE_PREPARING, -1) != 0)
        return DETCALC_ERROR_CANCELLED;
      *decimal = Copy(n == 0 ? "1" : "0");
      return *decimal != nullptr ? DETCALC_OK : DETCALC_ERROR_NO_MEMORY;
    }
    const uint64_t needed =
        detcalc::ExactMemoryBytes(static_cast<int64_t>(n), static_cast<int64_t>(survey.limbs));
    // A limit of 0 means none was set, and the system is asked instead.
    const uint64_t available = limit != 0 ? limit : detcalc::AvailableMemory();
    if (needed > available) {
      detcalc::lib::SetDetail("order %zu needs about %llu MB, %llu MB are available", n,
                              static_cast<unsigned long long>(needed >> 20),
                              static_cast<unsigned long long>(available >> 20));
      return DETCALC_ERROR_NO_MEMORY;
    }
    DetcalcModuleExact entry = nullptr;
    if (const int status = detcalc::lib::LoadExactModule(entry); status != DETCALC_OK) return status;
    Throttle throttle{progress, userData};
    // Without a callback the module gets a null function, because Throttle::Call would call a null
    // progress. throttle and call are locals, so their addresses hold only until entry returns.
    DetcalcModuleCall call{
        entries,   a,      n, rowStride, survey.limbs, progress != nullptr ? &Throttle::Call : nullptr,
        &throttle, nullptr};
    const int status = entry(&call);
    // The text passes to the caller, who releases it with detcalc_free; on any other status
    // *decimal stays NULL.
    if (status == DETCALC_OK) *decimal = call.decimal;
    return status;
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}

int DetExact(int entries, const void* a, size_t n, size_t rowStride, const detcalc_exact_options* options,
             char** decimal) {
  ClearDetail();
  if (decimal == nullptr) return Fail("decimal is NULL");
  *decimal = nullptr;
  // Indexed by entries, so the order must follow the kDetcalcEntries values.
  static constexpr size_t kSizes[] = {sizeof(int32_t), sizeof(int64_t), sizeof(detcalc_integer)};
  if (const int status = CheckMatrix(a, n, rowStride, kSizes[entries]); status != DETCALC_OK) return status;
  // Callers built against 1.0 know the fields up to user_data.
  constexpr size_t kFirstSize = offsetof(detcalc_exact_options, memory_limit);
  // size is the only field read before this check, since a smaller struct might not hold the
  // others.
  if (options != nullptr && options->size < kFirstSize)
    return Fail(
        "options->size is %zu, below the %zu bytes of detcalc_exact_options 1.0; "
        "fill options with detcalc_exact_options_init",
        options->size, kFirstSize);
  detcalc_progress_fn progress = options != nullptr ? options->progress : nullptr;
  void* userData = options != nullptr ? options->user_data : nullptr;
  // memory_limit is read only when the caller's size covers the whole struct; a shorter 1.0 struct
  // ends before it and gets 0, no limit of its own.
  const uint64_t limit =
      options != nullptr && options->size >= sizeof(detcalc_exact_options) ? options->memory_limit : 0;
  // With enough stack left the work runs right here. Otherwise RunWithRoomyStack runs it and hands
  // it the callback and context to use in place of the caller's.
  if (detcalc::lib::StackLeft() >= detcalc::lib::kStackNeeded)
    return DetExactChecked(entries, a, n, rowStride, progress, userData, limit, decimal);
  char* result = nullptr;
  const int status = detcalc::lib::RunWithRoomyStack(
      [&](detcalc_progress_fn ask, void* context) {
        return DetExactChecked(entries, a, n, rowStride, ask, context, limit, &result);
      },
      progress, userData);
  if (status == DETCALC_OK) *decimal = result;
  return status;
}

}  // namespace

extern "C" {

const char* detcalc_version(void) { return DETCALC_VERSION_STRING; }

const char* detcalc_strerror(int status) {
  // The texts are string literals, so a caller must not free them; an unknown status still gets a
  // text, never NULL.
  switch (status) {
    case DETCALC_OK:
      return "Success.";
    case DETCALC_ERROR_NO_MEMORY:
      return "Out of memory.";
    case DETCALC_ERROR_ARGUMENT:
      return "Bad argument.";
    case DETCALC_ERROR_CANCELLED:
      return "Cancelled.";
    case DETCALC_ERROR_UNAVAILABLE:
      return "The exact arithmetic module cannot be loaded.";
    case DETCALC_ERROR_INTERNAL:
      return "Internal error.";
    default:
      return "Unknown error.";
  }
}

const char* detcalc_error_detail(void) { return detcalc::lib::Detail(); }

int32_t detcalc_det32(const int32_t* a, size_t n, size_t row_stride) {
  int32_t det = 0;
  // A returned 0 may also be a true determinant, and success does not clear errno;
  // detcalc_det32_checked gives the status apart from the value.
  switch (Det32(a, n, row_stride, &det)) {
    case DETCALC_OK:
      return det;
    case DETCALC_ERROR_NO_MEMORY:
      errno = ENOMEM;
      return 0;
    case DETCALC_ERROR_ARGUMENT:
      errno = EINVAL;
      return 0;
    default:
      errno = EIO;
      return 0;
  }
}

int detcalc_det32_checked(const int32_t* a, size_t n, size_t row_stride, int32_t* det) {
  return Det32(a, n, row_stride, det);
}

int detcalc_det_exact(const int32_t* a, size_t n, size_t row_stride, char** decimal) {
  // Null options mean no callback and no memory limit but the system's.
  return DetExact(kDetcalcEntriesInt32, a, n, row_stride, nullptr, decimal);
}

// NULL is allowed, as std::free ignores it.
void detcalc_free(char* text) { std::free(text); }

void detcalc_exact_options_init(detcalc_exact_options* options) {
  if (options == nullptr) return;
  *options = detcalc_exact_options{};
  // The zeroed fields mean no callback and no limit; size must be set after them, or DetExact
  // would refuse the options.
  options->size = sizeof(detcalc_exact_options);
}

int detcalc_det_exact_ex(const int32_t* a, size_t n, size_t row_stride, const detcalc_exact_options* options,
                         char** decimal) {
  return DetExact(kDetcalcEntriesInt32, a, n, row_stride, options, decimal);
}

int detcalc_det_exact64(const int64_t* a, size_t n, size_t row_stride, const detcalc_exact_options* options,
                        char** decimal) {
  return DetExact(kDetcalcEntriesInt64, a, n, row_stride, options, decimal);
}

int detcalc_det_exact_big(const detcalc_integer* a, size_t n, size_t row_stride,
                          const detcalc_exact_options* options, char** decimal) {
  // The entry kind tells DetExact the real type behind its const void*, so it must match a.
  return DetExact(kDetcalcEntriesBig, a, n, row_stride, options, decimal);
}

}  // extern "C"
