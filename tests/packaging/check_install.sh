#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build with `make install` into a temporary prefix that already
# holds an empty bin/ and a file of someone else's, checks that the tree holds
# every file a desktop installation needs, that the pieces name each other
# consistently, and that the installed companion runs; then `make uninstall`
# must remove every file and folder the install made, and nothing else.
# The README's install and uninstall lines are these make targets.
# Usage: check_install.sh BUILD_DIR APP_ID PROJECT_VERSION WITH_WINDOW(0|1) SOURCE_DIR
set -uo pipefail
build=$1 id=$2 version=$3 window=$4 source=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
prefix=$work/prefix
# cmake --install writes install_manifest.txt into the build folder; a user's
# own from an earlier install is put back afterwards.
manifest=$build/install_manifest.txt
had_manifest=0
[[ -f $manifest ]] && cp "$manifest" "$work/saved-manifest" && had_manifest=1
restore() {
  if [[ $had_manifest == 1 ]]; then cp "$work/saved-manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

# The Makefile's own targets on this build tree; -o build keeps make from
# building (or configuring) it again.
run_make() {
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    make -C "$source" --no-print-directory -o build BUILD="$build" PREFIX="$prefix" "$@" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; return 1; }
}

# What was there before: an empty bin/ and, in a folder the install writes
# into too, a file of someone else's.
mkdir -p "$prefix/bin" "$prefix/share"
echo other >"$prefix/share/other.txt"
before=$(cd "$prefix" && find . | LC_ALL=C sort)

# The README's section names the two targets and nothing else to run.
block=$(awk '/^## Install from source/ {on = 1; next} on && /^## / {exit} on' "$source/README.md" |
        sed -n 's/^    //p' | grep -E '^make (un)?install' )
grep -q '^make install' <<<"$block" && grep -q '^make uninstall' <<<"$block" ||
  fail "the README's install section does not give make install and make uninstall"

# Twice: an install over an earlier one keeps the first one's record of the
# folders it created.
for round in 1 2; do
  run_make install || { echo "FAIL: make install failed (round $round)"; exit 1; }
done
expect=(
  bin/detcalc-cli
  share/man/man1/detcalc-cli.1.gz
  share/bash-completion/completions/detcalc-cli
  share/doc/detcalc/README.md
  share/doc/detcalc/copyright
  share/doc/detcalc/changelog.gz
  share/doc/detcalc/examples/README.md
  share/doc/detcalc/examples/3x3.txt
  "$(sed -n 's/^DETCALC_INSTALL_LIBDIR:STRING=//p' "$build/CMakeCache.txt")/detcalc/libdetcalc-exact.so"
)
desktop=share/applications/$id.desktop
icon=share/icons/hicolor/scalable/apps/$id.svg
metainfo=share/metainfo/$id.metainfo.xml
if [[ $window == 1 ]]; then
  expect+=(bin/detcalc share/man/man1/detcalc.1.gz share/bash-completion/completions/detcalc
           "$desktop" "$icon" "$metainfo")
else
  echo "note: built without the window; its program, menu entry, icon and metainfo are not expected"
fi

for file in "${expect[@]}"; do
  if [[ ! -s $prefix/$file ]]; then fail "$file is missing or empty"
  else echo "installed $file"; fi
done
for program in bin/detcalc-cli bin/detcalc; do
  [[ ! -e $prefix/$program || -x $prefix/$program ]] || fail "$program is not executable"
done

got=$("$prefix/bin/detcalc-cli" --version 2>&1 | head -n1)
[[ $got == "detcalc-cli $version" ]] || fail "installed detcalc-cli --version prints '$got'"
for page in "$prefix"/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$page is not a valid gzip file"
done

# Every relative link and image of the installed README (and of the examples'
# README) leads to an installed file.
for readme in share/doc/detcalc/README.md share/doc/detcalc/examples/README.md; do
  dir=$(dirname "$prefix/$readme")
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
    [[ -e $dir/$target ]] || fail "$readme links to $target, which is not installed"
  done < <(grep -oE '\]\([^)]+\)' "$prefix/$readme" | sed -E 's/^\]\((.*)\)$/\1/')
done
got=$(cd "$prefix" && bin/detcalc-cli --no-output share/doc/detcalc/examples/3x3.txt 2>&1)
[[ $got == 6 ]] || fail "installed detcalc-cli on the installed 3x3.txt prints '$got', expected 6"
got=$(cd "$prefix" && bin/detcalc-cli --no-output --exact share/doc/detcalc/examples/wrap-zero.txt 2>&1)
[[ $got == 4294967296 ]] || fail "installed detcalc-cli --exact on wrap-zero.txt prints '$got'"

if [[ $window == 1 ]]; then
  # The menu finds the program by Exec and the icon by Icon; AppStream finds
  # the entry by its launchable id.
  exec_line=$(grep -m1 '^Exec=' "$prefix/$desktop")
  exec_words=(${exec_line#Exec=})
  [[ -x $prefix/bin/${exec_words[0]} ]] || fail "desktop entry $exec_line names no installed program"
  # "Open with" from a file manager hands the file to the window.
  [[ $exec_line == "Exec=detcalc %f" ]] || fail "desktop entry $exec_line does not pass the file (%f)"
  # A type it claimed would make it that type's default program wherever no
  # other is chosen (tests/ui/check_default_handler.sh).
  ! grep -q '^MimeType=' "$prefix/$desktop" || fail "desktop entry claims a file type"
  grep -qx "Icon=$id" "$prefix/$desktop" || fail "desktop entry does not use the icon $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/$metainfo" ||
    fail "metainfo does not launch $id.desktop"
  grep -q "<release version=\"$version\"" "$prefix/$metainfo" || fail "metainfo has no release $version"
  if command -v appstreamcli >/dev/null; then
    # Checks the metainfo together with the desktop entry and icon it refers to.
    appstreamcli validate-tree --no-net --strict "$prefix" || fail "appstreamcli validate-tree rejects the tree"
  else
    echo "note: appstreamcli not installed, the tree as a whole was not validated"
  fi
fi

# Uninstalling: even after the manifest in the build tree has been written
# anew with other paths, make uninstall works from the lists kept with the
# installation. A file of the user's in a folder the install created keeps
# that folder (and its parents), and nothing else.
printf '%s\n' "$work/usr/bin/detcalc" >"$manifest"
echo mine >"$prefix/share/doc/detcalc/notes.txt"
run_make uninstall || fail "make uninstall failed"
kept=". ./share/doc ./share/doc/detcalc ./share/doc/detcalc/notes.txt"
left=$(cd "$prefix" && find . | LC_ALL=C sort)
want=$(printf '%s\n' $before $kept | LC_ALL=C sort -u)
[[ $left == "$want" ]] || fail "after make uninstall the prefix holds:
$left
instead of:
$want"
[[ -s $prefix/share/other.txt ]] || fail "make uninstall removed a file it did not install"
# A second uninstall finds nothing recorded, and says so.
run_make uninstall >/dev/null && fail "a second make uninstall succeeded"
grep -q 'no installation of detcalc is recorded' "$work/make.log" || fail "a second make uninstall says: $(cat "$work/make.log")"
# An install into a prefix that did not exist: make uninstall removes the
# prefix and its new parent too.
rm -rf "$prefix"
prefix=$work/new/prefix
run_make install || fail "make install into a new prefix failed"
run_make uninstall || fail "make uninstall from a new prefix failed"
[[ ! -e $work/new ]] || fail "make uninstall left folders it created: $(cd "$work/new" && find .)"

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "make install writes a complete tree under a temporary prefix, and make uninstall removes exactly it"
