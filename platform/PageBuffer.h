// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Memory for the large work areas of both determinants.
//
// A large buffer comes straight from the system: on 2 MiB pages where the
// system allows it (touching a fresh 16 MB matrix page by page costs several
// times filling it), zero already, and given back the moment it is freed.
// The last point bounds the exact method's memory: the C library keeps freed
// blocks of a size it has once seen for reuse, per thread, so two threads
// that each allocate and free a matrix per prime held twice their working
// set or more. A small buffer comes from the C library, 64-byte aligned.
#pragma once

#include <cstddef>

namespace detcalc {

class PageBuffer {
 public:
  PageBuffer() = default;
  // At least `bytes` bytes, zero when `zero` (a large buffer always is);
  // throws std::bad_alloc when they cannot be had. With `whole`, every page
  // is about to be written: a mapped buffer below the huge-page size then
  // comes mapped in one call rather than one fault per page (a block from
  // the C library's free list would have been mapped already). Without it,
  // pages never written take no memory.
  explicit PageBuffer(size_t bytes, bool zero = true, bool whole = false);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  void* get() const { return data_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }

  // Bytes a buffer of `bytes` takes from the system, rounding included.
  static size_t Footprint(size_t bytes);

  // Sets [offset, offset + bytes) to zero. Where the buffer came straight
  // from the system, its whole pages in that range are given back instead
  // of written: they read as zero again and cost no memory until written.
  // (Reading a page never written is not free either: on 2 MiB pages the
  // system may back it with a whole page of its own.)
  void Clear(size_t offset, size_t bytes);

 private:
  void Release() noexcept;
  void* data_ = nullptr;
  size_t bytes_ = 0;  // what was mapped; 0 for the C library's memory
};

}  // namespace detcalc
