# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the module reads: array-likes as arrays, bools alike in every
container, entries of any size against the plain Bareiss elimination, the
memory limit, and inputs made to break it (sizes past the address space,
exceptions from __index__)."""
import os
import random
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import detcalc
from test_detcalc import bareiss, wrap32

ROWS = [[1, 2], [3, 4]]  # det -2


class WithArray:
    """Converts to an array, and lies through its sequence protocol."""

    def __init__(self, rows, dtype=None):
        self.rows = rows
        self.dtype = dtype

    def __array__(self, dtype=None):
        return np.array(self.rows, dtype=self.dtype)

    def __len__(self):
        return len(self.rows)

    def __getitem__(self, i):
        return list(reversed(self.rows[i]))


def array_likes():
    yield "__array__", WithArray(ROWS)
    yield "__array___int8", WithArray(ROWS, np.int8)
    yield "memoryview_int32", memoryview(np.array(ROWS, dtype=np.int32))
    yield "memoryview_int64", memoryview(np.array(ROWS, dtype=np.int64))
    yield "memoryview_fortran", memoryview(np.asfortranarray(np.array(ROWS, dtype=np.int16)))
    yield "tuple_of_arrays", tuple(np.array(ROWS))
    sympy = pytest.importorskip("sympy")
    yield "sympy_matrix", sympy.Matrix(ROWS)
    yield "sympy_tolist", sympy.Matrix(ROWS).tolist()
    yield "sympy_integers", [[sympy.Integer(v) for v in r] for r in ROWS]


@pytest.mark.parametrize("name,a", list(array_likes()), ids=lambda v: v if isinstance(v, str) else "")
def test_array_likes(name, a):
    assert detcalc.det(a) == -2
    assert detcalc.det32(a) == -2


def test_pandas_frames_are_read_as_their_values():
    pandas = pytest.importorskip("pandas")
    # Column labels that a label-based __getitem__ would read back to front,
    # and labels that are not row numbers at all.
    for columns in ([1, 0], ["a", "b"]):
        frame = pandas.DataFrame(ROWS, columns=columns)
        assert detcalc.det(frame) == round(np.linalg.det(frame.to_numpy())) == -2
        assert detcalc.det32(frame) == -2


def test_bools_alike_in_every_container():
    rows = [[True, True, False], [False, True, True], [True, False, True]]  # det 2
    for a in (rows, np.array(rows), np.array(rows).astype(object), [list(r) for r in np.array(rows)],
              memoryview(np.array(rows)), WithArray(rows)):
        assert detcalc.det(a) == 2
        assert detcalc.det32(a) == 2
    stack = np.array([rows, np.eye(3, dtype=bool)])
    assert detcalc.det(stack).tolist() == [2, 1]
    assert detcalc.det32(stack).tolist() == [2, 1]


def wide_cases():
    r = random.Random(2026)
    for bits in (33, 63, 64, 65, 200, 3000):
        for n in (1, 2, 5):
            rows = [[r.choice((-1, 1)) * r.getrandbits(bits) for _ in range(n)] for _ in range(n)]
            yield f"{bits}_bits_order_{n}", rows
    # Singular of every rank, with 100-bit entries.
    for rank in range(4):
        rows = [[r.randint(-(2**100), 2**100) for _ in range(4)] for _ in range(rank)]
        while len(rows) < 4:
            c = [r.randint(-9, 9) for _ in rows]
            rows.append([sum(ci * row[j] for ci, row in zip(c, rows)) for j in range(4)])
        yield f"singular_rank_{rank}", rows
    # Unimodular with huge entries: [[1, x], [0, 1]] times [[1, 0], [y, 1]].
    x, y = 2**500 + 7, -(2**400) - 3
    yield "unimodular", [[1 + x * y, x], [y, 1]]
    yield "empty", []
    yield "one_by_one", [[-(2**64)]]


WIDE = list(wide_cases())


@pytest.mark.parametrize("name,rows", WIDE, ids=[c[0] for c in WIDE])
def test_entries_of_any_size(name, rows):
    exact = bareiss(rows)
    assert detcalc.det(rows) == exact
    assert detcalc.det(np.array(rows, dtype=object).reshape(len(rows), len(rows))) == exact
    reduced = [[v % 2**32 for v in row] for row in rows]
    assert detcalc.det32(rows) == wrap32(bareiss(reduced))


@pytest.mark.parametrize("dtype,lo,hi", [
    (np.int64, -(2**63), 2**63 - 1), (np.uint64, 0, 2**64 - 1), (np.uint32, 0, 2**32 - 1),
    (np.int64, -(2**40), 2**40),
], ids=["int64", "uint64", "uint32", "int64_40_bits"])
def test_wide_arrays(dtype, lo, hi):
    r = random.Random(hi)
    for n in (2, 6, 20):
        rows = [[r.randint(lo, hi) for _ in range(n)] for _ in range(n)]
        a = np.array(rows, dtype=dtype)
        exact = bareiss(rows)
        assert detcalc.det(a) == exact
        assert detcalc.det(np.asfortranarray(a)) == exact
        assert detcalc.det32(a) == wrap32(exact)
    assert detcalc.det(np.array([[2**40, 1], [1, 1]])) == 2**40 - 1
    assert detcalc.det([[2**70]]) == 2**70


def test_memory_limit():
    a = np.random.default_rng(4).integers(-(2**31), 2**31 - 1, (300, 300), dtype=np.int32)
    exact = detcalc.det(a)
    assert detcalc.det(a, memory_limit=None) == exact
    assert detcalc.det(a, memory_limit=1 << 40) == exact
    with pytest.raises(MemoryError):
        detcalc.det(a, memory_limit=1000)
    with pytest.raises(MemoryError):
        detcalc.det(a.astype(object) * 2**40, memory_limit=1000)
    with pytest.raises(ValueError):
        detcalc.det(a, memory_limit=-1)
    with pytest.raises(TypeError):
        detcalc.det(a, 1000)  # keyword only


class Raises:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


@pytest.mark.parametrize("error", [KeyboardInterrupt("from __index__"), MemoryError("from __index__"),
                                   ZeroDivisionError("from __index__")], ids=lambda e: type(e).__name__)
def test_index_exceptions_pass_through(error):
    for a in ([[1, Raises(error)], [3, 4]], np.array([[1, Raises(error)], [3, 4]], dtype=object)):
        for f in (detcalc.det, detcalc.det32):
            with pytest.raises(type(error)) as caught:
                f(a)
            assert caught.value is error


@pytest.mark.parametrize("f", ["det", "det32"])
def test_order_past_the_address_space(f):
    a = np.broadcast_to(np.int8(1), (2**31, 2**31))
    with pytest.raises((MemoryError, ValueError)) as caught:
        getattr(detcalc, f)(a)
    assert "vector" not in str(caught.value) and "_M_" not in str(caught.value)
    if isinstance(caught.value, ValueError):
        assert "too large" in str(caught.value)


def test_a_sequence_that_claims_length_2_to_the_32():
    # In a child: the fault this guards against ended the interpreter.
    child = textwrap.dedent("""
        import detcalc
        class Row:
            def __len__(self): return 2**32
            def __getitem__(self, i): return 1
        class Rows:
            def __len__(self): return 2**32
            def __getitem__(self, i): return Row()
        for f in (detcalc.det, detcalc.det32):
            try:
                f(Rows())
                print("no error")
            except (MemoryError, ValueError) as e:
                print(type(e).__name__, "too large" in str(e) or isinstance(e, MemoryError))
    """)
    out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split("\n")[:2] == ["ValueError True"] * 2, out.stdout + out.stderr


def test_entries_that_change_their_container_while_read():
    class Clears:
        def __init__(self, row):
            self.row = row

        def __index__(self):
            self.row.clear()
            return 1

    class Replaces:
        def __init__(self, array):
            self.array = array

        def __index__(self):
            self.array[0, 0] = 9  # drops the last reference to itself
            self.array[0, 1] = 5
            return 1

    for f in (detcalc.det, detcalc.det32):
        row = [0, 2]
        row[0] = Clears(row)
        with pytest.raises(ValueError):
            f([row, [3, 4]])
        a = np.array([[0, 2], [3, 4]], dtype=object)
        a[0, 0] = Replaces(a)
        assert f(a) == 1 * 4 - 5 * 3


def test_det32_and_det_refuse_in_a_small_memory_cgroup(tmp_path):
    # In a child placed in a v1 memory cgroup of 128 MB: the interpreter,
    # numpy and a 64 MB matrix of order 4000 fit, its copy for det32 and
    # det's work do not. Each must raise MemoryError rather than have the
    # process killed.
    root = "/sys/fs/cgroup/memory"
    if os.geteuid() != 0 or not os.access(os.path.join(root, "cgroup.procs"), os.W_OK):
        pytest.skip("needs root and a writable v1 memory cgroup")
    if "libasan" in open("/proc/self/maps").read():
        pytest.skip("AddressSanitizer's shadow memory does not fit a small cgroup")
    group = os.path.join(root, f"detcalc-pytest-{os.getpid()}")
    os.mkdir(group)
    try:
        with open(os.path.join(group, "memory.limit_in_bytes"), "w") as f:
            f.write(str(128 << 20))
        child = textwrap.dedent(f"""
            import os
            with open({os.path.join(group, "cgroup.procs")!r}, "w") as f:
                f.write(str(os.getpid()))
            import numpy as np, detcalc
            a = np.random.default_rng(1).integers(-99, 99, (4000, 4000), dtype=np.int32)
            for f in (detcalc.det32, detcalc.det):
                try:
                    f(a)
                    print(f.__name__, "no error")
                except MemoryError:
                    print(f.__name__, "MemoryError")
            print(detcalc.det32([[2, 1], [1, 2]]), detcalc.det([[2, 1], [1, 2]]))
        """)
        out = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, timeout=300)
        assert out.returncode == 0, f"exit {out.returncode}: {out.stderr[-2000:]}"
        assert out.stdout.split("\n")[:3] == ["det32 MemoryError", "det MemoryError", "3 3"], out.stdout
    finally:
        os.rmdir(group)
