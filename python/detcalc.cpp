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
#include <detcalc/detcalc.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

std::string Where(size_t i, size_t j) {
  return "row " + std::to_string(i) + ", column " + std::to_string(j);
}

// The order limit of the C library, checked before any size is multiplied.
void CheckOrder(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX))
    Raise(PyExc_ValueError, "the order " + std::to_string(n) + " is too large (at most " +
                                std::to_string(INT32_MAX) + ")");
}

// count * n * n values of `size` bytes, or ValueError when that passes the
// address space; a product that fits but cannot be had is MemoryError later.
size_t Values(size_t count, size_t n, size_t size) {
  size_t total = 0;
  if (__builtin_mul_overflow(n, n, &total) || __builtin_mul_overflow(total, count, &total) ||
      __builtin_mul_overflow(total, size, &total) || total > static_cast<size_t>(PTRDIFF_MAX))
    Raise(PyExc_ValueError, "the order " + std::to_string(n) + " is too large: its values do not fit "
                            "in the address space");
  return total / size;
}

bool IsText(py::handle o) {
  return PyUnicode_Check(o.ptr()) || PyBytes_Check(o.ptr()) || PyByteArray_Check(o.ptr());
}

bool NumpyLoaded() {
  return PyDict_GetItemString(PyImport_GetModuleDict(), "numpy") != nullptr;
}

bool IsNumpyArray(py::handle object) {
  // Nothing can be an array before numpy is imported; the module does not
  // import it for callers that never use it.
  return NumpyLoaded() && py::isinstance<py::array>(object);
}

bool IsNumpyBool(PyObject* item) {
  const char* name = Py_TYPE(item)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Anything that converts to an array: read as that array before any
// sequence protocol is tried (a DataFrame's __getitem__ is by label).
bool IsArrayLike(py::handle o) {
  if (IsText(o)) return false;
  if (PyObject_CheckBuffer(o.ptr())) return true;
  for (const char* name : {"__array__", "__array_interface__", "__array_struct__"}) {
    const int has = PyObject_HasAttrString(o.ptr(), name);
    if (has == 1) return true;
  }
  return false;
}

// One entry as a Python int (a new reference): an int, or anything with
// __index__ (numpy integers, sympy's Integer, bool); never a float, even an
// integral one. Whatever __index__ raises passes through unchanged.
py::object Index(PyObject* item, size_t i, size_t j) {
  if (item == nullptr) Raise(PyExc_TypeError, "expected an int at " + Where(i, j) + ", got nothing");
  if (PyLong_Check(item)) return py::reinterpret_borrow<py::object>(item);
  if (IsNumpyBool(item)) return py::int_(PyObject_IsTrue(item) == 1 ? 1 : 0);
  if (PyFloat_Check(item) || !PyIndex_Check(item))
    Raise(PyExc_TypeError, "expected an int at " + Where(i, j) + ", got " +
                               std::string(Py_TYPE(item)->tp_name));
  PyObject* index = PyNumber_Index(item);
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index);
}

// ---- Where the entries come from ----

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

[[noreturn]] void RaiseShape(const py::array& a) {
  const std::string shape = py::str(a.attr("shape")).cast<std::string>();
  Raise(PyExc_ValueError, "expected a square matrix or a stack of them (shape (..., M, M)), got an "
                          "array of shape " + shape);
}

