#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Validates the desktop entry or the AppStream metainfo with the freedesktop
# tools, or the source tree's licensing with reuse. Any message, warnings
# included, fails: software centres and menus reject or hide entries for
# less. Exits 77 (ctest's skip) only when the validator is not installed.
# Usage: validate.sh desktop|metainfo FILE, or validate.sh reuse SOURCE_DIR
set -uo pipefail
kind=$1 file=$2

case $kind in
  desktop) tool=desktop-file-validate package=desktop-file-utils
           run() { desktop-file-validate "$file"; } ;;
  metainfo) tool=appstreamcli package=appstream
            run() { appstreamcli validate --no-net --strict --explain "$file"; } ;;
  # Every file of the tree has its copyright and licence, by its own SPDX
  # lines or by .reuse/dep5; build folders are left out as git ignores them.
  reuse) tool=reuse package=reuse
         run() { reuse --root "$file" lint; } ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac

if ! command -v "$tool" >/dev/null; then
  echo "SKIP: $tool is not installed (Debian package $package; make deps installs it)"
  exit 77
fi

output=$(run 2>&1)
status=$?
[[ -z $output ]] || echo "$output"
# --strict makes appstreamcli fail on anything above a pedantic hint, and
# reuse lint fails on any file it cannot account for; desktop-file-validate
# passes warnings with status 0, so its output counts.
if [[ $kind != desktop ]]; then [[ $status == 0 ]]; else [[ $status == 0 && -z $output ]]; fi ||
  { echo "FAIL: $file does not validate"; exit 1; }
echo "$file: valid ($tool)"
