# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: LGPL-3.0-or-later
"""A PEP 517 build backend for the Python package detcalc that runs CMake.

The wheel is what `cmake --install --component python-wheel` lays out for
the running interpreter: the package detcalc with its extension, the
library libdetcalc.so.1 beside it (the extension's RUNPATH is $ORIGIN) and
the exact module in detcalc/detcalc/, where the library looks for it. Only
the standard library is used.

Config settings (pip --config-settings KEY=VALUE):
  build-dir  the CMake build folder (default: a temporary one)
  jobs       parallel build jobs (default: the CPUs, at most 4)
  cmake-args extra arguments for the configure step, separated by spaces
Environment: CMAKE (the cmake program to run), CMAKE_ARGS (as cmake-args).
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "detcalc"
CMAKE_MINIMUM = (3, 25)


def _version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*detcalc\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


def _cmake_program():
    program = os.environ.get("CMAKE") or shutil.which("cmake")
    if not program:
        try:  # the cmake package from PyPI, in an isolated build
            import cmake  # type: ignore

            program = os.path.join(cmake.CMAKE_BIN_DIR, "cmake")
        except ImportError:
            return None
    try:
        out = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
        found = tuple(int(x) for x in re.search(r"(\d+)\.(\d+)", out).groups())
    except (OSError, subprocess.CalledProcessError, AttributeError):
        return None
    return program if found >= CMAKE_MINIMUM else None


def _pybind11_dir():
    try:
        import pybind11  # type: ignore

        return pybind11.get_cmake_dir()
    except ImportError:
        return None  # CMake finds the system's (pybind11-dev)


def _setting(config_settings, key, default=None):
    value = (config_settings or {}).get(key)
    return default if value in (None, "") else value


def _tag():
    """The interpreter's own tag with the plain platform (linux_x86_64): the
    wheel links the system's FLINT and is no manylinux wheel."""
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    for module in ("packaging.tags", "pip._vendor.packaging.tags"):
        try:
            tags = __import__(module, fromlist=["sys_tags"])
            tag = next(iter(tags.sys_tags()))
            return f"{tag.interpreter}-{tag.abi}-{platform}"
        except (ImportError, StopIteration):
            continue
    version = f"{sys.version_info[0]}{sys.version_info[1]}"
    return f"cp{version}-cp{version}-{platform}"


def _metadata(version):
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {version}\n"
            "Summary: Exact and 32-bit determinants of integer matrices\n"
            "License: LGPL-3.0-or-later\nRequires-Python: >=3.9\n")


# ---- PEP 517 hooks ----

def get_requires_for_build_wheel(config_settings=None):
    requires = []
    if _cmake_program() is None:
        requires.append("cmake>=%d.%d" % CMAKE_MINIMUM)
    if sys.version_info >= (3, 12):
        # Debian 12's pybind11 (2.10) predates Python 3.12.
        if _pybind11_dir() is None:
            requires.append("pybind11>=2.11")
    elif _pybind11_dir() is None and not os.path.isdir("/usr/lib/cmake/pybind11") \
            and not os.path.isdir("/usr/share/cmake/pybind11"):
        requires.append("pybind11>=2.6")
    return requires


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = f"{NAME}-{_version()}.dist-info"
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    with open(os.path.join(metadata_directory, info, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata(_version()))
    return info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    cmake = _cmake_program()
    if cmake is None:
        raise RuntimeError("building detcalc needs cmake %d.%d or later" % CMAKE_MINIMUM)
    version = _version()
    with tempfile.TemporaryDirectory(prefix="detcalc-wheel-") as work:
        build = os.path.abspath(_setting(config_settings, "build-dir", os.path.join(work, "build")))
        stage = os.path.join(work, "stage")
        jobs = _setting(config_settings, "jobs", str(min(4, os.cpu_count() or 1)))
        args = [cmake, "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                f"-DPython_EXECUTABLE={sys.executable}", "-DDETCALC_PYTHON_WHEEL=ON",
                "-DDETCALC_BUILD_UI=OFF", "-DDETCALC_BUILD_TESTS=OFF", "-DDETCALC_BUILD_BENCH=OFF"]
        pybind11_dir = _pybind11_dir()
        if pybind11_dir:
            args.append(f"-Dpybind11_DIR={pybind11_dir}")
        args += (os.environ.get("CMAKE_ARGS", "") + " " + _setting(config_settings, "cmake-args", "")).split()
        subprocess.run(args, check=True, stdout=sys.stderr)
        subprocess.run([cmake, "--build", build, "-j", jobs, "--target", "detcalc_python"],
                       check=True, stdout=sys.stderr)
        subprocess.run([cmake, "--install", build, "--component", "python-wheel", "--prefix", stage],
                       check=True, stdout=sys.stderr)
        return _write_wheel(wheel_directory, stage, version)


def _write_wheel(wheel_directory, stage, version):
    tag = _tag()
    name = f"{NAME}-{version}-{tag}.whl"
    info = f"{NAME}-{version}.dist-info"
    files = {}
    # A link (libdetcalc.so.1 -> libdetcalc.so.1.0.0) is stored as the file
    # it names, under its own name; the file it names only so.
    targets = set()
    for root, _, names in os.walk(stage):
        for n in names:
            path = os.path.join(root, n)
            if os.path.islink(path):
                targets.add(os.path.realpath(path))
    for root, _, names in os.walk(stage):
        for n in sorted(names):
            path = os.path.join(root, n)
            if not os.path.islink(path) and os.path.realpath(path) in targets:
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, stage).replace(os.sep, "/")] = f.read()
    files[f"{info}/METADATA"] = _metadata(version).encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: detcalc_build\nRoot-Is-Purelib: false\n"
                              f"Tag: {tag}\n").encode()
    record = []
    for path, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{path},sha256={digest},{len(data)}")
    record.append(f"{info}/RECORD,,")
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    os.makedirs(wheel_directory, exist_ok=True)
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in files.items():
            entry = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if path.endswith(".so") or ".so." in path else 0o644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    return name


def build_sdist(sdist_directory, config_settings=None):
    """The source tree as git tracks it (or, without git, every file outside
    build folders), under detcalc-VERSION/."""
    version = _version()
    base = f"{NAME}-{version}"
    try:
        listed = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], capture_output=True,
                                check=True).stdout.decode().split("\0")
        paths = [p for p in listed if p and os.path.isfile(os.path.join(SOURCE, p))]
    except (OSError, subprocess.CalledProcessError):
        paths = []
        for root, dirs, names in os.walk(SOURCE):
            dirs[:] = [d for d in dirs if not d.startswith(("build", ".git"))]
            paths += [os.path.relpath(os.path.join(root, n), SOURCE) for n in names]
    os.makedirs(sdist_directory, exist_ok=True)
    name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for p in sorted(paths):
            tar.add(os.path.join(SOURCE, p), arcname=f"{base}/{p}", recursive=False)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata(version).encode()
        info.size = len(data)
        import io

        tar.addfile(info, io.BytesIO(data))
    return name