ArrayView ViewOf(py::array a) {
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u' && kind != 'b' && kind != 'O')
    Raise(PyExc_TypeError, "expected integers, got an array of dtype " +
                               py::str(a.dtype()).cast<std::string>());
  const ssize_t ndim = a.ndim();
  if (ndim < 2 || a.shape(ndim - 1) != a.shape(ndim - 2)) RaiseShape(a);
  if (kind != 'O' && !a.dtype().attr("isnative").cast<bool>())
    a = a.attr("astype")(a.dtype().attr("newbyteorder")("="));
  ArrayView v;
  v.array = a;
  v.kind = kind;
  v.item = a.itemsize();
  v.n = static_cast<size_t>(a.shape(ndim - 1));
  CheckOrder(v.n);
  v.base = static_cast<const char*>(a.data());
  v.s0 = a.strides(ndim - 2);
  v.s1 = a.strides(ndim - 1);
  v.stack = ndim >= 3;
  size_t count = 1;
  py::list leading;
  for (ssize_t d = 0; d + 2 < ndim; ++d) {
    leading.append(a.shape(d));
    count *= static_cast<size_t>(a.shape(d));  // numpy keeps the product within ssize_t
  }
  v.stackShape = py::tuple(leading);
  v.offsets.resize(count);
  // The offsets of the matrices in C order of the leading dimensions.
  std::vector<ssize_t> index(static_cast<size_t>(ndim > 2 ? ndim - 2 : 0), 0);
  for (size_t k = 0; k < count; ++k) {
    ssize_t offset = 0;
    for (size_t d = 0; d < index.size(); ++d) offset += index[d] * a.strides(static_cast<ssize_t>(d));
    v.offsets[k] = offset;
    for (size_t d = index.size(); d-- > 0;) {
      if (++index[d] < a.shape(static_cast<ssize_t>(d))) break;
      index[d] = 0;
    }
  }
  return v;
}

template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ---- Exact entries: 32-bit, 64-bit or any size ----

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
    PutBig(at, v < 0 ? -1 : (v > 0 ? 1 : 0), {static_cast<uint32_t>(Magnitude(v)), static_cast<uint32_t>(Magnitude(v) >> 32)});
  }

  void PutUnsigned(size_t at, uint64_t v) {
    if (v <= static_cast<uint64_t>(INT64_MAX)) return Put(at, static_cast<int64_t>(v));
    WidenBig();
    PutBig(at, 1, {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)});
  }

  // A Python int of any size.
  void PutInt(size_t at, PyObject* v) {
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow == 0) {
      if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
      return Put(at, x);
    }
    WidenBig();
    py::object magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(v));
    if (!magnitude) throw py::error_already_set();
    const size_t bits = _PyLong_NumBits(magnitude.ptr());
    if (bits == static_cast<size_t>(-1)) throw py::error_already_set();
    std::vector<uint32_t> limbs((bits + 31) / 32);
#if PY_VERSION_HEX >= 0x030D0000
    const int ok = _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()),
                                       reinterpret_cast<unsigned char*>(limbs.data()), limbs.size() * 4,
                                       1, 0, 1);
#else
    const int ok = _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()),
                                       reinterpret_cast<unsigned char*>(limbs.data()), limbs.size() * 4,
                                       1, 0);
#endif
    if (ok != 0) throw py::error_already_set();
    if constexpr (std::endian::native == std::endian::big)
      for (uint32_t& limb : limbs) limb = __builtin_bswap32(limb);
    PutBig(at, overflow < 0 ? -1 : 1, limbs);
  }

  Width width() const { return width_; }

  // Computes with the C function that takes this width.
  int Compute(const detcalc_exact_options* options, char** decimal) {
    switch (width_) {
      case Width::Int32: return detcalc_det_exact_ex(narrow_.data(), n_, n_, options, decimal);
      case Width::Int64: return detcalc_det_exact64(wide_.data(), n_, n_, options, decimal);
      case Width::Big: break;
    }
    std::vector<detcalc_integer> entries(big_.size());
    for (size_t k = 0; k < big_.size(); ++k)
      entries[k] = detcalc_integer{big_[k].sign, big_[k].count,
                                   big_[k].count ? limbs_.data() + big_[k].start : nullptr};
    return detcalc_det_exact_big(entries.data(), n_, n_, options, decimal);
  }

 private:
  struct Big {
    int sign;
    size_t count, start;
  };
  static uint64_t Magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  }
  void Widen64() {
    wide_.assign(narrow_.begin(), narrow_.end());
    narrow_ = {};
    width_ = Width::Int64;
  }
  void WidenBig() {
    if (width_ == Width::Big) return;
    if (width_ == Width::Int32) Widen64();
    big_.resize(wide_.size());
    limbs_.reserve(wide_.size() * 2);
    for (size_t k = 0; k < wide_.size(); ++k) {
      const int64_t v = wide_[k];
      const uint64_t m = Magnitude(v);
      big_[k] = Big{v < 0 ? -1 : (v > 0 ? 1 : 0), 2, limbs_.size()};
      limbs_.push_back(static_cast<uint32_t>(m));
      limbs_.push_back(static_cast<uint32_t>(m >> 32));
    }
    wide_ = {};
    width_ = Width::Big;
  }
  void PutBig(size_t at, int sign, const std::vector<uint32_t>& limbs) {
    big_[at] = Big{sign, limbs.size(), limbs_.size()};
    limbs_.insert(limbs_.end(), limbs.begin(), limbs.end());
  }

  size_t n_;
  Width width_ = Width::Int32;
  std::vector<int32_t> narrow_;
  std::vector<int64_t> wide_;
  std::vector<Big> big_;
  std::vector<uint32_t> limbs_;
};

