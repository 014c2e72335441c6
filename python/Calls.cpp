// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "Calls.h"

#include <bit>
#include <vector>

namespace detcalc::python {

namespace {

// Links libdetcalc's callbacks, statuses and results to Python. A Call installs CheckSignals as
// the progress callback with its own `interrupt` as user data; when a signal handler raises, the
// callback parks the exception there and returns 1 to stop the computation. Check runs afterwards,
// with the GIL held, and raises a parked exception before it looks at the status. IntFromDecimal
// and IntFromLimbs then build the Python ints.
int CheckSignals(void* data, int /*stage*/, double /*done*/) {
  auto* interrupt = static_cast<Interrupt*>(data);
  py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() == 0) return 0;
  // Moves the exception and its references out of the thread state, so no Python error stays
  // pending while the computation unwinds.
  PyErr_Fetch(&interrupt->type, &interrupt->value, &interrupt->traceback);
  return 1;
}

}  // namespace

[[noreturn]] void Raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

[[noreturn]] void RaiseStatus(int status) {
  const std::string detail = detcalc_error_detail();
  std::string message = detcalc_strerror(status);
  if (!detail.empty()) message = detail;
  // Raise does not return, so the cases need no break.
  switch (status) {
    case DETCALC_ERROR_NO_MEMORY:
      Raise(PyExc_MemoryError, message);
    case DETCALC_ERROR_ARGUMENT:
      Raise(PyExc_ValueError, message);
    case DETCALC_ERROR_CANCELLED:
      Raise(PyExc_KeyboardInterrupt, message);
    default:
      Raise(PyExc_RuntimeError,
            detail.empty() ? message : std::string(detcalc_strerror(status)) + " " + detail);
  }
}

Call::Call(uint64_t memoryLimit) {
  detcalc_exact_options_init(&options);
  options.progress = &CheckSignals;
  // Stores the address of this object's member: a copied Call would still report into the
  // original.
  options.user_data = &interrupt;
  options.memory_limit = memoryLimit;
}

void Call::Check(int status) {
  if (interrupt.type != nullptr) {
    PyErr_Restore(interrupt.type, interrupt.value, interrupt.traceback);
    // PyErr_Restore took over the three references, so the pointers must not be used again.
    interrupt = {};
    throw py::error_already_set();
  }
  if (status != DETCALC_OK) RaiseStatus(status);
}

py::int_ IntFromDecimal(const char* text) {
  const bool negative = *text == '-';
  const std::string digits = text + (negative ? 1 : 0);
  const py::int_ base(1000000000000000000LL);
  // The first piece takes the odd digits so that the others have exactly 18: 20 digits split into
  // 2 and 18. The text needs at least one digit, as stoll throws on an empty piece.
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
    // A magnitude of 2^63 is singled out because it does not fit int64_t, although its negative,
    // INT64_MIN, does.
    if (sign < 0 && m <= static_cast<uint64_t>(INT64_MAX) + 1)
      v = PyLong_FromLongLong(m == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                        : -static_cast<int64_t>(m));
    else if (sign > 0)
      v = PyLong_FromUnsignedLongLong(m);
    else
      v = PyNumber_Negative(py::reinterpret_steal<py::object>(PyLong_FromUnsignedLongLong(m)).ptr());
  } else {
    // A copy, because a big-endian host must swap the bytes of each limb to get one little-endian
    // byte string.
    std::vector<uint32_t> little(limbs, limbs + used);
    if constexpr (std::endian::native == std::endian::big)
      for (uint32_t& limb : little) limb = __builtin_bswap32(limb);
    py::object m = py::reinterpret_steal<py::object>(
        _PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(little.data()), used * 4, 1, 0));
    if (!m) throw py::error_already_set();
    // Either way `v` owns one reference, which the return value takes over.
    v = sign < 0 ? PyNumber_Negative(m.ptr()) : m.release().ptr();
  }
  if (v == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(v);
}

}  // namespace detcalc::python
