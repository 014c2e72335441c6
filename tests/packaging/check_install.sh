#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix with `cmake --install` and checks that
# the tree holds every file a desktop installation needs, that the pieces name
# each other consistently, and that the installed companion runs.
# With the README, its own install and uninstall commands are the ones run.
# Usage: check_install.sh BUILD_DIR APP_ID PROJECT_VERSION WITH_WINDOW(0|1) [README]
set -uo pipefail
build=$1 id=$2 version=$3 window=$4 readme=${5:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d)
# cmake --install writes install_manifest.txt into the build folder; a user's
# own from an earlier install is put back afterwards.
manifest=$build/install_manifest.txt
saved=$(mktemp)
had_manifest=0
[[ -f $manifest ]] && cp "$manifest" "$saved" && had_manifest=1
restore() {
  if [[ $had_manifest == 1 ]]; then cp "$saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$prefix" "$saved"
}
trap restore EXIT

# The indented lines of the README's code block after the line holding $1.
readme_block() {
  awk -v start="$1" 'index($0, start) {on = 1; next}
    on && /^    / {print substr($0, 5); seen = 1; next}
    on && seen && !/^$/ {exit}' "$readme"
}
# Runs README commands in a folder where build/ is this build tree.
work=$(mktemp -d)
ln -s "$(cd "$build" && pwd)" "$work/build"
run_readme() { (cd "$work" && prefix=$prefix && eval "$1") >/dev/null; }
install_commands='cmake --install build --prefix "$prefix"'
uninstall_commands="(cd build && xargs -d '\n' rm -f -- < install_manifest.txt)"
if [[ -n $readme ]]; then
  install_commands=$(readme_block 'no root needed for a folder of your own' | grep -v '^prefix=')
  uninstall_commands=$(readme_block 'To uninstall, with the same')
  [[ -n $install_commands && -n $uninstall_commands ]] || fail "no install and uninstall commands found in $readme"
fi
run_readme "$install_commands" || { echo "FAIL: installing as the README says failed"; exit 1; }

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
  grep -qx 'MimeType=text/plain;' "$prefix/$desktop" || fail "desktop entry does not offer to open text files"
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

# Uninstalling as the README says removes every installed file and the
# folders it leaves empty, even after the manifest in the build tree has been
# written anew with other paths (as `make package` does).
# (A path of this test's own stands for the package's files.)
printf '%s\n' "$work/usr/bin/detcalc" >"$manifest"
mkdir -p "$prefix/share/applications" && touch "$prefix/share/applications/other.desktop"
run_readme "$uninstall_commands" || fail "the README's uninstall commands failed"
rm -rf "$work"
left=$(find "$prefix" -mindepth 1 ! -path "$prefix/share" ! -path "$prefix/share/applications*" | sed "s|^$prefix/||")
[[ -z $left ]] || fail "left after uninstalling: $left"
[[ -f $prefix/share/applications/other.desktop ]] || fail "uninstalling removed a file it did not install"

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "installed tree under a temporary prefix is complete, and uninstalls cleanly"
