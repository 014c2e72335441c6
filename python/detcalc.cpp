// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Python module detcalc over libdetcalc's C interface. The matrix comes
// as a numpy array or as a sequence of sequences of ints; an int32 array
// whose rows (or, by det(A) = det(A^T), whose columns) lie evenly spaced is
// passed as it is, anything else is copied once into 32-bit rows, checking
// every value. The computation runs without the GIL; a long exact one asks
// for it back between its steps only to look for a pending signal, so that
// Ctrl-C stops it.
#include <detcalc/detcalc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

// The rows as libdetcalc reads them; `owner` keeps borrowed memory alive.
struct Rows {
  std::vector<int32_t> copy;
  const int32_t* data = nullptr;
  size_t n = 0;
  size_t stride = 0;
  py::object owner;
};

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

std::string Where(size_t i, size_t j) {
  return "row " + std::to_string(i) + ", column " + std::to_string(j);
}

int32_t Checked32(long long v, size_t i, size_t j) {
  if (v < INT32_MIN || v > INT32_MAX)
    Raise(PyExc_OverflowError, "the value " + std::to_string(v) + " at " + Where(i, j) +
                                   " is outside the 32-bit range");
  return static_cast<int32_t>(v);
}

template <typename T>
void CopyStrided(const py::array& a, Rows& rows) {
  const auto* base = static_cast<const char*>(a.data());
  const ssize_t s0 = a.strides(0), s1 = a.strides(1);
  for (size_t i = 0; i < rows.n; ++i)
    for (size_t j = 0; j < rows.n; ++j) {
      T v;
      std::memcpy(&v, base + static_cast<ssize_t>(i) * s0 + static_cast<ssize_t>(j) * s1, sizeof v);
      if constexpr (std::is_unsigned_v<T>) {
        if (v > static_cast<T>(INT32_MAX))
          Raise(PyExc_OverflowError, "the value " + std::to_string(v) + " at " + Where(i, j) +
                                         " is outside the 32-bit range");
        rows.copy[i * rows.n + j] = static_cast<int32_t>(v);
      } else {
        rows.copy[i * rows.n + j] = Checked32(static_cast<long long>(v), i, j);
      }
    }
}

bool IsNumpyArray(py::handle object) {
  // Nothing can be an array before numpy is imported; the module does not
  // import it for callers that never use it.
  if (PyDict_GetItemString(PyImport_GetModuleDict(), "numpy") == nullptr) return false;
  return py::isinstance<py::array>(object);
}

Rows FromSequence(py::handle object);

Rows FromArray(py::array a) {
  const char kind = a.dtype().kind();
  if (kind == 'O') return FromSequence(a);
  if (kind != 'i' && kind != 'u')
    Raise(PyExc_TypeError, "expected integers, got an array of dtype " +
                               py::str(a.dtype()).cast<std::string>());
  if (a.ndim() != 2 || a.shape(0) != a.shape(1)) {
    std::string shape = py::str(a.attr("shape")).cast<std::string>();
    Raise(PyExc_ValueError, "expected a square matrix, got an array of shape " + shape);
  }
  if (a.dtype().attr("isnative").cast<bool>() == false)
    a = a.attr("astype")(a.dtype().attr("newbyteorder")("="));
  Rows rows;
  rows.n = static_cast<size_t>(a.shape(0));
  rows.owner = a;
  if (rows.n == 0) return rows;
  const ssize_t item = a.itemsize();
  if (kind == 'i' && item == 4 && reinterpret_cast<uintptr_t>(a.data()) % alignof(int32_t) == 0) {
    const ssize_t s0 = a.strides(0), s1 = a.strides(1), n = a.shape(0);
    // Rows evenly spaced, or columns (the transpose has the same determinant).
    for (const auto& [along, across] : {std::pair{s0, s1}, std::pair{s1, s0}}) {
      if (across == 4 && along % 4 == 0 && along / 4 >= n) {
        rows.data = static_cast<const int32_t*>(a.data());
        rows.stride = static_cast<size_t>(along / 4);
        return rows;
      }
    }
  }
  rows.copy.resize(rows.n * rows.n);
  rows.stride = rows.n;
  switch (item * (kind == 'u' ? -1 : 1)) {
    case 1: CopyStrided<int8_t>(a, rows); break;
    case 2: CopyStrided<int16_t>(a, rows); break;
    case 4: CopyStrided<int32_t>(a, rows); break;
    case 8: CopyStrided<int64_t>(a, rows); break;
    case -1: CopyStrided<uint8_t>(a, rows); break;
    case -2: CopyStrided<uint16_t>(a, rows); break;
    case -4: CopyStrided<uint32_t>(a, rows); break;
    case -8: CopyStrided<uint64_t>(a, rows); break;
    default:
      Raise(PyExc_TypeError, "unsupported integer dtype " + py::str(a.dtype()).cast<std::string>());
  }
  rows.data = rows.copy.data();
  return rows;
}

bool IsText(py::handle o) { return PyUnicode_Check(o.ptr()) || PyBytes_Check(o.ptr()) || PyByteArray_Check(o.ptr()); }

