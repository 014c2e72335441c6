# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stacks of small matrices: detcalc.det32 and detcalc.det on 10^6 3x3 and
10^5 8x8 int32 matrices against numpy.linalg.det (float64) on the same
stack, as ratios, with how often each is right (the float value rounded,
against the exact one).

Usage: python3 bench/python_stack_bench.py [SCALE]  (SCALE divides the
stack sizes, for a quick run)"""
import sys

import numpy as np

import detcalc
from python_bench import best_of


def wrap32(values):
    return ((values + 2**31) % 2**32 - 2**31).astype(np.int64)


def main():
    scale = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    rng = np.random.default_rng(2026)
    cases = [(10**6 // scale, 3, 100), (10**6 // scale, 3, 2**31 - 1),
             (10**5 // scale, 8, 100), (10**5 // scale, 8, 2**31 - 1)]
    rows = []
    for count, n, bound in cases:
        a = rng.integers(-bound, bound, (count, n, n), dtype=np.int32, endpoint=True)
        det32_s, d32 = best_of(lambda: detcalc.det32(a))
        det_s, exact = best_of(lambda: detcalc.det(a))
        with np.errstate(all="ignore"):
            float_s, approx = best_of(lambda: np.linalg.det(a))
        exact_ints = np.array(exact, dtype=object)
        assert (d32.astype(object) == (exact_ints + 2**31) % 2**32 - 2**31).all(), "det32 disagrees with det"
        finite = np.isfinite(approx)
        rounded = np.zeros(count, dtype=object)
        rounded[finite] = [int(round(v)) for v in approx[finite]]
        float_right = float(np.mean((rounded == exact_ints) & finite))
        rows.append((count, n, bound, det32_s, det_s, float_s, float_right))
        print(f"{count} x {n}x{n} (|entries| <= {bound}): det32 {det32_s:.4f} s, det {det_s:.4f} s, "
              f"numpy {float_s:.4f} s", file=sys.stderr)
    print("\nPython stacks: detcalc.det32 and detcalc.det against numpy.linalg.det (float64) on the "
          "same int32 stack (best of 3; ratio = numpy time / ours, above 1 = ours faster):\n")
    print("| stack | entries | det32 | numpy / det32 | det (exact, Python ints) | numpy / det "
          "| numpy.linalg.det | numpy right |")
    print("|---|---|---|---|---|---|---|---|")
    for count, n, bound, det32_s, det_s, float_s, right in rows:
        entries = "-100..100" if bound == 100 else "full int32"
        print(f"| {count} x {n}x{n} | {entries} | {det32_s:.4f} s | {float_s / det32_s:.2f}x "
              f"| {det_s:.4f} s | {float_s / det_s:.2f}x | {float_s:.4f} s | {100 * right:.1f} % |")


if __name__ == "__main__":
    main()
