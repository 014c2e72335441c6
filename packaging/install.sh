#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# make install and make uninstall.
#
#   install.sh install BUILD_DIR PREFIX
#     installs the build under PREFIX with `cmake --install`, and keeps with
#     the installation, in PREFIX/share/doc/detcalc/, the list of the files
#     written (cmake's install_manifest.txt) and the list of the folders that
#     did not exist before (install_folders.txt). A trial install into a
#     temporary folder first tells which files and folders the install will
#     write, so that the lists are in place before the first file is; an
#     install over an earlier one adds to its lists.
#   install.sh uninstall PREFIX
#     removes the files of those lists, the lists themselves, and then those
#     of the folders that are empty; a folder that was there before the
#     install, or that holds a file of someone else's, stays.
set -euo pipefail
die() { echo "detcalc: $*" >&2; exit 1; }

# The lists, kept with the installation and found again by the prefix alone.
records=share/doc/detcalc
manifest_name=install_manifest.txt
folders_name=install_folders.txt

absolute_prefix() {
  [[ -n $1 ]] || die "PREFIX is empty"
  [[ $1 != *$'\n'* ]] || die "PREFIX holds a line break"
  local prefix=$1
  # PREFIX=~/... as a shell that does not expand it there passes it.
  [[ $prefix == "~" || $prefix == "~/"* ]] && prefix=$HOME${prefix#"~"}
  realpath -m -- "$prefix"
}

# Prints the lines of the files given that exist, each once, in order.
merge() {
  local file
  for file; do [[ ! -f $file ]] || cat -- "$file"; done | awk 'NF && !seen[$0]++'
}

stage=
trap '[[ -z $stage ]] || rm -rf "$stage"' EXIT

install_into() {
  local build=$1 prefix
  prefix=$(absolute_prefix "$2")
  [[ -z ${DESTDIR:-} ]] || die "DESTDIR is set; for a staged install run cmake --install with it"
  [[ -f $build/cmake_install.cmake ]] || die "$build is not a configured build folder (run make build)"
  local record=$prefix/$records
  stage=$(mktemp -d)
  local tree=$stage/tree files=$stage/files folders=$stage/folders line

  # The trial: the same install, under the temporary folder.
  DESTDIR=$tree cmake --install "$build" --prefix "$prefix" >"$stage/trial.log" 2>&1 ||
    { cat "$stage/trial.log" >&2; die "installing into a temporary folder failed; nothing was installed"; }
  while IFS= read -r line || [[ -n $line ]]; do
    printf '%s\n' "${line#"$tree"}"
  done <"$build/install_manifest.txt" >"$files"
  mkdir -p "$tree$record"
  (cd "$tree" && find . -mindepth 1 -type d) | while IFS= read -r line; do
    [[ -d ${line#.} ]] || printf '%s\n' "${line#.}"
  done >"$folders"

  mkdir -p -- "$record" 2>/dev/null || die "cannot write under $prefix (run as root for a system prefix)"
  merge "$record/$manifest_name" "$files" >"$stage/manifest.new"
  merge "$record/$folders_name" "$folders" >"$stage/folders.new"
  { cp "$stage/manifest.new" "$record/$manifest_name" && cp "$stage/folders.new" "$record/$folders_name"; } 2>/dev/null ||
    die "cannot write under $prefix (run as root for a system prefix)"

  cmake --install "$build" --prefix "$prefix" ||
    die "installing under $prefix failed; make uninstall PREFIX=$prefix removes what was written"
  merge "$stage/manifest.new" "$build/install_manifest.txt" >"$record/$manifest_name"
  echo "-- Installed under $prefix; make uninstall PREFIX=$prefix removes it"
}

uninstall_from() {
  local prefix
  prefix=$(absolute_prefix "$1")
  local record=$prefix/$records
  [[ -f $record/$manifest_name ]] ||
    die "no installation of detcalc is recorded under $prefix ($record/$manifest_name is missing)"
  local file dir
  while IFS= read -r file; do
    [[ $file == "$prefix"/* && $file != */../* ]] ||
      { echo "-- Not removed (not under $prefix): $file"; continue; }
    if [[ -L $file || -f $file ]]; then
      echo "-- Removing: $file"
      rm -f -- "$file" || die "cannot remove $file (run as root for a system prefix)"
    elif [[ -e $file ]]; then
      echo "-- Not removed (not a file): $file"
    fi
  done <"$record/$manifest_name"
  local folders=()
  [[ -f $record/$folders_name ]] && mapfile -t folders < <(LC_ALL=C sort -ru -- "$record/$folders_name")
  rm -f -- "$record/$manifest_name" "$record/$folders_name"
  # Deepest first, so that a folder's own new subfolders go before it.
  for dir in "${folders[@]}"; do
    [[ -n $dir && -d $dir && ! -L $dir ]] || continue
    if [[ -n $(ls -A -- "$dir") ]]; then echo "-- Kept folder (not empty): $dir"; continue; fi
    echo "-- Removing folder: $dir"
    rmdir -- "$dir" || die "cannot remove the folder $dir"
  done
  echo "-- Uninstalled from $prefix"
}

case ${1:-} in
  install) [[ $# == 3 ]] || die "usage: install.sh install BUILD_DIR PREFIX"; install_into "$2" "$3" ;;
  uninstall) [[ $# == 2 ]] || die "usage: install.sh uninstall PREFIX"; uninstall_from "$2" ;;
  *) die "usage: install.sh install BUILD_DIR PREFIX | uninstall PREFIX" ;;
esac