// One value: an int, or anything that stands for one exactly (numpy
// integers, bool); never a float, even an integral one.
int32_t Value(py::handle item, size_t i, size_t j) {
  if (PyFloat_Check(item.ptr()))
    Raise(PyExc_TypeError, "expected an int at " + Where(i, j) + ", got a float");
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
  if (!index) {
    PyErr_Clear();
    Raise(PyExc_TypeError, "expected an int at " + Where(i, j) + ", got " +
                               std::string(Py_TYPE(item.ptr())->tp_name));
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (overflow != 0)
    Raise(PyExc_OverflowError, "the value at " + Where(i, j) + " is outside the 32-bit range");
  return Checked32(v, i, j);
}

Rows FromSequence(py::handle object) {
  if (IsText(object) || !PySequence_Check(object.ptr()))
    Raise(PyExc_TypeError, "expected a square matrix: a numpy array or a sequence of sequences of "
                           "ints, got " + std::string(Py_TYPE(object.ptr())->tp_name));
  const py::sequence outer = py::reinterpret_borrow<py::sequence>(object);
  Rows rows;
  rows.n = outer.size();
  rows.stride = rows.n;
  rows.copy.resize(rows.n * rows.n);
  for (size_t i = 0; i < rows.n; ++i) {
    const py::object row = outer[i];
    if (IsText(row) || !PySequence_Check(row.ptr()))
      Raise(PyExc_ValueError, "expected a square matrix: row " + std::to_string(i) +
                                  " is not a sequence");
    const py::sequence values = py::reinterpret_borrow<py::sequence>(row);
    if (values.size() != rows.n)
      Raise(PyExc_ValueError, "expected a square matrix: " + std::to_string(rows.n) +
                                  " rows, but row " + std::to_string(i) + " has " +
                                  std::to_string(values.size()) + " values");
    for (size_t j = 0; j < rows.n; ++j) rows.copy[i * rows.n + j] = Value(values[j], i, j);
  }
  rows.data = rows.copy.data();
  return rows;
}

Rows ToRows(py::handle object) {
  return IsNumpyArray(object) ? FromArray(py::reinterpret_borrow<py::array>(object))
                              : FromSequence(object);
}

[[noreturn]] void RaiseStatus(int status) {
  if (status == DETCALC_ERROR_NO_MEMORY) throw std::bad_alloc();  // MemoryError
  PyObject* type = status == DETCALC_ERROR_CANCELLED ? PyExc_KeyboardInterrupt : PyExc_RuntimeError;
  Raise(type, detcalc_strerror(status));
}

// What the progress callback found: the exception of a signal handler
// (KeyboardInterrupt for Ctrl-C), to be raised once the computation ended.
struct Interrupt {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
};

int CheckSignals(void* data, int /*stage*/, double /*done*/) {
  auto* interrupt = static_cast<Interrupt*>(data);
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() == 0) return 0;
  PyErr_Fetch(&interrupt->type, &interrupt->value, &interrupt->traceback);
  return 1;
}

// A Python int from plain signed decimal, in pieces of 18 digits: int()
// of a long string is refused above a few thousand digits.
py::int_ IntFromDecimal(const char* text) {
  const bool negative = *text == '-';
  const std::string digits = text + (negative ? 1 : 0);
  const py::int_ base(1000000000000000000LL);
  size_t first = digits.size() % 18 == 0 ? 18 : digits.size() % 18;
  py::object value = py::int_(std::stoll(digits.substr(0, first)));
  for (size_t at = first; at < digits.size(); at += 18)
    value = value * base + py::int_(std::stoll(digits.substr(at, 18)));
  if (negative) value = -value;
  return py::reinterpret_borrow<py::int_>(value);
}

py::int_ Det(py::handle a) {
  const Rows rows = ToRows(a);
  Interrupt interrupt;
  detcalc_exact_options options;
  detcalc_exact_options_init(&options);
  options.progress = &CheckSignals;
  options.user_data = &interrupt;
  char* text = nullptr;
  int status;
  {
    py::gil_scoped_release release;
    status = detcalc_det_exact_ex(rows.data, rows.n, rows.stride, &options, &text);
  }
  if (interrupt.type != nullptr) {
    detcalc_free(text);
    PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
    throw py::error_already_set();
  }
  if (status != DETCALC_OK) RaiseStatus(status);
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
  return IntFromDecimal(owned.get());
}

int32_t Det32(py::handle a) {
  const Rows rows = ToRows(a);
  int32_t det = 0;
  int status;
  {
    py::gil_scoped_release release;
    status = detcalc_det32_checked(rows.data, rows.n, rows.stride, &det);
  }
  if (status != DETCALC_OK) RaiseStatus(status);
  return det;
}

}  // namespace

PYBIND11_MODULE(detcalc, m) {
  m.doc() = R"(Determinants of square integer matrices, exact and in 32-bit arithmetic.

A matrix is a numpy array of any integer dtype (C or Fortran order, or any
strided view) or a sequence of sequences of ints, with every value in the
signed 32-bit range [-2**31, 2**31 - 1]. The empty matrix (order 0) has
determinant 1.

Errors: ValueError for a ragged or non-square matrix, OverflowError for a
value outside 32 bits, TypeError for floats and other non-integers,
MemoryError when the computation does not fit in memory.

The GIL is released while computing, so threads compute in parallel.)";
  m.attr("__version__") = detcalc_version();
  m.def("det", &Det, py::arg("a"),
        R"(det(a) -> int

The exact determinant of the square integer matrix a, as a Python int.

Proven, not estimated: the value is computed modulo primes and by p-adic
lifting until a proven bound is reached, with no floating-point guess.
Ctrl-C (KeyboardInterrupt) stops a long computation at its next check,
which comes every few hundredths of a second at any order: measured, 0.01 s
at orders 1000 to 3000, up to 0.2 s while the matrix is being prepared.

>>> det([[65536, 0], [0, 65536]])
4294967296)");
  m.def("det32", &Det32, py::arg("a"),
        R"(det32(a) -> int

The determinant of the square integer matrix a in 32-bit two's-complement
arithmetic: the exact determinant reduced into [-2**31, 2**31 - 1], the
value detcalc-cli prints.

>>> det32([[65536, 0], [0, 65536]])
0)");
}