// ---- Reading a matrix from a sequence of sequences ----

// The order of a sequence of sequences, checked to be square, row by row;
// f(i, j, item) gets each entry (a borrowed reference).
template <typename F>
size_t ForEachSequenceEntry(py::handle object, F&& f) {
  if (IsText(object) || !PySequence_Check(object.ptr()))
    Raise(PyExc_TypeError, "expected a square matrix: a numpy array or a sequence of sequences of "
                           "ints, got " + std::string(Py_TYPE(object.ptr())->tp_name));
  const ssize_t rows = PySequence_Size(object.ptr());
  if (rows < 0) throw py::error_already_set();
  const size_t n = static_cast<size_t>(rows);
  CheckOrder(n);
  Values(1, n, sizeof(int32_t));
  f.Start(n);
  for (size_t i = 0; i < n; ++i) {
    const py::object row = py::reinterpret_steal<py::object>(PySequence_GetItem(object.ptr(), static_cast<ssize_t>(i)));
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
        const py::object item = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(row.ptr(), static_cast<ssize_t>(j)));
        f(i, j, item.ptr());
      }
    } else if (PyList_Check(row.ptr())) {
      // Each item held while it is read: its __index__ may change the list.
      for (size_t j = 0; j < n; ++j) {
        if (static_cast<size_t>(PyList_GET_SIZE(row.ptr())) <= j)
          Raise(PyExc_ValueError, "row " + std::to_string(i) + " changed while it was read");
        const py::object item = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(row.ptr(), static_cast<ssize_t>(j)));
        f(i, j, item.ptr());
      }
    } else {
      for (size_t j = 0; j < n; ++j) {
        const py::object item = py::reinterpret_steal<py::object>(PySequence_GetItem(row.ptr(), static_cast<ssize_t>(j)));
        if (!item) throw py::error_already_set();
        f(i, j, item.ptr());
      }
    }
  }
  return n;
}

// Whether a sequence looks like a stack (its first entry's first entry is
// itself a sequence): such nesting goes through numpy.asarray.
bool LooksLikeStack(py::handle object) {
  if (IsText(object) || !PySequence_Check(object.ptr()) || PySequence_Size(object.ptr()) <= 0) {
    PyErr_Clear();
    return false;
  }
  py::object row = py::reinterpret_steal<py::object>(PySequence_GetItem(object.ptr(), 0));
  if (!row) throw py::error_already_set();
  if (IsText(row) || !PySequence_Check(row.ptr()) || PySequence_Size(row.ptr()) <= 0) {
    PyErr_Clear();
    return false;
  }
  py::object first = py::reinterpret_steal<py::object>(PySequence_GetItem(row.ptr(), 0));
  if (!first) throw py::error_already_set();
  return !IsText(first) && PySequence_Check(first.ptr()) && !PyIndex_Check(first.ptr());
}

