#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion offers the options --help lists and completes file
# names, blanks included, as bash would call it on the Tab key.
# Usage: check_completion.sh COMPLETION_FILE DETCALC_CLI
set -uo pipefail
file=$(realpath "$1") cli=$(realpath "$2")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$file" || { echo "FAIL: $file does not load"; exit 1; }
[[ $(complete -p detcalc-cli) == *"-F _detcalc_cli detcalc-cli" ]] || fail "detcalc-cli has no completion"
[[ $(complete -p detcalc) == *"-F _detcalc detcalc" ]] || fail "detcalc has no completion"

# Completes the last word of "$@" as the function for $1 would.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  if [[ $1 == detcalc-cli ]]; then _detcalc_cli; else _detcalc; fi
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch -- 'a b.txt' abc.txt -x.txt -dash.txt

expect() {
  local want=$1; shift
  local got
  got=$(complete_words "$@")
  [[ $got == "$want" ]] || fail "completing '$*' gives '$got', expected '$want'"
}
cli_options="-- --exact --help --no-output --replay --strict --version"
expect "--no-output" detcalc-cli --no
expect "--exact" detcalc-cli m.txt --ex
expect "--strict" detcalc-cli --st
expect "a b.txt abc.txt" detcalc-cli a
# A lone - offers the options, never a file that starts with -, which the
# program would take for an unknown option; after -- those files come.
expect "$cli_options" detcalc-cli -
expect "$cli_options" detcalc-cli a.txt -
expect "" detcalc-cli -x
expect "a b.txt abc.txt" detcalc-cli ""
expect "-dash.txt -x.txt" detcalc-cli -- -
expect "-x.txt" detcalc-cli -- -x
expect "-dash.txt -x.txt a b.txt abc.txt" detcalc-cli --exact -- ""
expect "./-dash.txt" detcalc-cli ./-d
expect "" detcalc-cli --help a
expect "--help" detcalc --he
expect "-- --help --version" detcalc -
expect "a b.txt abc.txt" detcalc a
expect "a b.txt abc.txt" detcalc ""
expect "-dash.txt -x.txt" detcalc -- -

# Every option of --help can be completed.
for option in $("$cli" --help | grep -vE '^[[:space:]]*\$ ' | grep -oE '(^|[[:space:]|])--[a-z][a-z-]*' | sort -u); do
  got=$(complete_words detcalc-cli "$option")
  [[ " $got " == *" $option "* ]] || fail "option $option of --help is not completed"
done

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "bash completion offers every option and completes file names"
