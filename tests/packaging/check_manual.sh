#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page and the program must tell the same story: every option and
# replay command that --help lists is documented, the exit statuses agree, and
# the page and --version carry the project's version.
# Usage: check_manual.sh DETCALC_CLI MANPAGE PROJECT_VERSION
set -uo pipefail
cli=$1 page=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$cli" --help) || fail "--help exited with status $?"
# roff writes a hyphen as \-; compare against the plain text.
plain=$(sed 's/\\-/-/g' "$page")

# Lines of one section, from its .SH up to the next .SH.
section() { awk -v name="$1" '/^\.SH /{on = ($0 == ".SH " name); next} on' <<<"$plain"; }

options=$(grep -oE '(^|[[:space:]|])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
[[ -n $options ]] || fail "no options found in --help"
for option in $options; do
  section OPTIONS | grep -qE "^\.[BI]R? (.*[ \"])?$option([ ,\"]|$)" ||
    fail "option $option from --help is not in the OPTIONS section of the manual"
done

for command in open cancel execute label; do
  grep -qE "^ +$command( |$)" <<<"$help" || fail "replay command $command is missing from --help"
  section "REPLAY COMMANDS" | grep -qE "^\.B[IR]? $command( |$)" ||
    fail "replay command $command is not in the REPLAY COMMANDS section of the manual"
done

statuses=$(grep -i 'exit status' <<<"$help" | grep -oE '\b[0-9]+\b')
[[ -n $statuses ]] || fail "--help does not give the exit statuses"
for status in $statuses; do
  section "EXIT STATUS" | grep -qx "\.B $status" || fail "exit status $status is not in the manual"
done
documented=$(section "EXIT STATUS" | grep -oE '^\.B [0-9]+$' | cut -d' ' -f2 | sort | xargs)
[[ $documented == "$(xargs -n1 <<<"$statuses" | sort | xargs)" ]] ||
  fail "the manual documents exit statuses '$documented', --help gives '$(xargs <<<"$statuses")'"

got_version=$("$cli" --version)
[[ $got_version == "detcalc-cli $version" ]] || fail "--version prints '$got_version', expected 'detcalc-cli $version'"
grep -qE "^\.TH DETCALC-CLI 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"detcalc $version\"" "$page" ||
  fail "the .TH line does not name version $version and a date: $(grep '^\.TH' "$page")"
grep -q '@[A-Z_]*@' "$page" && fail "unreplaced placeholder in $page"

if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
else
  echo "note: groff not installed, the page's roff was not checked"
fi

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "manual page agrees with --help and --version ($version); options:" $options
