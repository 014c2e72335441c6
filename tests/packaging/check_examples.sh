#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs detcalc-cli, plain and with --exact, on every file in examples/ and
# compares what it prints, its exit status and output.txt with the table in
# examples/README.md, so the documented results cannot go stale. A run
# prints nothing on its other stream but the warning documented for its file.
# Usage: check_examples.sh DETCALC_CLI EXAMPLES_DIR
set -uo pipefail
cli=$1
examples=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs one mode on a copy of one file in a fresh folder, named as in the
# table (messages name the file as given), so output.txt comes from this run
# alone; compares with the documented text and status.
check_run() {  # file want status wanted-32-bit-result [--exact]
  local file=$1 want=$2 status=$3 result32=$4 mode=${5:-}
  local cwd=$work/$file$mode printed other got_status
  mkdir "$cwd"
  cp "$examples/$file" "$cwd/$file"
  (cd "$cwd" && "$cli" $mode "$file" >stdout 2>stderr)
  got_status=$?
  if [[ $status == 0 ]]; then printed=$(<"$cwd/stdout") other=$(<"$cwd/stderr")
  else printed=$(<"$cwd/stderr") other=$(<"$cwd/stdout"); fi
  local what="detcalc-cli ${mode:+$mode }$file"

  [[ $got_status == "$status" ]] || fail "$what: exit status $got_status, documented $status"
  [[ $printed == "$want" ]] || fail "$what: printed '$printed', documented '$want'"
  [[ $other == "${warnings[$file]:-}" ]] || fail "$what: unexpected output on the other stream: '$other'"
  if [[ ! -f $cwd/output.txt ]]; then
    fail "$what: output.txt was not created"
  elif [[ $status == 0 ]]; then
    cmp -s "$cwd/output.txt" <(printf '%s\n' "$result32") ||
      fail "$what: output.txt holds '$(<"$cwd/output.txt")', expected '$result32' and a line break"
  else
    [[ ! -s $cwd/output.txt ]] || fail "$what: output.txt is not empty after a failure"
  fi
  echo "checked $what -> $printed (exit $got_status)"
}

declare -A documented=() warnings=()
# Warning rows look like: | `file` | `warning` |
while IFS= read -r row; do
  [[ $row =~ ^\|\ \`([^\`]+)\`\ \|\ \`([^\`]*)\`\ \|$ ]] && warnings[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done < "$examples/README.md"
# Rows look like: | `file` | what it shows | `printed` | `printed with --exact` | status |
# (a <br> in the printed text stands for a line break)
while IFS= read -r row; do
  [[ $row =~ ^\|\ \`([^\`]+)\`\ \|.*\|\ \`([^\`]*)\`\ \|\ \`([^\`]*)\`\ \|\ ([0-9]+)\ \|$ ]] || continue
  file=${BASH_REMATCH[1]} want=${BASH_REMATCH[2]} exact=${BASH_REMATCH[3]} status=${BASH_REMATCH[4]}
  # A <br> in a cell is a line break of the output.
  want=${want//<br>/$'\n'} exact=${exact//<br>/$'\n'}
  documented[$file]=1
  if [[ ! -f $examples/$file ]]; then
    fail "$file is in the table but not in examples/"
    continue
  fi
  check_run "$file" "$want" "$status" "$want"
  check_run "$file" "$exact" "$status" "$want" --exact
done < "$examples/README.md"

[[ ${#documented[@]} -gt 0 ]] || fail "no table rows found in $examples/README.md"
for path in "$examples"/*; do
  name=$(basename "$path")
  # Folders hold the library's examples, not matrix files.
  [[ $name == README.md || -d $path ]] && continue
  [[ -n ${documented[$name]:-} ]] || fail "$name is in examples/ but not in the README table"
done

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "all ${#documented[@]} examples give their documented results"
