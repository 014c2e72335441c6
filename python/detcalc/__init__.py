# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: LGPL-3.0-or-later
"""Determinants of square integer matrices, exact and in 32-bit arithmetic.

A matrix is a numpy array of any integer or bool dtype (C or Fortran order,
or any strided view), anything numpy.asarray turns into one (an object with
__array__, the buffer protocol or a memoryview; a pandas DataFrame or a
sympy Matrix are read as that array), or a sequence of sequences of ints
(sympy's Matrix.tolist(), numpy integers, bools). Entries are integers of
any size: Python ints, object arrays of them, int64 and uint64 arrays with
any values. Since values of any size are accepted, det raises no
OverflowError (older versions did, past 32 bits). The empty matrix (order
0) has determinant 1.

A stack of matrices, an array of shape (..., M, M), gives an array of shape
(...): det32 an int32 array, det an object array of Python ints. A
2-D matrix gives a plain int.

Errors: ValueError for a ragged or non-square matrix or an order too large,
TypeError for floats and other non-integers, MemoryError when the
computation does not fit in memory (or in det's memory_limit),
KeyboardInterrupt on Ctrl-C, which stops both functions within a few
hundredths of a second at any order.

Printing huge values: Python's str() and int() refuse integers of more than
4300 decimal digits by default (ValueError: Exceeds the limit (4300 digits)
for integer string conversion). det returns such values whole; to print
one, raise the limit with sys.set_int_max_str_digits(0) (Python 3.11 and
later, or the PYTHONINTMAXSTRDIGITS=0 environment variable), or print it in
hexadecimal, hex(value), which has no limit.

The GIL is released while computing, so threads compute in parallel.
"""
from __future__ import annotations

from typing import Any, Optional

from detcalc import _detcalc

__all__ = ["det", "det32", "__version__"]
__version__: str = _detcalc.__version__


def det(a: Any, *, memory_limit: Optional[int] = None) -> Any:
    """The exact determinant of the square integer matrix a, as a Python int.

    Proven, not estimated: the value is computed modulo primes and by p-adic
    lifting until a proven bound is reached, with no floating-point guess.
    Entries may be integers of any size. For a stack of shape (..., M, M)
    the result is an object array of Python ints of shape (...); small
    orders (up to 16) have code of their own, fast on millions of matrices.

    memory_limit: the most bytes the computation may take (None: what the
    process can still be given). A computation whose estimate exceeds it
    raises MemoryError before it starts.

    Ctrl-C (KeyboardInterrupt) stops a long computation at its next check,
    which comes every few hundredths of a second at any order.

    Values of more than 4300 digits cannot be printed with str() until
    sys.set_int_max_str_digits(0) is called (or use hex(value)).

    >>> det([[65536, 0], [0, 65536]])
    4294967296
    >>> det([[2**70, 1], [1, 1]])
    1180591620717411303423
    """
    return _detcalc.det(a, memory_limit)


def det32(a: Any) -> Any:
    """The determinant of the square integer matrix a in 32-bit two's-complement
    arithmetic: the exact determinant of the entries reduced modulo 2**32,
    itself reduced into [-2**31, 2**31 - 1], the value detcalc-cli prints.

    Entries of any size are accepted and reduced modulo 2**32 first. For a
    stack of shape (..., M, M) the result is an int32 array of shape (...).
    Ctrl-C (KeyboardInterrupt) stops it within a few hundredths of a second
    at any order (a large order's elimination, which cannot stop, is left
    to finish on a thread of its own, which then frees its copy).

    >>> det32([[65536, 0], [0, 65536]])
    0
    """
    return _detcalc.det32(a)
