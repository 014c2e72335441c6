#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the library's components into a temporary prefix, checks the
# files and what the library exports, then builds the C example against the
# pkg-config file and both examples against the CMake package, and runs them.
# Usage: check_installed.sh BUILD_DIR EXAMPLES_DIR CMAKE SANITIZE(ON|OFF)
set -uo pipefail
build=$1 examples=$2 cmake=$3 sanitize=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
for component in libdetcalc1 libdetcalc-dev; do
  "$cmake" --install "$build" --prefix "$prefix" --component "$component" >/dev/null ||
    { echo "FAIL: cmake --install --component $component failed"; exit 1; }
done

library=$(find "$prefix" -name libdetcalc.so.1)
[[ -n $library ]] || { find "$prefix"; echo "FAIL: libdetcalc.so.1 is not installed"; exit 1; }
libdir=$(dirname "$library")
for file in "$prefix/include/detcalc/detcalc.h" "$libdir/libdetcalc.so" "$libdir/pkgconfig/detcalc.pc" \
            "$libdir/cmake/detcalc/detcalcConfig.cmake" "$libdir/detcalc/libdetcalc-exact.so"; do
  [[ -e $file ]] && echo "installed ${file#$prefix/}" || fail "${file#$prefix/} is not installed"
done
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libdetcalc.so.1 ]] || fail "SONAME is '$soname'"
# Only the C interface is exported.
others=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBVWRiu]$/ && $3 !~ /^detcalc_/ {print $3}')
[[ -z $others ]] || fail "the library exports more than its interface: $others"
readelf -d "$library" | grep -q 'NEEDED.*libflint' && fail "the library itself links FLINT"

sanitizer_flags=()
case ${sanitize^^} in ON|1|TRUE|YES) sanitizer_flags=(-fsanitize=address,undefined) ;; esac
want_c="detcalc $(sed -n 's/^Version: //p' "$libdir/pkgconfig/detcalc.pc")
det32: 0
exact: 12884901888
exact64: 1099511627775
exact big: 1180591620717411303425"
want_cpp="2x2: -2
600x600: no value: Cancelled.
progress calls before stopping: 1"

# pkg-config: the header is C99 and C++ alike, without a warning.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --cflags --libs detcalc) || fail "pkg-config does not know detcalc"
cc -std=c99 -pedantic -Wall -Wextra -Werror "${sanitizer_flags[@]}" "$examples/detcalc_example.c" \
  $flags -o "$work/example_pc" || fail "the C example does not build with pkg-config"
got=$(LD_LIBRARY_PATH=$libdir "$work/example_pc" 2>&1)
[[ $got == "$want_c" ]] || fail "the C example (pkg-config) prints '$got'"
echo "$got"
# Found through a relative LD_LIBRARY_PATH, the library still finds its
# exact module beside itself.
got=$(cd "$(dirname "$libdir")" && LD_LIBRARY_PATH=$(basename "$libdir") "$work/example_pc" 2>&1)
[[ $got == "$want_c" ]] || fail "the C example, with a relative LD_LIBRARY_PATH, prints '$got'"
printf '#include <detcalc/detcalc.h>\nint main() { return detcalc_version() == nullptr; }\n' > "$work/header.cpp"
c++ -std=c++17 -Wall -Wextra -Werror "${sanitizer_flags[@]}" "$work/header.cpp" $flags -o "$work/header" ||
  fail "the header does not compile as C++"

# The CMake package, both examples.
flags_joined=${sanitizer_flags[*]:-}
"$cmake" -S "$examples" -B "$work/examples" -DCMAKE_PREFIX_PATH="$prefix" \
  "-DCMAKE_C_FLAGS=$flags_joined" "-DCMAKE_CXX_FLAGS=$flags_joined" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; fail "find_package(detcalc) fails"; }
"$cmake" --build "$work/examples" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the examples do not build with the CMake package"; }
got=$("$work/examples/detcalc_example_c" 2>&1)
[[ $got == "$want_c" ]] || fail "the C example (CMake) prints '$got'"
got=$("$work/examples/detcalc_example_cpp" 2>&1)
[[ $got == "$want_cpp" ]] || fail "the C++ example prints '$got'"
echo "$got"

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "the installed library, its pkg-config file and CMake package build and run both examples"
