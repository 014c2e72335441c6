// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The exact module: the exact method behind the C entry of ModuleAbi.h,
// which the library loads on its first exact call.
#include <dlfcn.h>
#include <flint/flint.h>
#include <gmp.h>
#include <limits.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "exact/Exact.h"
#include "exact/ModuleAbi.h"
#include "exact/Wide.h"

namespace {

// FLINT keeps a cache of integers and primes per thread, released only when
// the thread asks. Callers may compute on threads that end, and would lose
// the cache of each: a thread that computed releases it when it ends,
// through a thread-specific key. Releasing it after every computation
// would make every call build it again, and a thread_local with a destructor in a
// loaded module defeats LeakSanitizer's scan of thread storage. The key is
// created once, like the module's loading, and holds no data.
void ReleaseThreadCache(void*) { flint_cleanup(); }

void ReleaseCacheAtThreadEnd() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    // Without a key (the system's are all taken) the cache stays for the
    // life of the thread.
    if (pthread_key_create(&k, &ReleaseThreadCache) != 0) k = PTHREAD_KEYS_MAX;
    return k;
  }();
  static char marker;
  if (key != PTHREAD_KEYS_MAX && pthread_getspecific(key) == nullptr) pthread_setspecific(key, &marker);
}

}  // namespace

extern "C" {
// GMP's own allocation functions, which it exports.
void* __gmp_default_allocate(size_t);
void* __gmp_default_reallocate(void*, size_t, size_t);
void __gmp_default_free(void*, size_t);
}

namespace {

// FLINT and GMP end the process when an allocation fails. While this
// module computes on a thread, a failure there throws std::bad_alloc
// instead, which unwinds to the entry and becomes DETCALC_ERROR_NO_MEMORY;
// on every other thread (another user of FLINT in the same process) the
// libraries' own rule stands. The functions allocate as the libraries'
// defaults do, so memory from either may go to the other.
thread_local bool tComputing = false;

[[noreturn]] void OutOfMemory() {
  if (tComputing) throw std::bad_alloc();
  std::fputs("detcalc: out of memory in the big-integer library\n", stderr);
  std::abort();
}

void* Allocate(size_t size) {
  void* p = std::malloc(size);
  if (p == nullptr && size != 0) OutOfMemory();
  return p;
}

void* AllocateZeros(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p == nullptr && count != 0 && size != 0) OutOfMemory();
  return p;
}

void* Reallocate(void* old, size_t size) {
  void* p = std::realloc(old, size);
  if (p == nullptr && size != 0) OutOfMemory();
  return p;
}

void* ReallocateGmp(void* old, size_t, size_t size) { return Reallocate(old, size); }
void FreeGmp(void* p, size_t) { std::free(p); }

// Whether `f` is code of the library whose file name holds `library`.
bool CodeOf(void* f, const char* library) {
  Dl_info info{};
  return ::dladdr(f, &info) != 0 && info.dli_fname != nullptr &&
         std::strstr(info.dli_fname, library) != nullptr;
}

// Installed once, when the module is first asked for a computation, and
// only over the libraries' own functions: another user of FLINT or GMP in
// the process may have put in allocators of its own, whose memory ours
// could not free.
void ThrowOnFailedAllocation() {
  static const bool installed = [] {
    void* (*gmpAlloc)(size_t) = nullptr;
    void* (*gmpRealloc)(void*, size_t, size_t) = nullptr;
    void (*gmpFree)(void*, size_t) = nullptr;
    mp_get_memory_functions(&gmpAlloc, &gmpRealloc, &gmpFree);
    void* (*flintAlloc)(size_t) = nullptr;
    void* (*flintCalloc)(size_t, size_t) = nullptr;
    void* (*flintRealloc)(void*, size_t) = nullptr;
    void (*flintFree)(void*) = nullptr;
    __flint_get_memory_functions(&flintAlloc, &flintCalloc, &flintRealloc, &flintFree);
    const bool defaults = gmpAlloc == &__gmp_default_allocate && gmpRealloc == &__gmp_default_reallocate &&
                          gmpFree == &__gmp_default_free &&
                          CodeOf(reinterpret_cast<void*>(flintAlloc), "libflint") &&
                          CodeOf(reinterpret_cast<void*>(flintFree), "libflint");
    if (!defaults) return false;
    __flint_set_memory_functions(&Allocate, &AllocateZeros, &Reallocate, &std::free);
    mp_set_memory_functions(&Allocate, &ReallocateGmp, &FreeGmp);
    return true;
  }();
  static_cast<void>(installed);
}

