// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "platform/PageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/RoundUp.h"

namespace detcalc {

namespace {

// Hands out work memory from aligned_alloc below 1 MiB and from anonymous mmap above that. The
// constructor stores the mapped size in bytes_ and leaves it 0 for aligned_alloc memory; Clear and
// Release read that field to choose the matching calls. Moves pass on pointer and size together
// and empty the source, so a block has one owner.
constexpr size_t kHugePage = size_t{2} << 20;
// From this size a buffer is mapped from the system.
constexpr size_t kMappedMinBytes = size_t{1} << 20;

}  // namespace

size_t PageBuffer::Footprint(size_t bytes) {
  // 5 MiB becomes 6 MiB, while 3 MiB plus one byte grows only to the next 4 KiB.
  if (bytes >= kMappedMinBytes) return RoundUp(bytes, bytes >= 2 * kHugePage ? kHugePage : 4096);
  // Zero bytes still yield a 64-byte block, and the size stays a multiple of the alignment given
  // to aligned_alloc.
  return RoundUp(bytes == 0 ? 1 : bytes, 64);
}

PageBuffer::PageBuffer(size_t bytes, bool zero, bool whole) {
  // Leaves headroom so that neither the rounding nor the extra huge page in `span` can wrap
  // around.
  if (bytes > SIZE_MAX / 2) throw std::bad_alloc();
  const size_t size = Footprint(bytes);
  if (bytes < kMappedMinBytes) {
    data_ = std::aligned_alloc(64, size);
    if (data_ == nullptr) throw std::bad_alloc();
    if (zero) std::memset(data_, 0, size);
    return;
  }
  if (size < 2 * kHugePage) {
    const int populate = whole ? MAP_POPULATE : 0;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = p;
    bytes_ = size;
    return;
  }
  // Over-map by one huge page and trim, so the buffer starts on one.
  const size_t span = size + kHugePage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  // With size 4 MiB and start at 3 MiB, the span ends at 9 MiB: the buffer becomes 4 to 8 MiB, and
  // 1 MiB is unmapped on each side.
  if (aligned > start) ::munmap(p, aligned - start);
  const uintptr_t tail = aligned + size;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  data_ = reinterpret_cast<void*>(aligned);
  bytes_ = size;
  ::madvise(data_, size, MADV_HUGEPAGE);  // only a hint
}

void PageBuffer::Clear(size_t offset, size_t bytes) {
  auto* const begin = static_cast<char*>(data_) + offset;
  auto* const end = begin + bytes;
  if (bytes_ != 0) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounds inwards, as dropping a page shared with bytes outside the range would lose them. With
    // 4096-byte pages, 1000 to 10000 drops 4096 to 8192 and writes the 3096 and 1808 bytes at the
    // edges.
    const uintptr_t first = RoundUp(reinterpret_cast<uintptr_t>(begin), page);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
    if (last > first && ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
      std::memset(begin, 0, first - reinterpret_cast<uintptr_t>(begin));
      std::memset(reinterpret_cast<void*>(last), 0, reinterpret_cast<uintptr_t>(end) - last);
      return;
    }
  }
  // Also reached when the range holds no whole page or madvise fails.
  std::memset(begin, 0, bytes);
}

PageBuffer::~PageBuffer() { Release(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void PageBuffer::Release() noexcept {
  if (bytes_ != 0) {
    ::munmap(data_, bytes_);
  } else {
    std::free(data_);
  }
  // With both fields reset, a second Release only frees a null pointer, which does nothing.
  data_ = nullptr;
  bytes_ = 0;
}

}  // namespace detcalc
