# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""detcalc.det beside sympy's Matrix.det() and numpy's float det on the same
matrices (entries -100..100), each checked against FLINT's fmpz_mat_det of
the same values (a separate program, run on a file).

Usage: python3 bench/python_bench.py FLINT_DET_PROGRAM [ORDERS...]
sympy runs in a child process that is stopped after
DETCALC_BENCH_SYMPY_SECONDS (default 120)."""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import detcalc

SYMPY_CHILD = """
import sys, time, sympy
rows = [[int(v) for v in line.split()] for line in open(sys.argv[1])]
m = sympy.Matrix(rows)
start = time.perf_counter()
d = m.det()
print(time.perf_counter() - start)
sys.set_int_max_str_digits(0)
print(int(d))
"""


def best_of(f, times=3):
    best, value = None, None
    for _ in range(times):
        start = time.perf_counter()
        value = f()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, value


def main():
    flint_det = sys.argv[1]
    orders = [int(n) for n in sys.argv[2:]] or [50, 200, 500]
    limit = float(os.environ.get("DETCALC_BENCH_SYMPY_SECONDS", "120"))
    sys.set_int_max_str_digits(0)
    rng = np.random.default_rng(2026)
    rows_out = []
    with tempfile.TemporaryDirectory() as work:
        for n in orders:
            a = rng.integers(-100, 100, (n, n), dtype=np.int32, endpoint=True)
            path = os.path.join(work, f"m{n}.txt")
            np.savetxt(path, a, fmt="%d")
            truth = int(subprocess.run([flint_det, path], capture_output=True, text=True,
                                       check=True).stdout)
            ours_s, ours = best_of(lambda: detcalc.det(a), 3)
            with np.errstate(over="ignore"):
                float_s, approx = best_of(lambda: np.linalg.det(a.astype(np.float64)), 3)
            float_right = np.isfinite(approx) and int(round(approx)) == truth
            try:
                out = subprocess.run([sys.executable, "-c", SYMPY_CHILD, path], capture_output=True,
                                     text=True, timeout=limit, check=True).stdout.split()
                sympy_s, sympy_right = float(out[0]), int(out[1]) == truth
                sympy_text = f"{sympy_s:.3f} s"
            except subprocess.TimeoutExpired:
                sympy_s, sympy_right, sympy_text = None, None, f"> {limit:.0f} s (stopped)"
            rows_out.append((n, ours_s, ours == truth, sympy_text, sympy_s, sympy_right, float_s,
                             float_right, approx, truth))
            print(f"n={n}: detcalc {ours_s:.4f} s, sympy {sympy_text}, numpy {float_s:.4f} s",
                  file=sys.stderr)
    print("\nPython: detcalc.det against sympy Matrix.det() and numpy.linalg.det (float64), "
          "entries -100..100, right = equal to FLINT's fmpz_mat_det:\n")
    print("| n | detcalc.det | right | sympy | right | sympy / detcalc | numpy float det | right | numpy's relative error |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n, ours_s, ours_ok, sympy_text, sympy_s, sympy_ok, float_s, float_ok, approx, truth in rows_out:
        ratio = f"{sympy_s / ours_s:.0f}x" if sympy_s else "-"
        sympy_ok_text = "-" if sympy_ok is None else ("yes" if sympy_ok else "NO")
        if not np.isfinite(approx):
            error = f"overflows ({approx})"
        elif truth != 0 and abs(truth).bit_length() < 1000:
            error = f"{abs(approx - truth) / abs(truth):.1e}"
        else:
            error = "-"
        print(f"| {n} | {ours_s:.4f} s | {'yes' if ours_ok else 'NO'} | {sympy_text} | {sympy_ok_text} "
              f"| {ratio} | {float_s:.4f} s | {'yes' if float_ok else 'no'} | {error} |")


if __name__ == "__main__":
    main()
