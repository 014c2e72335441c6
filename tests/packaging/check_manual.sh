#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual page and the program must tell the same story: every option and
# replay command that --help lists is documented, the exit statuses agree, and
# the page and --version carry the project's version.
# The window's page (optional) must carry the version and render cleanly.
# Usage: check_manual.sh DETCALC_CLI MANPAGE PROJECT_VERSION [WINDOW_MANPAGE]
set -uo pipefail
cli=$1 page=$2 version=$3 window_page=${4:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$cli" --help) || fail "--help exited with status $?"
# roff writes a hyphen as \-; compare against the plain text.
plain=$(sed 's/\\-/-/g' "$page")

# Lines of one section, from its .SH up to the next .SH.
section() { awk -v name="$1" '/^\.SH /{on = ($0 == ".SH " name); next} on' <<<"$plain"; }

# Shell examples (lines that start with a "$ " prompt) hold other programs' options.
options=$(grep -vE '^[[:space:]]*\$ ' <<<"$help" | grep -oE '(^|[[:space:]|])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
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

# The method the page names is the one the code uses: elimination modulo
# 2^32 for the wrapped value, lifting and remaindering for --exact; the
# cofactor expansion only defines the value.
tr '\n' ' ' <<<"$plain" | grep -qiE 'computed by cofactor expansion' &&
  fail "the manual says the determinant is computed by cofactor expansion"
for method in "Gaussian elimination over the" "p-adic lifting" "remaindering"; do
  tr '\n' ' ' <<<"$plain" | grep -qF "$method" || fail "the manual does not name the method: $method"
done

got_version=$("$cli" --version | head -n1)
[[ $got_version == "detcalc-cli $version" ]] || fail "--version prints '$got_version', expected 'detcalc-cli $version'"
# The copyright and licence lines of --version are the page's COPYRIGHT section.
"$cli" --version | grep -q '^Copyright (C) [0-9]\{4\} The detcalc developers$' ||
  fail "--version does not name the copyright holder"
"$cli" --version | grep -q '^License GPLv3+' || fail "--version does not name the licence"
section COPYRIGHT | grep -q 'License GPLv3+' || fail "the manual has no COPYRIGHT section naming the licence"

pages=("$page")
[[ -n $window_page ]] && pages+=("$window_page")
for p in "${pages[@]}"; do
  name=$(basename "$p" .1)
  grep -qE "^\.TH ${name^^} 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"detcalc $version\"" "$p" ||
    fail "the .TH line of $name.1 does not name version $version and a date: $(grep '^\.TH' "$p")"
  grep -q '@[A-Z_]*@' "$p" && fail "unreplaced placeholder in $p"
  for needed in "EXIT STATUS" FILES "SEE ALSO"; do
    grep -qx "\.SH \"\?$needed\"\?" "$p" || fail "$name.1 has no $needed section"
  done
  if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z -Tutf8 "$p" 2>&1)
    [[ -z $warnings ]] || fail "groff warns about $name.1: $warnings"
    # Under LANG=C man formats for plain ASCII: every character must still
    # show, the window's Russian captions as their transliteration.
    warnings=$(LC_ALL=C groff -man -ww -z -Tascii "$p" 2>&1)
    [[ -z $warnings ]] || fail "groff warns about $name.1 in ASCII: $warnings"
    ascii=$(LC_ALL=C groff -man -Tascii -P-cbou "$p" 2>/dev/null)
    grep -q '""' <<<"$ascii" && fail "$name.1 in ASCII shows an empty quotation: $(grep '""' <<<"$ascii")"
  else
    echo "note: groff not installed, the roff of $name.1 was not checked"
  fi
done

# The window's captions, in any locale.
if [[ -n $window_page ]] && command -v groff >/dev/null; then
  utf8=$(groff -man -Tutf8 -P-cbou "$window_page" 2>/dev/null)
  ascii=$(LC_ALL=C groff -man -Tascii -P-cbou "$window_page" 2>/dev/null)
  for caption in "Открыть/Otkryt'/Open" "Выполнить/Vypolnit'/Execute" "Выход/Vykhod/Exit"; do
    IFS=/ read -r russian latin english <<<"$caption"
    grep -qF "“$russian” ($english)" <<<"$utf8" || fail "detcalc.1 does not show $russian ($english) in UTF-8"
    grep -qF "\"$latin\" ($english)" <<<"$ascii" || fail "detcalc.1 does not show $latin ($english) in ASCII"
  done
  if command -v man >/dev/null; then
    shown=$(LANG=C LC_ALL=C MANWIDTH=80 man -l "$window_page" 2>/dev/null | col -b)
    grep -qF "\"Otkryt'\" (Open)" <<<"$shown" || fail "man under LANG=C does not show the Open caption"
  fi
fi

[[ $failures == 0 ]] || { echo "$failures failure(s)"; exit 1; }
echo "manual page agrees with --help and --version ($version); options:" $options
