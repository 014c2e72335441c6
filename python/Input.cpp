// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "Input.h"

namespace detcalc::python {

namespace {

// Sorts a caller's argument into a strided view of a numpy array or a plain sequence handle, and
// converts single entries and the memory limit. Classify sends arrays straight to ViewOf,
// array-likes and nested stacks through AsArray first, and leaves the rest for row-by-row reading.
// ViewOf settles shape, dtype and byte order once, so readers of the view can load entries by
// address alone. The code works on Python objects, so the GIL must be held.
std::string Where(size_t i, size_t j) { return "row " + std::to_string(i) + ", column " + std::to_string(j); }

bool NumpyLoaded() { return PyDict_GetItemString(PyImport_GetModuleDict(), "numpy") != nullptr; }

bool IsNumpyArray(py::handle object) {
  // Nothing can be an array before numpy is imported; the module does not
  // import it for callers that never use it.
  return NumpyLoaded() && py::isinstance<py::array>(object);
}

// Matched by type name so that numpy need not be imported; numpy 1 and 2 spell the name
// differently.
bool IsNumpyBool(PyObject* item) {
  const char* name = Py_TYPE(item)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// Anything that converts to an array: read as that array before any
// sequence protocol is tried (a DataFrame's __getitem__ is by label).
bool IsArrayLike(py::handle o) {
  // bytes and bytearray export a buffer too, so text is turned away before the buffer test.
  if (IsText(o)) return false;
  if (PyObject_CheckBuffer(o.ptr())) return true;
  for (const char* name : {"__array__", "__array_interface__", "__array_struct__"}) {
    const int has = PyObject_HasAttrString(o.ptr(), name);
    if (has == 1) return true;
  }
  return false;
}

[[noreturn]] void RaiseShape(const py::array& a) {
  const std::string shape = py::str(a.attr("shape")).cast<std::string>();
  Raise(PyExc_ValueError,
        "expected a square matrix or a stack of them (shape (..., M, M)), got an "
        "array of shape " +
            shape);
}

ArrayView ViewOf(py::array a) {
  const char kind = a.dtype().kind();
  if (kind != 'i' && kind != 'u' && kind != 'b' && kind != 'O')
    Raise(PyExc_TypeError,
          "expected integers, got an array of dtype " + py::str(a.dtype()).cast<std::string>());
  const ssize_t ndim = a.ndim();
  if (ndim < 2 || a.shape(ndim - 1) != a.shape(ndim - 2)) RaiseShape(a);
  // Entries are later copied out as raw bytes, so a byte-swapped array is replaced by a native
  // copy; v.array then keeps alive the memory that base points to.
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
  // A 2-D array skips this loop: count stays 1 and stackShape is empty. A leading dimension of 0
  // makes count 0 and leaves no offsets.
  for (ssize_t d = 0; d + 2 < ndim; ++d) {
    leading.append(a.shape(d));
    count *= static_cast<size_t>(a.shape(d));  // numpy keeps the product within ssize_t
  }
  v.stackShape = py::tuple(leading);
  v.offsets.resize(count);
  // The offsets of the matrices in C order of the leading dimensions.
  std::vector<ssize_t> index(static_cast<size_t>(ndim > 2 ? ndim - 2 : 0), 0);
  // index counts like an odometer, last dimension fastest. An int64 array of shape (2, 3, 2, 2) in
  // C order has leading strides 96 and 32, so the offsets are 0, 32, 64, 96, 128, 160.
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

// Whether a sequence looks like a stack (its first entry's first entry is
// itself a sequence): such nesting goes through numpy.asarray.
bool LooksLikeStack(py::handle object) {
  if (IsText(object) || !PySequence_Check(object.ptr()) || PySequence_Size(object.ptr()) <= 0) {
    // PySequence_Size may have failed with an exception set, which must not linger once the answer
    // is just no.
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
  // [[1, 2], [3, 4]] ends at the int 1 and is no stack; [[[1]]] reaches the list [1] and is one.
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

}  // namespace

void CheckOrder(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX))
    Raise(PyExc_ValueError,
          "the order " + std::to_string(n) + " is too large (at most " + std::to_string(INT32_MAX) + ")");
}

size_t Values(size_t count, size_t n, size_t size) {
  size_t total = 0;
  // Checked in bytes but returned as a number of values: count 1, n 3 and size 4 give 36 bytes, so
  // 9. size must not be zero.
  if (__builtin_mul_overflow(n, n, &total) || __builtin_mul_overflow(total, count, &total) ||
      __builtin_mul_overflow(total, size, &total) || total > static_cast<size_t>(PTRDIFF_MAX))
    Raise(PyExc_ValueError, "the order " + std::to_string(n) +
                                " is too large: its values do not fit "
                                "in the address space");
  return total / size;
}

bool IsText(py::handle o) {
  return PyUnicode_Check(o.ptr()) || PyBytes_Check(o.ptr()) || PyByteArray_Check(o.ptr());
}

py::object Index(PyObject* item, size_t i, size_t j) {
  if (item == nullptr) Raise(PyExc_TypeError, "expected an int at " + Where(i, j) + ", got nothing");
  if (PyLong_Check(item)) return py::reinterpret_borrow<py::object>(item);
  // numpy's bool does not serve as an index the way Python's bool does, so it is read by its truth
  // value before the test below.
  if (IsNumpyBool(item)) return py::int_(PyObject_IsTrue(item) == 1 ? 1 : 0);
  if (PyFloat_Check(item) || !PyIndex_Check(item))
    Raise(PyExc_TypeError,
          "expected an int at " + Where(i, j) + ", got " + std::string(Py_TYPE(item)->tp_name));
  PyObject* index = PyNumber_Index(item);
  if (index == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index);
}

// An argument that is no sequence at all also ends in the last branch, and ForEachSequenceEntry
// rejects it. sequence is a borrowed handle, so the argument must outlive the Input.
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

uint64_t MemoryLimit(py::handle limit) {
  if (limit.is_none()) return 0;
  PyObject* index = PyNumber_Index(limit.ptr());
  if (index == nullptr) throw py::error_already_set();
  const py::object owned = py::reinterpret_steal<py::object>(index);
  // A negative number must be caught here: the conversion below would report it as an overflow,
  // which is cleared and read as no limit.
  if (PyObject_RichCompareBool(index, py::int_(0).ptr(), Py_LT) == 1)
    Raise(PyExc_ValueError, "memory_limit must be None or a number of bytes, not negative");
  const unsigned long long bytes = PyLong_AsUnsignedLongLong(index);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return 0;  // more than any machine has: no limit beyond the machine's own
  }
  return bytes == 0 ? 1 : bytes;  // 0 bytes: nothing fits (0 would mean no limit)
}

bool LoadInteger(const ArrayView& v, const char* p, int64_t* value, uint64_t* high) {
  // The key is the item size, negated for unsigned and bool: int16 gives 2, uint16 gives -2, bool
  // gives -1. Object arrays must not come here, since 8-byte pointers would match -8.
  switch (static_cast<int>(v.item) * (v.kind == 'i' ? 1 : -1)) {
    case 1:
      *value = Load<int8_t>(p);
      return true;
    case 2:
      *value = Load<int16_t>(p);
      return true;
    case 4:
      *value = Load<int32_t>(p);
      return true;
    case 8:
      *value = Load<int64_t>(p);
      return true;
    case -1:
      *value = v.kind == 'b' ? (Load<uint8_t>(p) != 0) : Load<uint8_t>(p);
      return true;
    case -2:
      *value = Load<uint16_t>(p);
      return true;
    case -4:
      *value = Load<uint32_t>(p);
      return true;
    case -8:
      *high = Load<uint64_t>(p);
      if (*high > static_cast<uint64_t>(INT64_MAX)) return false;
      *value = static_cast<int64_t>(*high);
      return true;
    default:
      Raise(PyExc_TypeError,
            "unsupported integer dtype " + py::str(v.array.attr("dtype")).cast<std::string>());
  }
}

}  // namespace detcalc::python
