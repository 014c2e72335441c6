// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/Tmatr.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "engine/DetKernel.h"
#include "platform/RoundUp.h"

namespace detcalc {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size a block comes straight from the system: zero already, on
// 2 MiB pages where allowed, and not touched until it is filled.
constexpr size_t kMappedMinBytes = 2 * kHugePage;

}  // namespace

TmatrRow& TmatrRow::operator=(const TmatrRow& other) {
  if (other.size_ != size_) throw std::invalid_argument("Tmatr: rows of different lengths");
  if (this != &other) std::memmove(values_, other.values_, size_ * sizeof(int32_t));
  return *this;
}

size_t Tmatr::StrideFor(size_t cols) { return cols == 0 ? 0 : kernel::WorkingStride(cols); }

size_t Tmatr::BytesFor(size_t rows, size_t cols) {
  const size_t bytes = rows * StrideFor(cols) * sizeof(int32_t);
  return bytes >= kMappedMinBytes ? RoundUp(bytes, kHugePage) : RoundUp(bytes, 64);
}

void Tmatr::Allocate(size_t rows, size_t cols) {
  const size_t stride = StrideFor(cols);
  if (stride != 0 && rows > SIZE_MAX / sizeof(int32_t) / stride) throw std::bad_alloc();
  const size_t bytes = BytesFor(rows, cols);
  void* block = nullptr;
  bool mapped = false;
  if (bytes >= kMappedMinBytes) {
    // Over-map by one huge page and trim, so the block starts on one.
    const size_t span = bytes + kHugePage;
    void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start) ::munmap(p, aligned - start);
    const uintptr_t tail = aligned + bytes;
    if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    block = reinterpret_cast<void*>(aligned);
    ::madvise(block, bytes, MADV_HUGEPAGE);  // only a hint
    mapped = true;
  } else if (bytes > 0) {
    block = std::aligned_alloc(64, bytes);
    if (block == nullptr) throw std::bad_alloc();
    std::memset(block, 0, bytes);
  }
  std::unique_ptr<TmatrRow[]> index(new (std::nothrow) TmatrRow[rows]);
  if (!index) {
    if (mapped) {
      ::munmap(block, bytes);
    } else {
      std::free(block);
    }
    throw std::bad_alloc();
  }
  auto* values = static_cast<int32_t*>(block);
  for (size_t i = 0; i < rows; ++i) {
    index[i].values_ = values + i * stride;
    index[i].size_ = cols;
  }
  Release();
  block_ = values;
  bytes_ = bytes;
  mapped_ = mapped;
  cols_ = cols;
  stride_ = stride;
  rows_ = std::move(index);
  rowCount_ = rows;
}

void Tmatr::Release() {
  if (mapped_) {
    ::munmap(block_, bytes_);
  } else {
    std::free(block_);
  }
  block_ = nullptr;
  bytes_ = 0;
  mapped_ = false;
  cols_ = stride_ = 0;
  rows_.reset();
  rowCount_ = 0;
}

void Tmatr::ZeroRows(size_t from, size_t to) {
  to = std::min(to, rowCount_);
  if (from >= to) return;
  auto* const begin = reinterpret_cast<char*>(block_ + from * stride_);
  auto* const end = reinterpret_cast<char*>(block_ + to * stride_);
  if (mapped_) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = RoundUp(reinterpret_cast<uintptr_t>(begin), page);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end) / page * page;
    if (last > first && ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
      std::memset(begin, 0, first - reinterpret_cast<uintptr_t>(begin));
      std::memset(reinterpret_cast<void*>(last), 0, reinterpret_cast<uintptr_t>(end) - last);
      return;
    }
  }
  std::memset(begin, 0, static_cast<size_t>(end - begin));
}

Tmatr Tmatr::Zero(size_t rows, size_t cols) {
  Tmatr m;
  m.Allocate(rows, cols);
  return m;
}

Tmatr::Tmatr(size_t rows, const std::vector<int32_t>& row) {
  Allocate(rows, row.size());
  for (auto& r : *this) std::copy(row.begin(), row.end(), r.begin());
}

Tmatr::Tmatr(std::initializer_list<std::initializer_list<int32_t>> rows) {
  const size_t cols = rows.size() == 0 ? 0 : rows.begin()->size();
  for (const auto& r : rows)
    if (r.size() != cols) throw std::invalid_argument("Tmatr: rows of different lengths");
  Allocate(rows.size(), cols);
  size_t i = 0;
  for (const auto& r : rows) std::copy(r.begin(), r.end(), rows_[i++].begin());
}

Tmatr::Tmatr(const Tmatr& other) {
  Allocate(other.size(), other.cols_);
  for (size_t i = 0; i < rowCount_; ++i)
    std::copy(other.rows_[i].begin(), other.rows_[i].end(), rows_[i].begin());
}

Tmatr& Tmatr::operator=(const Tmatr& other) {
  if (this != &other) {
    Tmatr copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Tmatr::Tmatr(Tmatr&& other) noexcept
    : block_(other.block_), bytes_(other.bytes_), mapped_(other.mapped_), cols_(other.cols_),
      stride_(other.stride_), rows_(std::move(other.rows_)), rowCount_(other.rowCount_) {
  other.block_ = nullptr;
  other.bytes_ = 0;
  other.mapped_ = false;
  other.cols_ = other.stride_ = 0;
  other.rowCount_ = 0;
}

Tmatr& Tmatr::operator=(Tmatr&& other) noexcept {
  if (this != &other) {
    Release();
    block_ = other.block_;
    bytes_ = other.bytes_;
    mapped_ = other.mapped_;
    cols_ = other.cols_;
    stride_ = other.stride_;
    rows_ = std::move(other.rows_);
    rowCount_ = other.rowCount_;
    other.block_ = nullptr;
    other.bytes_ = 0;
    other.mapped_ = false;
    other.cols_ = other.stride_ = 0;
    other.rowCount_ = 0;
  }
  return *this;
}

Tmatr::~Tmatr() { Release(); }

bool operator==(const Tmatr& a, const Tmatr& b) {
  if (a.size() != b.size() || (a.size() > 0 && a.cols_ != b.cols_)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!std::equal(a[i].begin(), a[i].end(), b[i].begin())) return false;
  return true;
}

}  // namespace detcalc
