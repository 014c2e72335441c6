// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: LGPL-3.0-or-later

#include "ExactValue.h"

#include <bit>
#include <limits>
#include <memory>

#include "Calls.h"
#include "Int32Entries.h"

namespace detcalc::python {

using namespace pybind11::literals;

// Turns matrix entries into exact determinants as Python ints. ExactFromArray stores them one at a
// time in an ExactEntries, which starts at 32 bits and converts everything stored so far when a
// value does not fit; it never narrows again. Compute picks the C function by the width reached,
// and ExactOf runs it without the GIL and converts its decimal text. ExactStack prefers one call
// for the whole stack as 32-bit data and otherwise handles each matrix through ExactEntries.
void ExactEntries::PutInt(size_t at, PyObject* v) {
  int overflow = 0;
  const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
  if (overflow == 0) {
    // -1 is both a valid entry and the error result; only a pending exception tells them apart.
    if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
    return Put(at, x);
  }
  // Must come before PutBig, which writes to big_[at]: big_ has no elements until this has run.
  WidenBig();
  py::object magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(v));
  if (!magnitude) throw py::error_already_set();
  const size_t bits = _PyLong_NumBits(magnitude.ptr());
  if (bits == static_cast<size_t>(-1)) throw py::error_already_set();
  // Rounds up to whole limbs: 2^64 has 65 bits and takes 3.
  std::vector<uint32_t> limbs((bits + 31) / 32);
#if PY_VERSION_HEX >= 0x030D0000
  const int ok =
      _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()),
                          reinterpret_cast<unsigned char*>(limbs.data()), limbs.size() * 4, 1, 0, 1);
#else
  const int ok = _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.ptr()),
                                     reinterpret_cast<unsigned char*>(limbs.data()), limbs.size() * 4, 1, 0);
#endif
  if (ok != 0) throw py::error_already_set();
  if constexpr (std::endian::native == std::endian::big)
    for (uint32_t& limb : limbs) limb = __builtin_bswap32(limb);
  // Here `overflow` is -1 or 1 and so carries the sign that the magnitude dropped.
  PutBig(at, overflow < 0 ? -1 : 1, limbs);
}

int ExactEntries::Compute(const detcalc_exact_options* options, char** decimal) {
  switch (width_) {
    case Width::Int32:
      return detcalc_det_exact_ex(narrow_.data(), n_, n_, options, decimal);
    case Width::Int64:
      return detcalc_det_exact64(wide_.data(), n_, n_, options, decimal);
    case Width::Big:
      break;
  }
  std::vector<detcalc_integer> entries(big_.size());
  // Pointers into limbs_ are formed only now, when no more entries are added: growth may move the
  // vector, which is why Big keeps an offset.
  for (size_t k = 0; k < big_.size(); ++k)
    entries[k] =
        detcalc_integer{big_[k].sign, big_[k].count, big_[k].count ? limbs_.data() + big_[k].start : nullptr};
  return detcalc_det_exact_big(entries.data(), n_, n_, options, decimal);
}

void ExactEntries::Widen64() {
  wide_.assign(narrow_.begin(), narrow_.end());
  narrow_ = {};
  width_ = Width::Int64;
}

void ExactEntries::WidenBig() {
  if (width_ == Width::Big) return;
  // Going through 64 bits leaves the loop below a single source form.
  if (width_ == Width::Int32) Widen64();
  big_.resize(wide_.size());
  limbs_.reserve(wide_.size() * 2);
  for (size_t k = 0; k < wide_.size(); ++k) {
    const int64_t v = wide_[k];
    const uint64_t m = Magnitude(v);
    // `start` is read before the limbs are appended. An entry of -2^32 gets sign -1 and the limbs
    // 0 and 1; zero also takes two limbs, with sign 0.
    big_[k] = Big{v < 0 ? -1 : (v > 0 ? 1 : 0), 2, limbs_.size()};
    limbs_.push_back(static_cast<uint32_t>(m));
    limbs_.push_back(static_cast<uint32_t>(m >> 32));
  }
  wide_ = {};
  width_ = Width::Big;
}

void ExactEntries::PutBig(size_t at, int sign, const std::vector<uint32_t>& limbs) {
  // Limbs are only appended: the ones this position had before, such as the zeros from widening,
  // stay in limbs_ without being referred to.
  big_[at] = Big{sign, limbs.size(), limbs_.size()};
  limbs_.insert(limbs_.end(), limbs.begin(), limbs.end());
}

ExactEntries ExactFromArray(const ArrayView& v, size_t k) {
  ExactEntries e(v.n);
  for (size_t i = 0; i < v.n; ++i)
    for (size_t j = 0; j < v.n; ++j) {
      const char* p = v.At(k, i, j);
      const size_t at = i * v.n + j;
      if (v.kind == 'O') {
        const py::object item = py::reinterpret_borrow<py::object>(Load<PyObject*>(p));
        const py::object index = Index(item.ptr(), i, j);
        e.PutInt(at, index.ptr());
        continue;
      }
      int64_t value = 0;
      uint64_t high = 0;
      // On false the value is in `high`, and PutUnsigned widens to Big if it exceeds INT64_MAX.
      if (LoadInteger(v, p, &value, &high))
        e.Put(at, value);
      else
        e.PutUnsigned(at, high);
    }
  return e;
}

py::object ExactOf(ExactEntries& entries, uint64_t memoryLimit) {
  Call call(memoryLimit);
  char* text = nullptr;
  int status;
  {
    // Other Python threads can run meanwhile; CheckSignals takes the GIL back for each look. The
    // scope closes before Check, which needs the GIL to raise.
    py::gil_scoped_release release;
    status = entries.Compute(&call.options, &text);
  }
  // Takes ownership before Check, so the text is freed even when Check throws.
  const std::unique_ptr<char, decltype(&detcalc_free)> owned(text, &detcalc_free);
  call.Check(status);
  return IntFromDecimal(owned.get());
}

py::object ExactStack(const ArrayView& v, uint64_t memoryLimit) {
  const size_t count = v.offsets.size(), n = v.n;
  std::vector<int32_t> copy;
  Int32Layout layout;
  bool narrow = DirectInt32(v, layout);
  if (!narrow) {
    narrow = CopyInt32(v, copy, true);
    // `layout` points into `copy`, which must stay unchanged until the stack call is done.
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
    // The limbs lie in one block, `width` per matrix: with width 4, matrix 2 starts at limb 8.
    for (size_t k = 0; k < count; ++k) values.append(IntFromLimbs(signs[k], limbs.data() + k * width, width));
  } else {
    // Wide entries: each matrix through the form that holds them.
    for (size_t k = 0; k < count; ++k) {
      // A fresh object per matrix starts again at 32 bits, so one huge entry does not widen the
      // other matrices.
      ExactEntries e = ExactFromArray(v, k);
      values.append(ExactOf(e, memoryLimit));
    }
  }
  py::module_ numpy = py::module_::import("numpy");
  // The list is flat, in the order of v.offsets; a stack of shape (2, 3) gives six values,
  // reshaped here.
  return numpy.attr("array")(values, "dtype"_a = "object").attr("reshape")(v.stackShape);
}

}  // namespace detcalc::python
