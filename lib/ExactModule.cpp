// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lib/ExactModule.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/Detail.h"

namespace detcalc::lib {
namespace {

// Where the module lies beside this library (the build tree and every
// installed prefix keep the same layout), as an absolute path found when
// the library is loaded: the name the loader knows it by may be relative
// (LD_LIBRARY_PATH=lib, or a relative path given to dlopen), and a later
// chdir must neither lose the module nor make another folder's file load
// in its place.
char gBeside[PATH_MAX];

__attribute__((constructor)) void FindModuleBesideLibrary() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&FindModuleBesideLibrary), &info) == 0 || info.dli_fname == nullptr)
    return;
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return;
  const char* slash = std::strrchr(resolved, '/');
  const int length = static_cast<int>(slash - resolved);
  if (std::snprintf(gBeside, sizeof gBeside, "%.*s/%s", length, resolved, DETCALC_LIB_MODULE) >=
      static_cast<int>(sizeof gBeside))
    gBeside[0] = '\0';
  std::free(resolved);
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

#if defined(__x86_64__)
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
constexpr Elf64_Half kMachine = EM_NONE;  // not checked
#endif

// What can be checked cheaply before the system loader maps a file, which
// trusts what it reads: a 64-bit shared object of this machine whose
// header, program headers, segments and section headers all lie within the
// file, so that a truncated copy is refused. Bytes changed inside the
// segments cannot be seen without a checksum, which stripping the
// installed file would change. Null when fine, else why not.
const char* Unloadable(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const char* why = nullptr;
  Elf64_Ehdr h{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) ||
             std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
             h.e_type != ET_DYN || (kMachine != EM_NONE && h.e_machine != kMachine) ||
             h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0) {
    why = "not a shared object for this machine";
  } else {
    const auto size = static_cast<uint64_t>(st.st_size);
    const uint64_t phEnd = h.e_phoff + uint64_t{h.e_phnum} * sizeof(Elf64_Phdr);
    const uint64_t shEnd = h.e_shoff + uint64_t{h.e_shnum} * h.e_shentsize;
    if (h.e_phoff > size || phEnd > size || (h.e_shnum > 0 && (h.e_shoff > size || shEnd > size))) {
      why = "truncated";
    } else {
      for (Elf64_Half k = 0; k < h.e_phnum && why == nullptr; ++k) {
        Elf64_Phdr ph{};
        if (::pread(fd, &ph, sizeof ph, static_cast<off_t>(h.e_phoff + k * sizeof ph)) !=
            static_cast<ssize_t>(sizeof ph))
          why = "unreadable";
        else if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset ||
                 (ph.p_type == PT_LOAD && ph.p_memsz < ph.p_filesz))
          why = "truncated";
      }
    }
  }
  ::close(fd);
  return why;
}

std::mutex gLoading;
std::atomic<DetcalcModuleExact> gEntry{nullptr};

}  // namespace

int LoadExactModule(DetcalcModuleExact& entry) {
  entry = gEntry.load(std::memory_order_acquire);
  if (entry != nullptr) return DETCALC_OK;
  const std::lock_guard<std::mutex> lock(gLoading);
  entry = gEntry.load(std::memory_order_relaxed);
  if (entry != nullptr) return DETCALC_OK;
  // Beside the library first, then the library folder it was configured for.
  const char* candidates[] = {gBeside, DETCALC_LIB_MODULE_INSTALLED};
  bool reported = false;
  for (const char* path : candidates) {
    if (path[0] != '/' || ::access(path, F_OK) != 0) continue;
    if (const char* why = Unloadable(path)) {
      if (!reported) SetDetail("%s: %s", path, why);
      reported = true;
      continue;
    }
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      if (!RoomToLoad()) {
        SetDetail("%s: %s", path, "no room in the address space to load it");
        return DETCALC_ERROR_NO_MEMORY;
      }
      if (!reported) SetDetail("%s: %s", path, error != nullptr ? error : "cannot be loaded");
      reported = true;
      continue;
    }
    const auto* abi = static_cast<const int*>(::dlsym(handle, DETCALC_MODULE_ABI_SYMBOL));
    void* symbol = ::dlsym(handle, DETCALC_MODULE_EXACT_SYMBOL);
    if (abi == nullptr || *abi != kDetcalcModuleAbi || symbol == nullptr) {
      ::dlclose(handle);
      if (!reported) SetDetail("%s: %s", path, "a module of another version");
      reported = true;
      continue;
    }
    entry = reinterpret_cast<DetcalcModuleExact>(symbol);
    gEntry.store(entry, std::memory_order_release);
    return DETCALC_OK;
  }
  if (!reported) SetDetail("%s%s", DETCALC_LIB_MODULE_INSTALLED, ": not found");
  return DETCALC_ERROR_UNAVAILABLE;
}

}  // namespace detcalc::lib
