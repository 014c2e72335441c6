# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The package as users meet it: pip installs it offline into a fresh venv
(pyproject.toml, the in-tree backend over CMake) and it runs from there with
no environment variables; real signatures in help() and inspect.signature;
its types pass mypy --strict on an example, and a wrong call fails it."""
import inspect
import os
import pydoc
import shutil
import subprocess
import sys
import textwrap

import pytest

import detcalc

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(detcalc.__file__)))


def test_signatures():
    det = inspect.signature(detcalc.det)
    assert list(det.parameters) == ["a", "memory_limit"]
    assert det.parameters["memory_limit"].kind is inspect.Parameter.KEYWORD_ONLY
    assert det.parameters["memory_limit"].default is None
    assert list(inspect.signature(detcalc.det32).parameters) == ["a"]
    text = pydoc.render_doc(detcalc.det, renderer=pydoc.plaintext)
    assert "det(a" in text and "memory_limit" in text and "handle" not in text
    for f in (detcalc.det, detcalc.det32):
        assert "4300" in f.__doc__ or "4300" in detcalc.__doc__
    assert "set_int_max_str_digits" in detcalc.__doc__


def test_typed_package_files():
    folder = os.path.dirname(detcalc.__file__)
    for name in ("__init__.pyi", "py.typed"):
        assert os.path.isfile(os.path.join(folder, name)), name


GOOD = """
import numpy as np
import numpy.typing as npt
import detcalc


def exact(rows: list[list[int]]) -> int:
    return detcalc.det(rows, memory_limit=None)


def wrapped(a: npt.NDArray[np.int64]) -> int:
    value = detcalc.det32(a)
    assert isinstance(value, int)
    return value


def stack(a: npt.NDArray[np.int32]) -> npt.NDArray[np.object_]:
    values = detcalc.det(a, memory_limit=1 << 30)
    assert not isinstance(values, int)
    return values


print(exact([[1, 2], [3, 4]]) + wrapped(np.eye(2, dtype=np.int64)), detcalc.__version__)
"""

BAD = """
import detcalc

x: str = detcalc.det([[1]])
y = detcalc.det([[1]], memory_limit="many")
"""


def mypy(tmp_path, text):
    source = tmp_path / "example.py"
    source.write_text(text)
    env = dict(os.environ, MYPYPATH=PACKAGE_PARENT)
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(source)],
                          capture_output=True, text=True, env=env, cwd=tmp_path, timeout=300)


def test_mypy_strict_on_an_example(tmp_path):
    if subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed (Debian's python3-mypy; make deps installs it)")
    good = mypy(tmp_path, GOOD)
    assert good.returncode == 0, good.stdout + good.stderr
    bad = mypy(tmp_path, BAD)
    assert bad.returncode == 1, bad.stdout + bad.stderr
    assert bad.stdout.count("error:") == 2, bad.stdout


def test_pip_installs_into_a_fresh_venv_offline(tmp_path):
    if os.environ.get("LD_PRELOAD"):
        pytest.skip("the package is built and installed in the release build only")
    if shutil.which("cmake") is None:
        pytest.skip("cmake is not installed")
    venv = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", str(venv)], capture_output=True, text=True)
    if made.returncode != 0:
        pytest.skip("python3 -m venv does not work here (python3-venv): " + made.stderr[-200:])
    python = str(venv / "bin" / "python")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(tmp_path),
           "PIP_NO_CACHE_DIR": "1", "PIP_DISABLE_PIP_VERSION_CHECK": "1", "TMPDIR": str(tmp_path),
           "PYTHONDONTWRITEBYTECODE": "1"}
    install = subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-build-isolation",
                              "--config-settings=jobs=4", SOURCE],
                             capture_output=True, text=True, env=env, timeout=1200)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    # No PYTHONPATH, no LD_LIBRARY_PATH, from another folder; numpy is not
    # in the venv, so plain lists.
    run = subprocess.run([python, "-c", textwrap.dedent("""
        import inspect, os, detcalc
        print(detcalc.__file__.startswith(os.environ["VENV"]),
              detcalc.det([[65536, 0], [0, 65536]]), detcalc.det32([[65536, 0], [0, 65536]]),
              detcalc.det([[3, 1], [1, 3]]), inspect.signature(detcalc.det))
    """)], capture_output=True, text=True, cwd=tmp_path, env={"PATH": "/usr/bin:/bin", "VENV": str(venv)},
                         timeout=120)
    assert run.stdout.split("\n")[0] == \
        "True 4294967296 0 8 (a: 'Any', *, memory_limit: 'Optional[int]' = None) -> 'Any'", run.stderr
