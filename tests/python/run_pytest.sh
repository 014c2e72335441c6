#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the Python module's tests with the interpreter it was built for.
# In a sanitizer build the module needs the sanitizer's runtime loaded
# first, which python3 itself does not link: it is preloaded, and leaks
# are not reported (the interpreter keeps much of its memory to the end).
# Skips (77) when the module cannot be loaded that way.
# Usage: run_pytest.sh PYTHON MODULE_DIR TEST_DIR SANITIZE(ON|OFF)
set -uo pipefail
python=$1 module=$2 tests=$3 sanitize=$4
export PYTHONPATH=$module${PYTHONPATH:+:$PYTHONPATH}
export PYTHONDONTWRITEBYTECODE=1
case ${sanitize^^} in
  ON|1|TRUE|YES)
    runtime=$(${CXX:-g++} -print-file-name=libasan.so)
    # The C++ runtime too, so that the sanitizer finds the functions it
    # wraps there (throwing an exception) when it starts.
    export LD_PRELOAD="$runtime libstdc++.so.6" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
    if ! "$python" -c 'import detcalc' 2>/dev/null; then
      echo "SKIP: the module does not load into python3 under the sanitizer runtime"
      exit 77
    fi
    ;;
esac
exec "$python" -m pytest -q -p no:cacheprovider "$tests"
