// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// Reading what the caller passed: a numpy array (or what numpy.asarray makes
// of an array-like or of a nested stack) seen where its entries lie, or a
// sequence of sequences read row by row; each entry an int or anything with
// __index__; the memory limit in bytes.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Calls.h"

namespace detcalc::python {

namespace py = pybind11;

// The order limit of the C library, checked before any size is multiplied.
void CheckOrder(size_t n);

// count * n * n values of `size` bytes, or ValueError when that passes the
// address space; a product that fits but cannot be had is MemoryError later.
size_t Values(size_t count, size_t n, size_t size);

bool IsText(py::handle o);

// One entry as a Python int (a new reference): an int, or anything with
// __index__ (numpy integers, sympy's Integer, bool); never a float, even an
// integral one. Whatever __index__ raises passes through unchanged.
py::object Index(PyObject* item, size_t i, size_t j);

// A numpy array seen as `count` matrices of order n: matrix k at
// base + offsets[k], entry (i, j) at i * s0 + j * s1 from there.
struct ArrayView {
  py::object array;  // a numpy array (py::array would import numpy to be empty)
  const char* base = nullptr;
  char kind = 0;  // 'i', 'u', 'b' or 'O'
  ssize_t item = 0;
  size_t n = 0;
  ssize_t s0 = 0, s1 = 0;
  std::vector<ssize_t> offsets;
  py::tuple stackShape;  // the leading dimensions
  bool stack = false;    // ndim >= 3

  const char* At(size_t k, size_t i, size_t j) const {
    return base + offsets[k] + static_cast<ssize_t>(i) * s0 + static_cast<ssize_t>(j) * s1;
  }
};

template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The entry at p of an array of fixed-size integers or bools (kind 'i', 'u'
// or 'b'): true with its value in *value, or false for a uint64 above
// INT64_MAX, with its bits in *high. TypeError for any other dtype.
bool LoadInteger(const ArrayView& v, const char* p, int64_t* value, uint64_t* high);

// The order of a sequence of sequences, checked to be square, row by row;
// f(i, j, item) gets each entry (a borrowed reference).
template <typename F>
size_t ForEachSequenceEntry(py::handle object, F&& f) {
  if (IsText(object) || !PySequence_Check(object.ptr()))
    Raise(PyExc_TypeError,
          "expected a square matrix: a numpy array or a sequence of sequences of "
          "ints, got " +
              std::string(Py_TYPE(object.ptr())->tp_name));
  const ssize_t rows = PySequence_Size(object.ptr());
  if (rows < 0) throw py::error_already_set();
  const size_t n = static_cast<size_t>(rows);
  CheckOrder(n);
  Values(1, n, sizeof(int32_t));
  f.Start(n);
  for (size_t i = 0; i < n; ++i) {
    const py::object row =
        py::reinterpret_steal<py::object>(PySequence_GetItem(object.ptr(), static_cast<ssize_t>(i)));
    if (!row) throw py::error_already_set();
    if (IsText(row) || !PySequence_Check(row.ptr()))
      Raise(PyExc_ValueError, "expected a square matrix: row " + std::to_string(i) + " is not a sequence");
    const ssize_t length = PySequence_Size(row.ptr());
    if (length < 0) throw py::error_already_set();
    if (static_cast<size_t>(length) != n)
      Raise(PyExc_ValueError, "expected a square matrix: " + std::to_string(n) + " rows, but row " +
                                  std::to_string(i) + " has " + std::to_string(length) + " values");
    if (PyTuple_Check(row.ptr())) {
      for (size_t j = 0; j < n; ++j) {
        const py::object item =
            py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(row.ptr(), static_cast<ssize_t>(j)));
        f(i, j, item.ptr());
      }
    } else if (PyList_Check(row.ptr())) {
      // Each item held while it is read: its __index__ may change the list.
      for (size_t j = 0; j < n; ++j) {
        if (static_cast<size_t>(PyList_GET_SIZE(row.ptr())) <= j)
          Raise(PyExc_ValueError, "row " + std::to_string(i) + " changed while it was read");
        const py::object item =
            py::reinterpret_borrow<py::object>(PyList_GET_ITEM(row.ptr(), static_cast<ssize_t>(j)));
        f(i, j, item.ptr());
      }
    } else {
      for (size_t j = 0; j < n; ++j) {
        const py::object item =
            py::reinterpret_steal<py::object>(PySequence_GetItem(row.ptr(), static_cast<ssize_t>(j)));
        if (!item) throw py::error_already_set();
        f(i, j, item.ptr());
      }
    }
  }
  return n;
}

// What the caller passed: an array (a numpy array, or what numpy.asarray
// makes of an array-like or of a nested stack) or a plain sequence.
struct Input {
  bool isArray = false;
  ArrayView view;
  py::handle sequence;
};

Input Classify(py::handle a);

// The memory limit in bytes: 0 for none.
uint64_t MemoryLimit(py::handle limit);

}  // namespace detcalc::python
