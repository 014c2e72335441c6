#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# A plain build (`make build`, the target all) links the programs a user
# runs and the libraries, and no test or replay program; detcalc_tests links
# those. Asks make what it would do (-n) with every file out of date (-B),
# so nothing is built or changed. Skips (77) with a generator other than
# Unix Makefiles.
# Usage: check_build_targets.sh BUILD_DIR PROGRAM...
set -uo pipefail
build=$1
shift
shipped=" $* "
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[[ -f $build/Makefile ]] || { echo "SKIP: the build folder was not generated for make"; exit 77; }

# The programs a target links: one cmake_link_script line per target, whose
# link.txt names the output (-o) and, for a library, -shared or ar.
linked_programs() {
  make -C "$build" --no-print-directory -n -B "$1" 2>&1 |
    sed -n 's|^cd \([^ ]*\) && .* -E cmake_link_script \([^ ]*\.dir/link\.txt\).*|\1/\2|p' | sort -u |
    while IFS= read -r script; do
      grep -qE '(^| )-shared( |$)|^[^ ]*ar ' "$script" && continue
      basename "$(dirname "$script")" .dir
    done | sort -u
}

all=$(linked_programs all)
[[ -n $all ]] || fail "make -n -B all links nothing"
echo "all links the programs:" $all
for program in $all; do
  [[ $shipped == *" $program "* ]] || fail "a plain build links $program, which is not installed"
done
for program in $shipped; do
  grep -qx "$program" <<<"$all" || fail "a plain build does not link $program"
done

tests=$(linked_programs detcalc_tests)
echo "detcalc_tests links:" $tests
[[ -n $tests ]] || fail "detcalc_tests links no program"

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "a plain build links only what is installed; detcalc_tests links the tests"
