// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The exact value: the entries of one matrix in the narrowest form that holds
// them (32-bit, 64-bit or any size), computed by the C function that takes
// that form, and the exact values of a stack.
#pragma once

#include <detcalc/detcalc.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Input.h"

namespace detcalc::python {

namespace py = pybind11;

// One matrix's entries in the narrowest form that holds all of them.
class ExactEntries {
 public:
  enum class Width { Int32, Int64, Big };

  explicit ExactEntries(size_t n) : n_(n) { narrow_.resize(Values(1, n, sizeof(int64_t))); }

  void Put(size_t at, int64_t v) {
    if (width_ == Width::Int32 && v >= INT32_MIN && v <= INT32_MAX) {
      narrow_[at] = static_cast<int32_t>(v);
      return;
    }
    if (width_ == Width::Int32) Widen64();
    if (width_ == Width::Int64) {
      wide_[at] = v;
      return;
    }
    PutBig(at, v < 0 ? -1 : (v > 0 ? 1 : 0),
           {static_cast<uint32_t>(Magnitude(v)), static_cast<uint32_t>(Magnitude(v) >> 32)});
  }

  void PutUnsigned(size_t at, uint64_t v) {
    if (v <= static_cast<uint64_t>(INT64_MAX)) return Put(at, static_cast<int64_t>(v));
    WidenBig();
    PutBig(at, 1, {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)});
  }

  // A Python int of any size.
  void PutInt(size_t at, PyObject* v);

  Width width() const { return width_; }

  // Computes with the C function that takes this width.
  int Compute(const detcalc_exact_options* options, char** decimal);

 private:
  struct Big {
    int sign;
    size_t count, start;
  };
  static uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  }
  void Widen64();
  void WidenBig();
  void PutBig(size_t at, int sign, const std::vector<uint32_t>& limbs);

  size_t n_;
  Width width_ = Width::Int32;
  std::vector<int32_t> narrow_;
  std::vector<int64_t> wide_;
  std::vector<Big> big_;
  std::vector<uint32_t> limbs_;
};

// Entries of matrix k of an array, into the narrowest exact form.
ExactEntries ExactFromArray(const ArrayView& v, size_t k);

// The exact value of one matrix's entries, as a Python int.
py::object ExactOf(ExactEntries& entries, uint64_t memoryLimit);

// The exact values of a stack, as a numpy array of Python ints of the
// stack's leading shape.
py::object ExactStack(const ArrayView& v, uint64_t memoryLimit);

}  // namespace detcalc::python
