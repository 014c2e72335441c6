# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stacks of matrices, shape (..., M, M): every shape against the 2-D call
and against the plain Bareiss elimination, the small orders' own code at
every order it covers, views, broadcast stacks and Ctrl-C in det32."""
import os
import random
import signal
import threading
import time

import numpy as np
import pytest

import detcalc
from test_detcalc import I32_MAX, I32_MIN, bareiss, wrap32


def reference(stack):
    """det and det32 of each matrix of a numpy stack, by Bareiss."""
    n = stack.shape[-1]
    flat = stack.reshape(int(np.prod(stack.shape[:-2])), n, n)
    exact = [bareiss(m.tolist()) for m in flat]
    return exact, [wrap32(v) for v in exact]


def random_stack(shape, lo, hi, seed):
    return np.random.default_rng(seed).integers(lo, hi, shape, dtype=np.int64, endpoint=True)


STACKS = [
    ("empty_stack", (0, 3, 3), -9, 9),
    ("empty_stack_of_empty", (0, 0, 0), 0, 0),
    ("stack_of_empty", (4, 0, 0), 0, 0),
    ("nested_empty", (2, 3, 0, 0), 0, 0),
    ("one_by_one", (5, 1, 1), I32_MIN, I32_MAX),
    ("two_by_two_full", (50, 2, 2), I32_MIN, I32_MAX),
    ("three_full", (60, 3, 3), I32_MIN, I32_MAX),
    ("three_small", (60, 3, 3), -2, 2),
    ("nested_4d", (3, 4, 4, 4), I32_MIN, I32_MAX),
    ("one_in_stack", (1, 5, 5), -100, 100),
] + [(f"order_{n}_full", (12, n, n), I32_MIN, I32_MAX) for n in range(4, 18)] \
  + [(f"order_{n}_small", (12, n, n), -1, 1) for n in (4, 8, 16)] \
  + [("order_24", (3, 24, 24), -1000, 1000), ("order_40_full", (2, 40, 40), I32_MIN, I32_MAX)]


@pytest.mark.parametrize("name,shape,lo,hi", STACKS, ids=[s[0] for s in STACKS])
def test_stacks_against_the_2d_call_and_bareiss(name, shape, lo, hi):
    a = random_stack(shape, lo, hi, sum(shape)).astype(np.int32)
    exact, wrapped = reference(a)
    d32, d = detcalc.det32(a), detcalc.det(a)
    assert isinstance(d32, np.ndarray) and d32.dtype == np.int32 and d32.shape == shape[:-2]
    assert isinstance(d, np.ndarray) and d.dtype == object and d.shape == shape[:-2]
    assert all(type(v) is int for v in d.reshape(-1))
    assert d.reshape(-1).tolist() == exact
    assert d32.reshape(-1).tolist() == wrapped
    n = shape[-1]
    for k, m in enumerate(a.reshape(len(exact), n, n)[:4]):
        assert detcalc.det(m) == exact[k] and detcalc.det32(m) == wrapped[k]


def test_singular_matrices_in_a_stack():
    r = random.Random(3)
    stack = []
    for n in (4, 6, 8, 12, 16):
        for rank in range(n):
            rows = [[r.randint(-50, 50) for _ in range(n)] for _ in range(rank)]
            while len(rows) < n:
                c = [r.randint(-3, 3) for _ in rows]
                rows.append([sum(ci * row[j] for ci, row in zip(c, rows)) for j in range(n)])
            stack.append(np.array(rows, dtype=np.int32))
        a = np.array(stack[-n:])
        assert detcalc.det(a).tolist() == [0] * n
        assert detcalc.det32(a).tolist() == [0] * n


def test_views_and_broadcast_stacks():
    base = random_stack((6, 5, 5), I32_MIN, I32_MAX, 11).astype(np.int32)
    exact, wrapped = reference(base)
    views = {
        "transposed_matrices": (np.ascontiguousarray(base.transpose(0, 2, 1)).transpose(0, 2, 1), exact),
        "every_other_matrix": (np.repeat(base, 2, axis=0)[::2], exact),
        "reversed_stack": (base[::-1], exact[::-1]),
        "fortran_order": (np.asfortranarray(base), exact),
        "int64": (base.astype(np.int64), exact),
        "object": (base.astype(object), exact),
        "big_endian": (base.astype(">i4"), exact),
        "nested_lists": (base.tolist(), exact),
    }
    for name, (a, want) in views.items():
        assert detcalc.det(a).tolist() == want, name
        assert detcalc.det32(a).tolist() == [wrap32(v) for v in want], name
    one = base[0]
    repeated = np.broadcast_to(one, (1000, 5, 5))
    assert detcalc.det(repeated).tolist() == [exact[0]] * 1000
    assert detcalc.det32(repeated).tolist() == [wrapped[0]] * 1000


def test_wide_entries_in_stacks():
    r = random.Random(7)
    rows = [[[r.randint(-(2**70), 2**70) for _ in range(3)] for _ in range(3)] for _ in range(4)]
    a = np.array(rows, dtype=object)
    assert detcalc.det(a).tolist() == [bareiss(m) for m in rows]
    assert detcalc.det32(a).tolist() == [wrap32(bareiss([[v % 2**32 for v in row] for row in m])) for m in rows]
    b = random_stack((5, 4, 4), -(2**62), 2**62, 8)
    assert detcalc.det(b).tolist() == [bareiss(m) for m in b.tolist()]
    assert detcalc.det32(b).tolist() == [wrap32(bareiss(m)) for m in b.tolist()]


def test_stack_errors():
    for bad in (np.zeros((2, 2, 3), dtype=np.int32), np.zeros((3,), dtype=np.int32),
                [[[1, 2], [3, 4]], [[1, 2]]]):
        with pytest.raises(ValueError):
            detcalc.det(bad)
        with pytest.raises(ValueError):
            detcalc.det32(bad)
    with pytest.raises(TypeError):
        detcalc.det(np.ones((2, 2, 2)))


def test_ctrl_c_stops_det32_at_a_large_order():
    # Order 6000 takes a few seconds in det32 on this kind of machine, in
    # one elimination with no stopping points; the interrupt comes after
    # 0.3 s and must end the call within a generous 0.5 s (measured about
    # 0.02 s).
    n = 6000
    a = np.random.default_rng(1).integers(I32_MIN, I32_MAX, (n, n), dtype=np.int32, endpoint=True)
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    finished = False
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            detcalc.det32(a)
            finished = True
        stopped = time.monotonic()
    finally:
        timer.cancel()
    assert not finished
    assert stopped - sent[0] < 0.5, f"det32 stopped {stopped - sent[0]:.3f} s after Ctrl-C"
    assert detcalc.det32([[2, 1], [1, 2]]) == 3
