#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb with CPack, installs it with apt-get as a user would, runs
# both programs from the PATH, then removes the package again. Needs root and
# touches the system's package database, so it skips (77) when not root, in
# sanitizer builds (whose binaries are not what we ship), and when a detcalc
# package is already installed (it is not ours to replace).
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR SANITIZE(ON|OFF) WITH_WINDOW(0|1) CPACK
set -uo pipefail
build=$1 source=$2 sanitize=$3 window=$4 cpack=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case ${sanitize^^} in ON|1|TRUE|YES) echo "SKIP: the package is tested in the release build only"; exit 77 ;; esac
[[ $(id -u) == 0 ]] || { echo "SKIP: installing a .deb needs root"; exit 77; }
command -v apt-get >/dev/null || { echo "SKIP: not a Debian system (no apt-get)"; exit 77; }
# Several build folders may run this test at once; the package database and
# /usr/bin are shared, so one run at a time, machine-wide.
exec 9>/run/lock/detcalc-package-test.lock
flock -w 600 9 || { echo "FAIL: another run of this test held the lock for 10 minutes"; exit 1; }
if dpkg-query -W -f='${Status}' detcalc 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIP: a detcalc package is already installed on this machine; not replacing it"
  exit 77
fi

work=$(mktemp -d)
installed=0
cleanup() {
  local status=$?
  if [[ $installed == 1 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=120 detcalc \
      >/dev/null || { echo "FAIL: removing detcalc failed"; status=1; }
    [[ ! -e /usr/bin/detcalc-cli ]] || { echo "FAIL: /usr/bin/detcalc-cli is still there after removal"; status=1; }
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
debs=("$work"/detcalc_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} == 1 ]] || { ls "$work"; echo "FAIL: expected one detcalc_*.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Package names alone, without version constraints or alternatives.
depend_names=" $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
needed=(libc6 libstdc++6)
[[ $window == 1 ]] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6)
for lib in "${needed[@]}"; do
  [[ $depend_names == *" $lib "* ]] || fail "Depends lacks $lib"
done

# The packages in Depends are already here (the build needed them), so apt
# fetches nothing; it only checks and installs. (--no-download would say so,
# but apt 2.6 then rejects a local .deb as "not absolute".)
DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1
status=$?
dpkg-query -W -f='${Status}' detcalc 2>/dev/null | grep -q 'install ok installed' && installed=1
[[ $status == 0 && $installed == 1 ]] || { cat "$work/apt.log"; echo "FAIL: apt-get install failed"; exit 1; }
echo "installed with apt-get install $(basename "$deb")"

cli=$(PATH=/usr/local/bin:/usr/bin:/bin command -v detcalc-cli)
[[ $cli == /usr/bin/detcalc-cli ]] || fail "detcalc-cli on the PATH is '$cli', expected /usr/bin/detcalc-cli"
run=$work/run
mkdir "$run"
for example in "$source/examples/3x3.txt" /usr/share/doc/detcalc/examples/wrap-zero.txt; do
  want=$([[ $example == *3x3.txt ]] && echo 6 || echo 0)
  got=$(cd "$run" && detcalc-cli "$example" 2>&1)
  [[ $got == "$want" ]] || fail "detcalc-cli $example prints '$got', expected $want"
  echo "detcalc-cli $example -> $got"
done
got=$(cd "$run" && detcalc-cli "$source/examples/bad-token.txt" 2>&1)
[[ $? == 1 && $got == "detcalc-cli: Invalid numeric input." ]] || fail "bad-token.txt gives '$got'"
if command -v man >/dev/null; then
  [[ $(man -w detcalc-cli 2>/dev/null) == /usr/share/man/man1/detcalc-cli.1* ]] || fail "man cannot find detcalc-cli"
fi

if [[ $window == 1 ]]; then
  detcalc=$(PATH=/usr/local/bin:/usr/bin:/bin command -v detcalc)
  [[ $detcalc == /usr/bin/detcalc ]] || fail "detcalc on the PATH is '$detcalc', expected /usr/bin/detcalc"
  # The window runs until closed: still running after a few seconds means it
  # found its libraries and started its event loop.
  (cd "$run" && QT_QPA_PLATFORM=offscreen timeout 3 detcalc >"$work/window.log" 2>&1)
  status=$?
  [[ $status == 124 ]] || { cat "$work/window.log"; fail "detcalc ended with status $status instead of running"; }
  [[ -f /usr/share/applications/$(basename "$source"/packaging/*.desktop) ]] || fail "desktop entry not installed"
fi

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "the .deb installs and both programs run from the PATH"