py::array AsArray(py::handle object) {
  py::module_ numpy;
  try {
    numpy = py::module_::import("numpy");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    Raise(PyExc_TypeError, "a " + std::string(Py_TYPE(object.ptr())->tp_name) +
                               " is read through numpy, which cannot be imported");
  }
  return numpy.attr("asarray")(object);
}

// What the caller passed: an array (a numpy array, or what numpy.asarray
// makes of an array-like or of a nested stack) or a plain sequence.
struct Input {
  bool isArray = false;
  ArrayView view;
  py::handle sequence;
};

Input Classify(py::handle a) {
  Input input;
  if (IsNumpyArray(a)) {
    input.isArray = true;
    input.view = ViewOf(py::reinterpret_borrow<py::array>(a));
  } else if (IsArrayLike(a) || LooksLikeStack(a)) {
    input.isArray = true;
    input.view = ViewOf(AsArray(a));
  } else {
    input.sequence = a;
  }
  return input;
}

// ---- Statuses, signals ----

[[noreturn]] void RaiseStatus(int status) {
  const std::string detail = detcalc_error_detail();
  std::string message = detcalc_strerror(status);
  if (!detail.empty()) message = detail;
  switch (status) {
    case DETCALC_ERROR_NO_MEMORY: Raise(PyExc_MemoryError, message);
    case DETCALC_ERROR_ARGUMENT: Raise(PyExc_ValueError, message);
    case DETCALC_ERROR_CANCELLED: Raise(PyExc_KeyboardInterrupt, message);
    default: Raise(PyExc_RuntimeError, detail.empty() ? message : std::string(detcalc_strerror(status)) + " " + detail);
  }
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

// Options whose callback looks for signals; the memory limit as given.
struct Call {
  Interrupt interrupt;
  detcalc_exact_options options{};
  explicit Call(uint64_t memoryLimit = 0) {
    detcalc_exact_options_init(&options);
    options.progress = &CheckSignals;
    options.user_data = &interrupt;
    options.memory_limit = memoryLimit;
  }
  // Raises what the callback found, or the status.
  void Check(int status) {
    if (interrupt.type != nullptr) {
      PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
      interrupt = {};
      throw py::error_already_set();
    }
    if (status != DETCALC_OK) RaiseStatus(status);
  }
};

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

py::object IntFromLimbs(int sign, const uint32_t* limbs, size_t width) {
  size_t used = width;
  while (used > 0 && limbs[used - 1] == 0) --used;
  if (sign == 0 || used == 0) return py::int_(0);
  PyObject* v;
  if (used <= 2) {
    const uint64_t m = limbs[0] | (used == 2 ? static_cast<uint64_t>(limbs[1]) << 32 : 0);
    if (sign < 0 && m <= static_cast<uint64_t>(INT64_MAX) + 1)
      v = PyLong_FromLongLong(m == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(m));
    else if (sign > 0)
      v = PyLong_FromUnsignedLongLong(m);
    else
      v = PyNumber_Negative(py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(m)).ptr());
  } else {
    std::vector<uint32_t> little(limbs, limbs + used);
    if constexpr (std::endian::native == std::endian::big)
      for (uint32_t& limb : little) limb = __builtin_bswap32(limb);
    py::object m = py::reinterpret_steal<py::object>(
        _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(little.data()), used * 4, 1, 0));
    if (!m) throw py::error_already_set();
    v = sign < 0 ? PyNumber_Negative(m.ptr()) : m.release().ptr();
  }
  if (v == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(v);
}

// ---- The exact value ----

