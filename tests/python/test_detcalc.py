# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python module detcalc against a pure-Python Bareiss elimination and
matrices whose determinant is known by construction: every accepted dtype
and layout, every error, threads at once, and Ctrl-C."""
import concurrent.futures
import os
import random
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import detcalc

I32_MIN, I32_MAX = -(2**31), 2**31 - 1


def bareiss(rows):
    """The exact determinant by fraction-free elimination (Bareiss): every
    division is exact, so only Python ints are involved."""
    a = [list(r) for r in rows]
    n = len(a)
    if n == 0:
        return 1
    sign, previous = 1, 1
    for k in range(n - 1):
        if a[k][k] == 0:
            pivot = next((i for i in range(k + 1, n) if a[i][k] != 0), None)
            if pivot is None:
                return 0
            a[k], a[pivot] = a[pivot], a[k]
            sign = -sign
        for i in range(k + 1, n):
            for j in range(k + 1, n):
                a[i][j] = (a[i][j] * a[k][k] - a[i][k] * a[k][j]) // previous
        previous = a[k][k]
    return sign * a[n - 1][n - 1]


def wrap32(v):
    return (v + 2**31) % 2**32 - 2**31


def random_rows(n, lo, hi, seed):
    r = random.Random(seed)
    return [[r.randint(lo, hi) for _ in range(n)] for _ in range(n)]


def lower_times_upper(n, seed, diagonal):
    """L U with L unit lower triangular and U upper triangular with the given
    diagonal, entries small enough to stay within 32 bits: det = prod(diagonal)."""
    r = random.Random(seed)
    lower = [[1 if i == j else (r.choice((-1, 0, 0, 1)) if j < i else 0) for j in range(n)] for i in range(n)]
    upper = [[diagonal[i] if i == j else (r.choice((-1, 0, 0, 1)) if j > i else 0) for j in range(n)]
             for i in range(n)]
    product = (np.array(lower, dtype=np.int64) @ np.array(upper, dtype=np.int64)).tolist()
    det = 1
    for d in diagonal:
        det *= d
    return product, det


def shapes():
    """(name, rows, exact determinant) for the shapes that matter."""
    yield "empty", [], 1
    yield "one", [[7]], 7
    yield "one_min", [[I32_MIN]], I32_MIN
    yield "two", [[1, 2], [3, 4]], -2
    yield "singular", [[2, 0, 1], [1, 3, 2], [1, 1, 1]], 0
    yield "wraps_to_zero", [[65536, 0], [0, 65536]], 2**32
    yield "wraps_to_min", [[32768, 0], [0, 65536]], 2**31
    yield "extremes", [[I32_MIN, I32_MAX], [I32_MAX, I32_MIN]], 2**32 - 1
    yield "all_min", [[I32_MIN] * 3] * 3, 0
    for n in (3, 8, 17, 40):
        rows = random_rows(n, I32_MIN, I32_MAX, n)
        yield f"full_range_{n}", rows, bareiss(rows)
        rows = random_rows(n, -3, 3, n + 1)
        yield f"small_{n}", rows, bareiss(rows)
    rows = random_rows(30, -(2**30), 2**30 - 1, 5)
    rows[29] = [a - b for a, b in zip(rows[3], rows[4])]
    yield "singular_30", rows, 0
    for n in (100, 300):
        r = random.Random(n)
        diagonal = [r.choice((-3, -2, -1, 1, 2, 3)) for _ in range(n)]
        rows, det = lower_times_upper(n, n, diagonal)
        yield f"lu_{n}", rows, det
    yield "diagonal_max_300", [[I32_MAX if i == j else 0 for j in range(300)] for i in range(300)], I32_MAX**300


SHAPES = list(shapes())


@pytest.mark.parametrize("name,rows,exact", SHAPES, ids=[s[0] for s in SHAPES])
def test_known_determinants(name, rows, exact):
    assert detcalc.det(rows) == exact
    assert detcalc.det32(rows) == wrap32(exact)
    array = np.array(rows, dtype=np.int32).reshape(len(rows), len(rows))
    assert detcalc.det(array) == exact
    assert detcalc.det32(array) == wrap32(exact)


def test_long_results_are_whole_ints():
    # Far more digits than int() takes from a string by default.
    n = 500
    a = np.diag(np.full(n, I32_MIN, dtype=np.int32))
    assert detcalc.det(a) == I32_MIN**n
    a[0, 0] = -1
    assert detcalc.det(a) == -(I32_MIN ** (n - 1))


def layouts(base):
    """The same matrix (values of base) in every layout the module takes."""
    n = base.shape[0]
    yield "c_order", np.ascontiguousarray(base)
    yield "fortran_order", np.asfortranarray(base)
    yield "transposed_view", np.ascontiguousarray(base.T).T
    wide = np.zeros((n, n + 5), dtype=base.dtype)
    wide[:, :n] = base
    yield "rows_of_a_wider_array", wide[:, :n]
    tall = np.zeros((n + 3, n), dtype=base.dtype)
    tall[:n] = base
    yield "columns_of_a_taller_array", np.asfortranarray(tall)[:n]
    sparse = np.zeros((2 * n, 3 * n), dtype=base.dtype)
    sparse[::2, ::3] = base
    yield "every_other_row_and_third_column", sparse[::2, ::3]
    yield "reversed_twice", np.ascontiguousarray(base[::-1, ::-1])[::-1, ::-1]
    raw = np.zeros(base.size * base.itemsize + 1, dtype=np.uint8)
    unaligned = raw[1:].view(base.dtype).reshape(base.shape)
    unaligned[...] = base
    yield "unaligned", unaligned
    yield "byte_swapped", base.astype(base.dtype.newbyteorder(">" if sys.byteorder == "little" else "<"))
    yield "object_dtype", base.astype(object)
    yield "list_of_lists", base.tolist()
    yield "tuple_of_tuples", tuple(tuple(r) for r in base.tolist())
    yield "list_of_arrays", list(base)
    yield "numpy_scalars", [[base.dtype.type(v) for v in r] for r in base.tolist()]


INTEGER_DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64]


@pytest.mark.parametrize("dtype", INTEGER_DTYPES, ids=lambda d: np.dtype(d).name)
def test_every_dtype_and_layout(dtype):
    info = np.iinfo(dtype)
    lo, hi = max(info.min, I32_MIN), min(info.max, I32_MAX)
    rows = random_rows(9, lo, hi, int(info.bits) + int(lo < 0))
    exact = bareiss(rows)
    for name, a in layouts(np.array(rows, dtype=dtype)):
        assert detcalc.det(a) == exact, name
        assert detcalc.det32(a) == wrap32(exact), name


def test_broadcast_rows_and_booleans():
    assert detcalc.det(np.broadcast_to(np.arange(4, dtype=np.int32), (4, 4))) == 0
    assert detcalc.det([[True, False], [False, True]]) == 1
    assert detcalc.det(np.zeros((0, 0), dtype=np.int64)) == 1
    assert detcalc.det32(()) == 1


def test_the_callers_array_is_unchanged():
    a = np.array(random_rows(50, I32_MIN, I32_MAX, 3), dtype=np.int32)
    before = a.copy()
    detcalc.det(a)
    detcalc.det32(a)
    assert np.array_equal(a, before)


@pytest.mark.parametrize("bad,error", [
    ([[1, 2], [3]], ValueError),
    ([[1, 2], [3, 4, 5]], ValueError),
    ([[1, 2, 3], [4, 5, 6]], ValueError),
    ([1, 2], ValueError),
    (np.zeros((2, 3), dtype=np.int32), ValueError),
    (np.zeros((2, 2, 3), dtype=np.int32), ValueError),
    (np.zeros((3, 2, 2, 3), dtype=np.int32), ValueError),
    (np.zeros(4, dtype=np.int32), ValueError),
    ([[1.0]], TypeError),
    ([[1, 2.5], [3, 4]], TypeError),
    ([[np.float64(1)]], TypeError),
    ([[np.float32(1)]], TypeError),
    (np.ones((2, 2)), TypeError),
    (np.ones((2, 2), dtype=np.float32), TypeError),
    (np.ones((2, 2), dtype=np.complex128), TypeError),
    ([["1"]], TypeError),
    ("12", TypeError),
    (5, TypeError),
    (None, TypeError),
], ids=lambda v: type(v).__name__ if not isinstance(v, type) else v.__name__)
def test_errors(bad, error):
    with pytest.raises(error):
        detcalc.det(bad)
    with pytest.raises(error):
        detcalc.det32(bad)


def test_out_of_memory_raises_memory_error():
    if "libasan" in open("/proc/self/maps").read():
        pytest.skip("an address space limit cannot be set under AddressSanitizer")
    # In a child with its address space capped just above what it already
    # uses: the identity of order 30000 is 3.6 GB of mostly untouched pages,
    # mapped before the cap, that det32 must copy and whose exact value's
    # estimate is far above the memory there is.
    child = textwrap.dedent("""
        import resource, numpy as np, detcalc
        a = np.eye(30000, dtype=np.int32)
        with open("/proc/self/status") as f:
            used = next(int(l.split()[1]) for l in f if l.startswith("VmSize:")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (used + (256 << 20),) * 2)
        for f in (detcalc.det32, detcalc.det):
            try:
                f(a)
                print(f.__name__, "no error")
            except MemoryError:
                print(f.__name__, "MemoryError")
        print(detcalc.det([[2, 0], [0, 3]]))
    """)
    out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=300)
    assert out.stdout.split("\n")[:3] == ["det32 MemoryError", "det MemoryError", "6"], out.stderr


def test_threads_compute_at_once():
    inputs = [np.array(random_rows(n, I32_MIN, I32_MAX, n), dtype=np.int32) for n in (40, 80, 120, 160)]
    alone = [(detcalc.det(a), detcalc.det32(a)) for a in inputs]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for _ in range(3):
            together = list(pool.map(lambda a: (detcalc.det(a), detcalc.det32(a)), inputs * 2))
            assert together == alone * 2


def test_ctrl_c_cancels_a_long_computation():
    # Order 2000 over the whole 32-bit range takes several seconds; the
    # interrupt comes after a fifth of one.
    a = np.random.default_rng(5).integers(I32_MIN, I32_MAX, (2000, 2000), dtype=np.int32, endpoint=True)
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    finished = False
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            detcalc.det(a)
            finished = True
    finally:
        timer.cancel()
    assert not finished
    # The module is usable afterwards.
    assert detcalc.det([[2, 1], [1, 2]]) == 3


def test_documented():
    assert "exact" in detcalc.det.__doc__
    assert "32-bit" in detcalc.det32.__doc__
    assert "OverflowError" in detcalc.__doc__
    assert detcalc.__version__.count(".") == 2
