// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "Int32Entries.h"

#include <utility>

namespace detcalc::python {

// Supplies an array's matrices as int32, either as a layout over the caller's own memory or as a
// contiguous copy. DirectInt32 leaves out untouched when it returns false, so a caller can then
// fall back to CopyInt32; both rely on the offsets and strides of the view.
bool DirectInt32(const ArrayView& v, Int32Layout& out) {
  if (v.kind != 'i' || v.item != 4 || v.n == 0) return false;
  if (reinterpret_cast<uintptr_t>(v.base) % alignof(int32_t) != 0) return false;
  const ssize_t n = static_cast<ssize_t>(v.n);
  ssize_t step = 0;
  if (v.offsets.size() > 1) step = v.offsets[1] - v.offsets[0];
  // Offsets 0, 32, 64, 96 pass with step 32; 0, 32, 128, 160 fail at k = 2, where 64 is expected.
  for (size_t k = 0; k < v.offsets.size(); ++k)
    if (v.offsets[k] != static_cast<ssize_t>(k) * step) return false;
  if (step < 0 || step % 4 != 0) return false;
  // A column-major matrix of order 3 has s0 = 4 and s1 = 12, so the second pass takes its columns
  // as rows with rowStride 3. Negative or overlapping rows fail along / 4 >= n.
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
        if (v.kind == 'O') {
          // Held by a reference because __index__ may run code that replaces the array's entry.
          const py::object item = py::reinterpret_borrow<py::object>(Load<PyObject*>(p));
          const py::object index = Index(item.ptr(), i, j);
          int overflow = 0;
          wide = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
          if (overflow != 0) {
            if (exactOnly) return false;
            isSigned = false;
            // The low 64 bits are enough, as 2^32 divides 2^64: 2^64 + 5 gives 5.
            bits = PyLong_AsUnsignedLongLongMask(index.ptr());
          } else if (wide == -1 && PyErr_Occurred()) {
            throw py::error_already_set();
          }
        } else if (!LoadInteger(v, p, &wide, &bits)) {
          if (exactOnly) return false;
          isSigned = false;
        }
        if (isSigned) {
          if (exactOnly && (wide < INT32_MIN || wide > INT32_MAX)) return false;
          bits = static_cast<uint64_t>(wide);
        }
        *to = static_cast<int32_t>(static_cast<uint32_t>(bits));
      }
  return true;
}

}  // namespace detcalc::python