// Marks this thread as computing for the life of one call.
struct Computing {
  Computing() { tComputing = true; }
  ~Computing() { tComputing = false; }
  Computing(const Computing&) = delete;
  Computing& operator=(const Computing&) = delete;
};

// Entry (i, j) of a big-entry matrix in two's complement over `limbs` limbs.
void TwosComplement(const detcalc_integer& v, size_t limbs, uint32_t* out) {
  std::memset(out, 0, limbs * sizeof(uint32_t));
  if (v.sign == 0) return;
  size_t used = v.count < limbs ? v.count : limbs;
  if (used > 0) std::memcpy(out, v.limbs, used * sizeof(uint32_t));
  if (v.sign > 0) return;
  uint32_t carry = 1;
  for (size_t k = 0; k < limbs; ++k) {
    const uint64_t t = uint64_t{~out[k]} + carry;
    out[k] = static_cast<uint32_t>(t);
    carry = static_cast<uint32_t>(t >> 32);
  }
}

std::string Compute(const DetcalcModuleCall& call, const detcalc::ExactMonitor& monitor) {
  using detcalc::InstructionSet;
  const size_t n = call.n, lda = call.row_stride;
  if (call.entries == kDetcalcEntriesInt32)
    return detcalc::exact::DetDecimal(static_cast<const int32_t*>(call.a), lda, n, monitor,
                                      InstructionSet::Auto);
  if (call.limbs <= 1) {
    // Every entry fits in 32 bits: the method for them, on a packed copy.
    std::vector<int32_t> packed(n * n);
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        if (call.entries == kDetcalcEntriesInt64) {
          packed[i * n + j] = static_cast<int32_t>(static_cast<const int64_t*>(call.a)[i * lda + j]);
        } else {
          uint32_t limb = 0;
          TwosComplement(static_cast<const detcalc_integer*>(call.a)[i * lda + j], 1, &limb);
          packed[i * n + j] = static_cast<int32_t>(limb);
        }
      }
    return detcalc::exact::DetDecimal(packed.data(), n, n, monitor, InstructionSet::Auto);
  }
  detcalc::exact::WideMatrix w(n, call.limbs);
  std::vector<uint32_t> twos(call.limbs);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      if (call.entries == kDetcalcEntriesInt64) {
        const auto v = static_cast<uint64_t>(static_cast<const int64_t*>(call.a)[i * lda + j]);
        twos[0] = static_cast<uint32_t>(v);
        twos[1] = static_cast<uint32_t>(v >> 32);
      } else {
        TwosComplement(static_cast<const detcalc_integer*>(call.a)[i * lda + j], call.limbs, twos.data());
      }
      w.Set(i, j, twos.data());
    }
  return detcalc::exact::WideDetDecimal(w, monitor, InstructionSet::Auto);
}

int DetExact(DetcalcModuleCall& call) {
  ReleaseCacheAtThreadEnd();
  ThrowOnFailedAllocation();
  const Computing computing;
  detcalc::ExactMonitor monitor;
  if (call.progress != nullptr) {
    monitor = [&call](const detcalc::ExactProgress& p) {
      return call.progress(call.user_data, static_cast<int>(p.stage), p.done) == 0;
    };
  }
  const std::string text = Compute(call, monitor);
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return DETCALC_ERROR_NO_MEMORY;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  call.decimal = copy;
  return DETCALC_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const int detcalc_module_abi = kDetcalcModuleAbi;

extern "C" __attribute__((visibility("default"))) int detcalc_module_det_exact(DetcalcModuleCall* call) {
  static_assert(static_cast<int>(detcalc::ExactStage::ProvingSingular) == DETCALC_STAGE_PROVING_SINGULAR);
  try {
    return DetExact(*call);
  } catch (const detcalc::ExactCancelled&) {
    return DETCALC_ERROR_CANCELLED;
  } catch (const std::bad_alloc&) {
    return DETCALC_ERROR_NO_MEMORY;
  } catch (...) {
    return DETCALC_ERROR_INTERNAL;
  }
}
