// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

// The extension detcalc._detcalc over libdetcalc's C interface; the package
// detcalc (python/detcalc/__init__.py) gives its functions their signatures
// and documentation.
//
// A matrix, or a stack of them of shape (..., M, M), comes as a numpy array,
// as anything numpy.asarray turns into one (__array__, the buffer protocol,
// memoryview: always read as that array, never through its sequence
// protocol), or as a sequence of sequences of ints. Entries are ints of any
// size (bool counts as 0 or 1 everywhere). For the exact value, an int32
// array whose rows (or, by det(A) = det(A^T), whose columns) lie evenly
// spaced is passed as it is; anything else is copied once, into 32-bit,
// 64-bit or any-size entries, whichever holds every value. For the 32-bit
// value every entry is reduced modulo 2^32. The computation runs without the
// GIL; it asks for it back every few hundredths of a second only to look for
// a pending signal, so that Ctrl-C stops it.
//
// Reading what the caller passed is in Input.cpp; the calls into the C
// library, their statuses and the Python ints of their results in Calls.cpp;
// the exact entries and values in ExactValue.cpp; int32 entries, in place or
// copied, in Int32Entries.cpp.
#include <detcalc/detcalc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Calls.h"
#include "ExactValue.h"
#include "Input.h"
#include "Int32Entries.h"

namespace py = pybind11;

namespace detcalc::python {
namespace {

// ---- The exact value ----

py::object Det(py::handle a, py::handle memoryLimit) {
  const uint64_t limit = MemoryLimit(memoryLimit);
  Input input = Classify(a);
  if (input.isArray && input.view.stack) return ExactStack(input.view, limit);
  if (input.isArray) {
    const ArrayView& v = input.view;
    if (v.n == 0) {
      ExactEntries e(0);
      return ExactOf(e, limit);
    }
    Int32Layout layout;
    if (DirectInt32(v, layout)) {
      // Zero-copy: the caller's rows as they are.
      Call call(limit);
      char* text = nullptr;
      int status;
      {
        py::gil_scoped_release release;
        status = detcalc_det_exact_ex(layout.data, v.n, layout.rowStride, &call.options, &text);
      }
      const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
      call.Check(status);
      return IntFromDecimal(owned.get());
    }
    ExactEntries e = ExactFromArray(v, 0);
    return ExactOf(e, limit);
  }
  struct Sink {
    std::unique_ptr<ExactEntries> e;
    size_t n = 0;
    void Start(size_t order) {
      n = order;
      e = std::make_unique<ExactEntries>(order);
    }
    void operator()(size_t i, size_t j, PyObject* item) {
      const py::object index = Index(item, i, j);
      e->PutInt(i * n + j, index.ptr());
    }
  } sink;
  ForEachSequenceEntry(input.sequence, sink);
  return ExactOf(*sink.e, limit);
}

// ---- The 32-bit value ----

py::object Det32(py::handle a) {
  Input input = Classify(a);
  std::vector<int32_t> copy;
  Int32Layout layout;
  size_t count = 1, n = 0;
  if (input.isArray) {
    const ArrayView& v = input.view;
    count = v.offsets.size();
    n = v.n;
    if (!DirectInt32(v, layout)) {
      CopyInt32(v, copy, false);
      layout = Int32Layout{copy.data(), n, n * n};
    }
  } else {
    struct Sink {
      std::vector<int32_t>* out;
      size_t n = 0;
      void Start(size_t order) {
        n = order;
        out->resize(Values(1, order, sizeof(int32_t)));
      }
      void operator()(size_t i, size_t j, PyObject* item) {
        const py::object index = Index(item, i, j);
        (*out)[i * n + j] =
            static_cast<int32_t>(static_cast<uint32_t>(PyLong_AsUnsignedLongLongMask(index.ptr())));
        if (PyErr_Occurred()) throw py::error_already_set();
      }
    } sink{&copy};
    n = ForEachSequenceEntry(input.sequence, sink);
    layout = Int32Layout{copy.data(), n, n * n};
  }
  std::vector<int32_t> dets(count);
  Call call;
  int status;
  {
    py::gil_scoped_release release;
    status = detcalc_det32_stack(layout.data, count, n, layout.matrixStride, layout.rowStride, &call.options,
                                 dets.data());
  }
  call.Check(status);
  if (!input.isArray || !input.view.stack) return py::int_(dets[0]);
  py::array_t<int32_t> result(static_cast<ssize_t>(count));
  if (count > 0) std::memcpy(result.mutable_data(), dets.data(), count * sizeof(int32_t));
  return result.attr("reshape")(input.view.stackShape);
}

// Internal limits of C++ containers never reach the caller as such.
template <typename F>
py::object Guarded(F&& f) {
  try {
    return f();
  } catch (const std::length_error&) {
    Raise(PyExc_MemoryError, "the matrix is too large for memory");
  }
}

}  // namespace
}  // namespace detcalc::python

PYBIND11_MODULE(_detcalc, m) {
  using detcalc::python::Det;
  using detcalc::python::Det32;
  using detcalc::python::Guarded;
  py::options options;
  options.disable_function_signatures();
  m.doc() = "The compiled part of the package detcalc; use detcalc.det and detcalc.det32.";
  m.attr("__version__") = detcalc_version();
  m.def(
      "det", [](py::handle a, py::handle limit) { return Guarded([&] { return Det(a, limit); }); },
      py::arg("a"), py::arg("memory_limit") = py::none());
  m.def(
      "det32", [](py::handle a) { return Guarded([&] { return Det32(a); }); }, py::arg("a"));
}
