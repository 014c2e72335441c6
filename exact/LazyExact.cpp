// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The functions of Exact.h as the programs see them: each loads the exact
// module on first use and calls its function (see LazyExact.h).
#include "exact/LazyExact.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>

#include "exact/Exact.h"

namespace detcalc {

namespace {

// The folder of the running program, with a trailing slash; empty when unknown.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t got = ::readlink("/proc/self/exe", path.data(), path.size());
  if (got <= 0 || static_cast<size_t>(got) >= path.size()) return {};
  path.resize(static_cast<size_t>(got));
  return path.substr(0, path.rfind('/') + 1);
}

// Whether the address space has room for the module and the libraries it
// brings (about 15 MiB of mappings, measured). The loader tells a mapping
// that failed for lack of memory from a missing file in its message text
// only; a reservation of the same size, never touched, tells it plainly.
bool RoomToLoad() {
  constexpr size_t kLoadSpan = size_t{16} << 20;
  void* p = ::mmap(nullptr, kLoadSpan, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, kLoadSpan);
  return true;
}

// Loads the module once: beside the program (the build tree), then where the
// installation puts it, then by the loader's own search.
const ExactFunctions& Module() {
  static const ExactFunctions* const table = []() -> const ExactFunctions* {
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {folder + DETCALC_EXACT_MODULE,
                                      folder + DETCALC_EXACT_MODULE_INSTALLED, DETCALC_EXACT_MODULE};
    std::string why;
    for (const std::string& path : candidates) {
      if (path.find('/') != std::string::npos && ::access(path.c_str(), F_OK) != 0) continue;
      void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* error = ::dlerror();
        if (!RoomToLoad()) throw std::bad_alloc();  // not loaded: a later call tries again
        // The first reason counts: the later candidates are fallbacks.
        if (why.empty()) why = error != nullptr ? error : path;
        continue;
      }
      using Entry = const ExactFunctions* (*)();
      const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "detcalc_exact_functions"));
      if (entry != nullptr) return entry();
      why = path + ": no table of functions";
    }
    throw std::runtime_error("Cannot load the exact arithmetic module (" + why + ")");
  }();
  return *table;
}

}  // namespace

std::string ExactDetDecimal(const Tmatr& m, int32_t n, const ExactMonitor& monitor) {
  return Module().detDecimal(m, n, monitor);
}

bool MayWrap(const Tmatr& m, int32_t n) { return Module().mayWrap(m, n); }

}  // namespace detcalc
