# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The module's input conversion under random inputs (hypothesis): nested
lists of ints and bools of any size, numpy arrays of every integer dtype
and layout, object arrays, stacks, and malformed shapes. Every call either
gives the plain Bareiss value (det) and its 32-bit wrap (det32), or raises
TypeError, ValueError or MemoryError; nothing else, and never a crash.

A short derandomized run belongs to the suite; `make fuzz` runs it again
and again with fresh randomness (DETCALC_FUZZ_EXAMPLES a test each round)
for FUZZ_SECONDS."""
import os

import numpy as np
import pytest

import detcalc
from test_detcalc import bareiss, wrap32

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings, strategies as st  # noqa: E402

EXAMPLES = int(os.environ.get("DETCALC_FUZZ_EXAMPLES", "0"))
PROFILE = settings(
    max_examples=EXAMPLES or 300,
    deadline=None,
    derandomize=not EXAMPLES,
    suppress_health_check=list(HealthCheck),
    database=None,
)

WIDTHS = st.sampled_from([3, 8, 31, 32, 33, 63, 64, 65, 200])
DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.bool_]


@st.composite
def square(draw, max_order=6):
    n = draw(st.integers(0, max_order))
    bits = draw(WIDTHS)
    value = st.integers(-(2**bits), 2**bits) | st.booleans()
    return [[draw(value) for _ in range(n)] for _ in range(n)]


def plain(rows):
    return [[int(v) for v in r] for r in rows]


def expect(rows):
    d = bareiss(plain(rows))
    return d, wrap32(bareiss([[wrap32(int(v)) for v in r] for r in rows]))


@PROFILE
@given(square())
def test_lists(rows):
    exact, wrapped = expect(rows)
    assert detcalc.det(rows) == exact
    assert detcalc.det32(rows) == wrapped


@PROFILE
@given(square(), st.sampled_from(DTYPES), st.booleans(), st.integers(1, 3))
def test_arrays(rows, dtype, fortran, step):
    info = np.iinfo(dtype) if dtype is not np.bool_ else None
    fitted = [[(int(v) - info.min) % (info.max - info.min + 1) + info.min if info else bool(v) for v in r]
              for r in rows]
    n = len(rows)
    a = np.zeros((n * step, n * step), dtype=dtype)
    a[::step, ::step] = np.array(fitted, dtype=dtype).reshape(n, n)
    view = a[::step, ::step]
    if fortran:
        view = np.asfortranarray(view)
    exact, wrapped = expect(fitted)
    assert detcalc.det(view) == exact
    assert detcalc.det32(view) == wrapped
    assert detcalc.det(np.array(fitted, dtype=object).reshape(n, n)) == exact


@PROFILE
@given(st.lists(square(max_order=3), min_size=0, max_size=5), st.integers(1, 3))
def test_stacks(matrices, order):
    same = [m for m in matrices if len(m) == order] or []
    stack = np.array([plain(m) for m in same], dtype=object).reshape(len(same), order, order)
    exact = detcalc.det(stack)
    assert exact.shape == (len(same),)
    assert list(exact) == [bareiss(plain(m)) for m in same]
    if all(abs(v) < 2**63 for m in same for r in m for v in r):
        wrapped = detcalc.det32(stack.astype(np.int64))
        assert list(wrapped) == [wrap32(bareiss([[wrap32(int(v)) for v in r] for r in m])) for m in same]


# Shapes and values that are no matrix.
JUNK = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats(allow_nan=True) | st.text(max_size=3),
    lambda children: st.lists(children, max_size=4) | st.tuples(children, children),
    max_leaves=20,
)


@PROFILE
@given(JUNK)
def test_junk_is_refused_cleanly(junk):
    for f in (detcalc.det, detcalc.det32):
        try:
            f(junk)
        except (TypeError, ValueError, MemoryError):
            pass
