// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// A call into libdetcalc from Python: its options, whose progress callback
// looks for signals so that Ctrl-C stops a computation running without the
// GIL; its status raised as the matching Python exception; and the Python
// ints its results become.
#pragma once

#include <detcalc/detcalc.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace detcalc::python {

namespace py = pybind11;

[[noreturn]] void Raise(PyObject* type, const std::string& message);

// The exception that matches a status of libdetcalc, with its detail.
[[noreturn]] void RaiseStatus(int status);

// What the progress callback found: the exception of a signal handler
// (KeyboardInterrupt for Ctrl-C), to be raised once the computation ended.
struct Interrupt {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
};

// Options whose callback looks for signals; the memory limit as given.
struct Call {
  Interrupt interrupt;
  detcalc_exact_options options{};
  explicit Call(uint64_t memoryLimit = 0);
  // Raises what the callback found, or the status.
  void Check(int status);
};

// A Python int from plain signed decimal, in pieces of 18 digits: int()
// of a long string is refused above a few thousand digits.
py::int_ IntFromDecimal(const char* text);

// A Python int from a sign and `width` 32-bit limbs, least significant first.
py::object IntFromLimbs(int sign, const uint32_t* limbs, size_t width);

}  // namespace detcalc::python