// Entries of matrix k of an array, into the narrowest exact form.
ExactEntries ExactFromArray(const ArrayView& v, size_t k) {
  ExactEntries e(v.n);
  for (size_t i = 0; i < v.n; ++i)
    for (size_t j = 0; j < v.n; ++j) {
      const char* p = v.At(k, i, j);
      const size_t at = i * v.n + j;
      switch (v.kind == 'O' ? 0 : v.item * (v.kind == 'u' || v.kind == 'b' ? -1 : 1)) {
        case 0: {
          const py::object item = py::reinterpret_borrow<py::object>(Load<PyObject*>(p));
          const py::object index = Index(item.ptr(), i, j);
          e.PutInt(at, index.ptr());
          break;
        }
        case 1: e.Put(at, Load<int8_t>(p)); break;
        case 2: e.Put(at, Load<int16_t>(p)); break;
        case 4: e.Put(at, Load<int32_t>(p)); break;
        case 8: e.Put(at, Load<int64_t>(p)); break;
        case -1: e.Put(at, Load<uint8_t>(p) != 0 && v.kind == 'b' ? 1 : Load<uint8_t>(p)); break;
        case -2: e.Put(at, Load<uint16_t>(p)); break;
        case -4: e.Put(at, Load<uint32_t>(p)); break;
        case -8: e.PutUnsigned(at, Load<uint64_t>(p)); break;
        default:
          Raise(PyExc_TypeError, "unsupported integer dtype " + py::str(v.array.attr("dtype")).cast<std::string>());
      }
    }
  return e;
}

py::object ExactOf(ExactEntries& entries, uint64_t memoryLimit) {
  Call call(memoryLimit);
  char* text = nullptr;
  int status;
  {
    py::gil_scoped_release release;
    status = entries.Compute(&call.options, &text);
  }
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
  call.Check(status);
  return IntFromDecimal(owned.get());
}

// A matrix or stack held as int32 that libdetcalc can read where it lies:
// rows (or columns) evenly spaced, and the matrices at one stride apart.
struct Int32Layout {
  const int32_t* data = nullptr;
  size_t rowStride = 0, matrixStride = 0;
};

bool DirectInt32(const ArrayView& v, Int32Layout& out) {
  if (v.kind != 'i' || v.item != 4 || v.n == 0) return false;
  if (reinterpret_cast<uintptr_t>(v.base) % alignof(int32_t) != 0) return false;
  const ssize_t n = static_cast<ssize_t>(v.n);
  ssize_t step = 0;
  if (v.offsets.size() > 1) step = v.offsets[1] - v.offsets[0];
  for (size_t k = 0; k < v.offsets.size(); ++k)
    if (v.offsets[k] != static_cast<ssize_t>(k) * step) return false;
  if (step < 0 || step % 4 != 0) return false;
  for (const auto& [along, across] : {std::pair{v.s0, v.s1}, std::pair{v.s1, v.s0}}) {
    if (across == 4 && along % 4 == 0 && along / 4 >= n) {
      out.data = reinterpret_cast<const int32_t*>(v.base);
      out.rowStride = static_cast<size_t>(along / 4);
      out.matrixStride = static_cast<size_t>(step / 4);
      return true;
    }
  }
  return false;
}

// The values of every matrix reduced modulo 2^32 (or, for `exactOnly`,
// only when each one fits in 32 bits: false otherwise), as contiguous rows.
bool CopyInt32(const ArrayView& v, std::vector<int32_t>& out, bool exactOnly) {
  const size_t count = v.offsets.size(), n = v.n;
  out.resize(Values(count, n, sizeof(int32_t)));
  int32_t* to = out.data();
  for (size_t k = 0; k < count; ++k)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j, ++to) {
        const char* p = v.At(k, i, j);
        int64_t wide = 0;
        uint64_t bits = 0;
        bool isSigned = true;
        switch (v.kind == 'O' ? 0 : v.item * (v.kind == 'i' ? 1 : -1)) {
          case 0: {
            const py::object item = py::reinterpret_borrow<py::object>(Load<PyObject*>(p));
            const py::object index = Index(item.ptr(), i, j);
            int overflow = 0;
            wide = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (overflow != 0) {
              if (exactOnly) return false;
              isSigned = false;
              bits = PyLong_AsUnsignedLongLongMask(index.ptr());
            } else if (wide == -1 && PyErr_Occurred()) {
              throw py::error_already_set();
            }
            break;
          }
          case 1: wide = Load<int8_t>(p); break;
          case 2: wide = Load<int16_t>(p); break;
          case 4: wide = Load<int32_t>(p); break;
          case 8: wide = Load<int64_t>(p); break;
          case -1: wide = v.kind == 'b' ? (Load<uint8_t>(p) != 0) : Load<uint8_t>(p); break;
          case -2: wide = Load<uint16_t>(p); break;
          case -4: wide = Load<uint32_t>(p); break;
          case -8:
            isSigned = false;
            bits = Load<uint64_t>(p);
            if (exactOnly && bits > static_cast<uint64_t>(INT32_MAX)) return false;
            break;
          default:
            Raise(PyExc_TypeError, "unsupported integer dtype " + py::str(v.array.attr("dtype")).cast<std::string>());
        }
        if (isSigned) {
          if (exactOnly && (wide < INT32_MIN || wide > INT32_MAX)) return false;
          bits = static_cast<uint64_t>(wide);
        }
        *to = static_cast<int32_t>(static_cast<uint32_t>(bits));
      }
  return true;
}

