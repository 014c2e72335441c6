#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Time and peak memory of the command-line companion on inputs far beyond any
# real matrix: a million and 20000 empty lines, 1 GB files, a 2000 x 2000 matrix, a
# 10 MB token, and a full disk (a tiny tmpfs, when this runs as root and may
# mount). Every case must end with an answer or a clear message.
#
# Usage: bench/hostile_sizes.sh [BUILD_DIR]    (a Release build; default build)
# Needs /usr/bin/time (Debian package "time"). Files go to a temporary folder
# and are removed afterwards; about 2 GB of free space is needed there.
set -euo pipefail

build=${1:-build}
cli=$(realpath "$build/bin/detcalc-cli")
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time: apt-get install time" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/detcalc-sizes-XXXXXX")
mounted=""
cleanup() {
  cd /
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# measure NAME FILE: one row of the table.
measure() {
  local name=$1 file=$2 size
  size=$(stat -c %s "$file")
  local out=$work/out.log err=$work/err.log
  /usr/bin/time -v "$cli" "$file" >"$out" 2>"$err" || true
  local rss wall answer
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$err")
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$err")
  answer=$(head -n1 "$out")
  [ -n "$answer" ] || answer=$(grep -m1 '^detcalc-cli:' "$err" || echo "(no output)")
  printf '%-28s %12s B  %9s KB peak  %9s  %s\n' "$name" "$size" "$rss" "$wall" "$answer"
}

echo "detcalc-cli: $cli"
printf '%-28s %14s  %16s  %9s  %s\n' case size "RSS" wall answer

head -c 1000000 /dev/zero | tr '\0' '\n' >lines-1e6.txt
measure "million empty lines" lines-1e6.txt

head -c 10M /dev/zero | tr '\0' '1' >token-10mb.txt
measure "10 MB token (digits 1)" token-10mb.txt
head -c 10M /dev/zero | tr '\0' '0' >zeros-10mb.txt
measure "10 MB token (digits 0)" zeros-10mb.txt

python3 - <<'PY'
import random
random.seed(2000)
with open("m2000.txt", "w") as f:
    for _ in range(2000):
        f.write(" ".join(str(random.randint(-99, 99)) for _ in range(2000)) + "\n")
PY
measure "2000 x 2000 matrix" m2000.txt
rm -f m2000.txt

# An order the memory limit still admits: Matrix, and Det's working copy of
# it, each 20000 x 20000 values; no values in the file, so all are 0.
head -c 20000 /dev/zero | tr '\0' '\n' >lines-2e4.txt
measure "20000 empty lines" lines-2e4.txt

# 1 GB, every byte a line break: the count alone rules it out.
head -c 1G /dev/zero | tr '\0' '\n' >breaks-1g.txt
measure "1 GB of line breaks" breaks-1g.txt
rm -f breaks-1g.txt

# 1 GB of numbers on two lines: order 2, four values read, the rest skipped.
python3 - <<'PY'
with open("numbers-1g.txt", "wb") as f:
    for words in (b"12345 -678 $1F ", b"9 8 7 "):
        block = words * ((1 << 20) // len(words))
        for _ in range(512):
            f.write(block)
        f.write(b"\n")
PY
measure "1 GB of numbers, 2 lines" numbers-1g.txt
rm -f numbers-1g.txt

# 1 GB without a single separator: one line, one 32-byte token.
head -c 1G /dev/zero | tr '\0' '7' >token-1g.txt
measure "1 GB token" token-1g.txt
rm -f token-1g.txt

# A full disk: a tmpfs with room for one block, already filled.
if [ "$(id -u)" -eq 0 ] && mkdir -p tiny && mount -t tmpfs -o size=4k,nr_inodes=16 tmpfs tiny 2>/dev/null; then
  mounted=$work/tiny
  printf '1 2\n3 4\n' >matrix.txt
  head -c 4096 /dev/zero >tiny/filler 2>/dev/null || true
  (cd tiny && measure "full tmpfs for output.txt" ../matrix.txt)
  printf '                             output.txt left behind: %s bytes\n' "$(stat -c %s tiny/output.txt 2>/dev/null || echo none)"
  umount tiny && mounted=""
else
  echo "full disk: skipped (needs root and tmpfs)"
fi
