#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the .deb with CPack and checks it without installing it: its control
# fields, its file list, the Debian documentation files, and both programs
# run from the package's tree unpacked with dpkg-deb -x into a temporary
# folder; then lintian, when installed, must report no error and no warning.
# The README names every package built.
# Nothing outside the temporary folder is touched. Skips (77) in sanitizer
# builds, whose binaries are not what is shipped, and without dpkg-deb.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR SANITIZE(ON|OFF) WITH_WINDOW(0|1) CPACK RELEASE_DATE
set -uo pipefail
build=$1 source=$2 sanitize=$3 window=$4 cpack=$5 release_date=$6
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

case ${sanitize^^} in ON|1|TRUE|YES) echo "SKIP: the package is tested in the release build only"; exit 77 ;; esac
command -v dpkg-deb >/dev/null || { echo "SKIP: dpkg-deb is not installed (not a Debian system)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack failed"; exit 1; }
debs=("$work"/detcalc_*.deb)
[[ -f ${debs[0]} && ${#debs[@]} == 1 ]] || { ls "$work"; echo "FAIL: expected one detcalc_*.deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

# The README's section on the packages names every package the build makes.
section=$(awk '/^## Install the Debian package/ {on = 1; next} on && /^## / {exit} on' "$source/README.md")
for built in "$work"/*.deb; do
  package=$(dpkg-deb -f "$built" Package)
  grep -q "\`$package\`" <<<"$section" || fail "the README's section on the Debian packages does not name $package"
done

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
# Package names alone, without version constraints or alternatives.
names() { echo " $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$1" | xargs) "; }
depend_names=$(names "$depends")
needed=(libc6 libstdc++6 libdetcalc1)
[[ $window == 1 ]] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6)
for lib in "${needed[@]}"; do
  [[ $depend_names == *" $lib "* ]] || fail "Depends lacks $lib"
done
if [[ $window == 1 ]]; then
  [[ $(names "$(field Recommends)") == *" fonts-wine "* ]] || fail "Recommends lacks fonts-wine (the window's font)"
fi
maintainer=$(field Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] || fail "Maintainer '$maintainer' is not Name <address>"
[[ $maintainer != *.example\>* && $maintainer != *example.com\>* ]] || fail "Maintainer '$maintainer' is a placeholder"

root=$work/root
# The programs reach the exact value through libdetcalc1, unpacked beside them.
for package in "$deb" "$work"/libdetcalc1_*.deb; do
  dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x $package failed"; exit 1; }
done
doc=$root/usr/share/doc/detcalc
expect=(usr/bin/detcalc-cli usr/share/man/man1/detcalc-cli.1.gz
        usr/share/bash-completion/completions/detcalc-cli "${doc#$root/}/copyright"
        "${doc#$root/}/changelog.gz" "${doc#$root/}/README.md" "${doc#$root/}/examples/3x3.txt")
[[ $window == 1 ]] && expect+=(usr/bin/detcalc usr/share/man/man1/detcalc.1.gz
                               usr/share/bash-completion/completions/detcalc
                               usr/share/applications/io.github.detcalc.Detcalc.desktop)
for file in "${expect[@]}"; do
  [[ -s $root/$file ]] || fail "the package lacks /$file"
done

# The copyright file is machine-readable and names the licence; the
# changelog's newest entry is this version, dated on the release day.
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "copyright does not name GPL-3+"
entry=$(zcat "$doc/changelog.gz" 2>/dev/null | head -n1)
[[ $entry == "detcalc ($(field Version)) "* ]] || fail "changelog starts with '$entry', not this version"
trailer=$(zcat "$doc/changelog.gz" 2>/dev/null | grep -m1 '^ -- ')
day=$(date -u -d "${trailer##*>  }" +%F 2>/dev/null)
[[ $day == "$release_date" ]] || fail "changelog entry is dated '${trailer##*>  }', the release is $release_date"

run=$work/run
mkdir "$run"
cli=$root/usr/bin/detcalc-cli
for example in "$source/examples/3x3.txt" "$doc/examples/wrap-zero.txt"; do
  want=$([[ $example == *3x3.txt ]] && echo 6 || echo 0)
  got=$(cd "$run" && "$cli" "$example" 2>&1)
  [[ $got == "$want" ]] || fail "detcalc-cli $example prints '$got', expected $want"
  echo "detcalc-cli $(basename "$example") -> $got"
done
# The exact value comes from the module the package keeps beside the programs.
got=$(cd "$run" && "$cli" --exact "$doc/examples/wrap-zero.txt" 2>&1)
[[ $got == 4294967296 ]] || fail "detcalc-cli --exact wrap-zero.txt prints '$got', expected 4294967296"
got=$(cd "$run" && "$cli" "$doc/examples/bad-token.txt" 2>&1)
# The first line is the message; the second tells where the token stands.
[[ $? == 1 && ${got%%$'\n'*} == "detcalc-cli: $doc/examples/bad-token.txt: Invalid numeric input." ]] ||
  fail "bad-token.txt gives '$got'"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page") renders with warnings: $warnings"
  fi
done

if [[ $window == 1 ]]; then
  # The window runs until closed: still running after a few seconds means it
  # found its libraries and started its event loop.
  (cd "$run" && QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/detcalc" >"$work/window.log" 2>&1)
  status=$?
  [[ $status == 124 ]] || { cat "$work/window.log"; fail "detcalc ended with status $status instead of running"; }
fi

if command -v lintian >/dev/null; then
  # Errors and warnings fail; the rest is shown. Running lintian as root
  # needs its explicit consent.
  lintian --allow-root --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1
  status=$?
  cat "$work/lintian.log"
  [[ $status == 0 ]] || fail "lintian reports errors or warnings"
else
  echo "note: lintian is not installed (make deps installs it); the package was not linted"
fi

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "the .deb is complete, and both programs run from its unpacked tree"