py::object ExactStack(const ArrayView& v, uint64_t memoryLimit) {
  const size_t count = v.offsets.size(), n = v.n;
  std::vector<int32_t> copy;
  Int32Layout layout;
  bool narrow = DirectInt32(v, layout);
  if (!narrow) {
    narrow = CopyInt32(v, copy, true);
    if (narrow) layout = Int32Layout{copy.data(), n, n * n};
  }
  py::list values;
  if (narrow) {
    const size_t width = detcalc_det_exact_stack_limbs(n);
    if (width == 0) CheckOrder(std::numeric_limits<size_t>::max());
    std::vector<int> signs(count);
    std::vector<uint32_t> limbs(Values(count, 1, width * sizeof(uint32_t)) * width);
    Call call(memoryLimit);
    int status;
    {
      py::gil_scoped_release release;
      status = detcalc_det_exact_stack(layout.data, count, n, layout.matrixStride, layout.rowStride,
                                       &call.options, width, signs.data(), limbs.data());
    }
    call.Check(status);
    for (size_t k = 0; k < count; ++k) values.append(IntFromLimbs(signs[k], limbs.data() + k * width, width));
  } else {
    // Wide entries: each matrix through the form that holds them.
    for (size_t k = 0; k < count; ++k) {
      ExactEntries e = ExactFromArray(v, k);
      values.append(ExactOf(e, memoryLimit));
    }
  }
  py::module_ numpy = py::module_::import("numpy");
  return numpy.attr("array")(values, "dtype"_a = "object").attr("reshape")(v.stackShape);
}

uint64_t MemoryLimit(py::handle limit) {
  if (limit.is_none()) return 0;
  PyObject* index = PyNumber_Index(limit.ptr());
  if (index == nullptr) throw py::error_already_set();
  const py::object owned = py::reinterpret_steal<py::object>(index);
  if (PyObject_RichCompareBool(index, py::int_(0).ptr(), Py_LT) == 1)
    Raise(PyExc_ValueError, "memory_limit must be None or a number of bytes, not negative");
  const unsigned long long bytes = PyLong_AsUnsignedLongLong(index);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return 0;  // more than any machine has: no limit beyond the machine's own
  }
  return bytes == 0 ? 1 : bytes;  // 0 bytes: nothing fits (0 would mean no limit)
}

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
        (*out)[i * n + j] = static_cast<int32_t>(static_cast<uint32_t>(PyLong_AsUnsignedLongLongMask(index.ptr())));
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
    status = detcalc_det32_stack(layout.data, count, n, layout.matrixStride, layout.rowStride,
                                 &call.options, dets.data());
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

PYBIND11_MODULE(_detcalc, m) {
  py::options options;
  options.disable_function_signatures();
  m.doc() = "The compiled part of the package detcalc; use detcalc.det and detcalc.det32.";
  m.attr("__version__") = detcalc_version();
  m.def("det", [](py::handle a, py::handle limit) { return Guarded([&] { return Det(a, limit); }); },
        py::arg("a"), py::arg("memory_limit") = py::none());
  m.def("det32", [](py::handle a) { return Guarded([&] { return Det32(a); }); }, py::arg("a"));
}
