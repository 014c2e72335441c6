#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages with CPack and checks the library's without
# installing them: libdetcalc1, libdetcalc-dev and python3-detcalc hold
# their files and name each other, the Python module runs from their
# unpacked tree and finds the exact module beside the library, every package
# (the programs' too) installs and removes with dpkg in a root of the test's
# own without leaving a trace, and lintian reports no error and no warning.
# Skips (77) in sanitizer builds and without dpkg-deb.
# Usage: check_library_debs.sh BUILD_DIR SANITIZE(ON|OFF) CPACK PYTHON WITH_PYTHON(0|1)
set -uo pipefail
build=$1 sanitize=$2 cpack=$3 python=$4 with_python=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case ${sanitize^^} in ON|1|TRUE|YES) echo "SKIP: the packages are tested in the release build only"; exit 77 ;; esac
command -v dpkg-deb >/dev/null || { echo "SKIP: dpkg-deb is not installed (not a Debian system)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
packages=(libdetcalc1 libdetcalc-dev)
[[ $with_python == 1 ]] && packages+=(python3-detcalc)
debs=()
root=$work/root
for package in "${packages[@]}"; do
  deb=$(ls "$work/${package}"_*.deb 2>/dev/null)
  [[ -f $deb ]] || { fail "no ${package}_*.deb was built"; continue; }
  debs+=("$deb")
  echo "built $(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb failed"
  [[ -s $root/usr/share/doc/$package/copyright ]] || fail "$package has no copyright file"
done
[[ ${#debs[@]} == "${#packages[@]}" ]] || { echo "$failures failure(s)"; exit 1; }
[[ $(ls "$work"/detcalc_*.deb 2>/dev/null | wc -l) == 1 ]] || fail "the programs' package detcalc was not built beside them"

library=$(find "$root/usr/lib" -name libdetcalc.so.1)
[[ -n $library ]] || fail "libdetcalc1 lacks libdetcalc.so.1"
libdir=$(dirname "$library")
for file in "$libdir/detcalc/libdetcalc-exact.so" "$root/usr/include/detcalc/detcalc.h" "$libdir/libdetcalc.so" \
            "$libdir/pkgconfig/detcalc.pc" "$libdir/cmake/detcalc/detcalcConfig.cmake" \
            "$root/usr/share/doc/libdetcalc-dev/examples/detcalc_example.c"; do
  [[ -e $file ]] || fail "the packages lack ${file#$root}"
done
grep -qx 'prefix=/usr' "$libdir/pkgconfig/detcalc.pc" || fail "detcalc.pc does not name the prefix /usr"
dpkg-deb -I "${debs[0]}" shlibs | grep -q '^libdetcalc 1 libdetcalc1 ' || fail "libdetcalc1 has no shlibs entry for libdetcalc.so.1"
[[ $(dpkg-deb -f "${debs[1]}" Depends) == *"libdetcalc1 (= "* ]] || fail "libdetcalc-dev does not depend on libdetcalc1"

if [[ $with_python == 1 ]]; then
  depends=$(dpkg-deb -f "${debs[2]}" Depends)
  [[ $depends == *"libdetcalc1 (= "* && $depends == *"python3 ("* ]] || fail "python3-detcalc depends on '$depends'"
  site=$root/usr/lib/python3/dist-packages
  for file in __init__.py __init__.pyi py.typed; do
    [[ -f $site/detcalc/$file ]] || fail "python3-detcalc lacks detcalc/$file"
  done
  ls "$site"/detcalc/_detcalc.*.so >/dev/null 2>&1 || fail "python3-detcalc has no extension in /usr/lib/python3/dist-packages/detcalc"
  "$python" -c 'import sys; sys.exit("/usr/lib/python3/dist-packages" not in sys.path)' ||
    fail "$python does not look in /usr/lib/python3/dist-packages"
  got=$(cd "$work" && LD_LIBRARY_PATH=$libdir PYTHONPATH=$site PYTHONNOUSERSITE=1 "$python" -c \
        'import detcalc; print(detcalc.__file__.startswith("'"$site"'"), detcalc.det([[65536, 0], [0, 65536]]), detcalc.det32([[65536, 0], [0, 65536]]))' 2>&1)
  [[ $got == "True 4294967296 0" ]] || fail "the packaged module gives '$got'"
  echo "python3-detcalc from the unpacked tree: $got"
fi

# Every package installs and removes with dpkg leaving nothing, not even an
# entry in state "rc" (config-files), as `apt-get remove` would otherwise
# leave it. dpkg works on a root and database of this test's own: the
# dependencies are not there (--force-depends), and no maintainer script may
# run, since none has anything to do (the ldconfig trigger refreshes the
# loader's cache) and a postrm alone keeps a removed package in state rc.
all_debs=("${debs[@]}" "$work"/detcalc_*.deb)
dpkg_root=$work/dpkg-root
admin=$dpkg_root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" && touch "$admin/status" "$admin/available"
installable=()
for deb in "${all_debs[@]}"; do
  scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -xE '\./(preinst|postinst|prerm|postrm|config)' | cut -c3- | xargs)
  if [[ -n $scripts ]]; then fail "$(dpkg-deb -f "$deb" Package) has maintainer scripts: $scripts"
  else installable+=("$deb"); fi
done
dpkg_here() { dpkg --root="$dpkg_root" --force-not-root --force-depends --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1; }
state() { dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | xargs; }
names=()
for deb in "${installable[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
before=$failures
if [[ ${#names[@]} -gt 0 ]]; then
  dpkg_here --install "${installable[@]}" || { cat "$work/dpkg.log"; fail "dpkg --install failed"; }
  for name in "${names[@]}"; do
    [[ $(state "$name") == ii ]] || fail "after dpkg --install, $name is in state '$(state "$name")'"
  done
  dpkg_here --remove "${names[@]}" || { cat "$work/dpkg.log"; fail "dpkg --remove failed"; }
  for name in "${names[@]}"; do
    got=$(state "$name")
    [[ -z $got || $got == un ]] || fail "after dpkg --remove, $name is in state '$got', not gone"
  done
  left=$(cd "$dpkg_root" && find . -mindepth 1 ! -path './var' ! -path './var/*')
  [[ -z $left ]] || fail "dpkg --remove left: $left"
  [[ $failures != "$before" ]] || echo "installed and removed with dpkg, leaving nothing: ${names[*]}"
fi

if command -v lintian >/dev/null; then
  lintian --allow-root --fail-on error,warning --display-info "${debs[@]}" >"$work/lintian.log" 2>&1
  status=$?
  cat "$work/lintian.log"
  [[ $status == 0 ]] || fail "lintian reports errors or warnings"
else
  echo "note: lintian is not installed (make deps installs it); the packages were not linted"
fi

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "the library's packages are complete and lintian-clean, and the module runs from them"
