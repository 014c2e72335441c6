#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark and prints its tables: bash bench/run.sh BUILD_DIR
# First two tables of whole processes, as ratios side by side: the 32-bit
# path against its floor and against a plain two-thread prototype, and the
# exact path against FLINT. Then the other whole-process runs (each the best
# of three, with peak memory from /usr/bin/time -v when it exists), whose
# figures reach detcalc_bench's table through DETCALC_BENCH_* variables, and
# the other benchmarks.
#
# Environment:
#   DETCALC_BENCH_ONLY=tables   the two tables alone (some minutes, most of
#                               them FLINT at order 2000)
#   DETCALC_BENCH_RUNS          runs behind each median in the tables (5)
#   DETCALC_BENCH_SIZES         the 32-bit table's cases, ORDER:small|full
#                               ("2000:small 2000:full 4000:small 4000:full")
#   DETCALC_BENCH_EXACT_SIZES   the exact table's cases
#                               ("1000:small 1000:full 2000:small 2000:full")
#   DETCALC_BENCH_EXACT_ORDER4000=1  an order-4000 small row in the exact
#                               table, detcalc-cli --exact alone
#   DETCALC_BENCH_ORDER         the order of detcalc_bench's file (2000)
#   DETCALC_BENCH_MORE_ORDERS   larger orders, whole processes ("4000")
#   DETCALC_BENCH_WIDE          wide-entry cases, ORDER:BITS
# small: entries -99..99; full: the whole 32-bit range (detcalc_gen_matrix).
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
bin="$build/bin"
order=${DETCALC_BENCH_ORDER:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/matrix-$order.txt"

have_time=0
[ -x /usr/bin/time ] && have_time=1
bin_abs=$(cd "$bin" && pwd)
runs=${DETCALC_BENCH_RUNS:-5}

# ---- the two whole-process tables --------------------------------------------

# gen ORDER small|full FILE
gen() {
  if [ "$2" = full ]; then
    "$bin_abs/detcalc_gen_matrix" "$1" "$3" full
  else
    "$bin_abs/detcalc_gen_matrix" "$1" "$3"
  fi
}

# One run of a command, its standard output in $work/out.txt (or TIMED_OUT);
# prints "wall cpu peak": wall and CPU (user + system) seconds from bash's
# time, to the millisecond, and with TIMED_PEAK=1 the peak resident set (KiB)
# from /usr/bin/time around it (else 0). Without that wrapper, whose own
# start adds some milliseconds to the wall time.
timed() {
  local TIMEFORMAT='%3R %3U %3S' t w u s peak=0
  if [ "${TIMED_PEAK:-0}" = 1 ] && [ $have_time = 1 ]; then
    t=$( { time /usr/bin/time -f %M -o "$work/rss.txt" "$@" > "${TIMED_OUT:-$work/out.txt}" 2>/dev/null || true; } 2>&1 )
    peak=$(tail -n 1 "$work/rss.txt")
  else
    t=$( { time "$@" > "${TIMED_OUT:-$work/out.txt}" 2>/dev/null || true; } 2>&1 )
  fi
  read -r w u s <<< "$t"
  awk -v w="$w" -v u="$u" -v s="$s" -v p="$peak" 'BEGIN { printf "%s %.3f %s\n", w, u + s, p }'
}

# The peak resident set (KiB) of one more run of a command, from
# /usr/bin/time; 0 without it.
peak_kib() {
  if [ $have_time = 1 ]; then
    /usr/bin/time -f %M -o "$work/rss.txt" "$@" > /dev/null 2>&1 || true
    tail -n 1 "$work/rss.txt"
  else
    echo 0
  fi
}

median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print NR == 0 ? 0 : NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }

# The 32-bit path: detcalc-cli against the floor (the file read from the page
# cache, plus n^3/3 multiply-adds at the two-core peak of the kernel's own
# loop) and against detcalc_plain_blocked, a plain first version of the job.
table_32bit() {
  local one two set
  # Rounds of some 10 ms for 2 s each, the best one kept: a round with both
  # cores free is the peak.
  read -r one two set < <("$bin_abs/detcalc_bench" --madd-rates --benchmark_min_time=2 2>/dev/null)
  printf '\n32-bit path, whole processes: the median of %d runs each, detcalc-cli --no-output, the prototype\n' "$runs"
  printf '(detcalc_plain_blocked) and cat FILE > /dev/null interleaved; peak memory from one more run each.\n'
  awk -v one="$one" -v two="$two" -v set="$set" 'BEGIN {
    printf "floor = cat + n^3/3 multiply-adds at the two-core peak of the kernel loop: %.1f G/s (%s; one core %.1f G/s)\n",
      two / 1e9, set, one / 1e9
    if (two < 1.8 * one)
      printf "(two cores only %.2f x one: the other core was busy elsewhere throughout, so the floor comes out too high)\n",
        two / one }'
  printf '%5s %-5s %7s %9s %7s %7s %9s %7s %9s %8s %9s %8s %9s  %s\n' order range MB "detcalc s" "CPU s" \
    "cat s" "compute s" "floor s" det/floor "proto s" det/proto "det MiB" "proto MiB" value
  local case n range f r w c m dw dc pw cw dvalue pvalue same
  for case in ${DETCALC_BENCH_SIZES-2000:small 2000:full 4000:small 4000:full}; do
    n=${case%%:*} range=${case##*:}
    f="$work/t32-$n-$range.txt"
    gen "$n" "$range" "$f"
    cat "$f" > /dev/null
    dw=() dc=() pw=() cw=()
    for r in $(seq "$runs"); do
      read -r w c m < <(timed "$bin_abs/detcalc-cli" --no-output "$f")
      dvalue=$(cat "$work/out.txt") dw+=("$w") dc+=("$c")
      read -r w c m < <(timed "$bin_abs/detcalc_plain_blocked" "$f")
      pvalue=$(cat "$work/out.txt") pw+=("$w")
      read -r w c m < <(TIMED_OUT=/dev/null timed cat "$f")
      cw+=("$w")
    done
    same=same
    if [ "$dvalue" != "$pvalue" ]; then
      same=DIFFERENT
      echo "n=$n $range: detcalc-cli gives $dvalue, the prototype $pvalue" >&2
    fi
    awk -v n="$n" -v range="$range" -v bytes="$(stat -c %s "$f")" -v dw="$(median "${dw[@]}")" \
        -v dc="$(median "${dc[@]}")" -v cw="$(median "${cw[@]}")" -v two="$two" -v pw="$(median "${pw[@]}")" \
        -v dm="$(peak_kib "$bin_abs/detcalc-cli" --no-output "$f")" \
        -v pm="$(peak_kib "$bin_abs/detcalc_plain_blocked" "$f")" -v same="$same" -v value="$dvalue" 'BEGIN {
      compute = (two > 0 ? n * n * n / 3 / two : 0)
      floor = cw + compute
      printf "%5d %-5s %7.1f %9.3f %7.3f %7.3f %9.3f %7.3f %9s %8.3f %9s %8.1f %9.1f  %s %s\n", n, range,
        bytes / 1e6, dw, dc, cw, compute, floor, (compute > 0 ? sprintf("%.2f", dw / floor) : "-"), pw,
        (pw > 0 ? sprintf("%.2f", dw / pw) : "-"), dm / 1024, pm / 1024, value, same }'
    rm -f "$f"
  done
  # Small orders, detcalc-cli alone: nothing may get slower there.
  for n in 10 100 500; do
    f="$work/t32-$n.txt"
    gen "$n" small "$f"
    dw=() dc=()
    for r in $(seq $((3 * runs))); do
      read -r w c m < <(timed "$bin_abs/detcalc-cli" --no-output "$f")
      dw+=("$w") dc+=("$c")
    done
    awk -v n="$n" -v dw="$(median "${dw[@]}")" -v dc="$(median "${dc[@]}")" -v value="$(cat "$work/out.txt")" \
        -v k=$((3 * runs)) 'BEGIN {
      printf "%5d %-5s %7s %9.4f %7.4f %7s %9s %7s %9s %8s %9s %8s %9s  %s, detcalc alone, the median of %d\n",
        n, "small", "-", dw, dc, "-", "-", "-", "-", "-", "-", "-", "-", value, k }'
    rm -f "$f"
  done
  echo "goals: detcalc / floor <= 1.3; detcalc / prototype <= 0.8; detcalc's peak no higher than the recorded reference"
}

# The exact path: detcalc-cli --exact against detcalc_flint_det (fmpz_mat_det
# on the same file), both as whole processes.
table_exact() {
  local few=$((runs < 3 ? runs : 3))
  printf '\nExact path, whole processes: ours (detcalc-cli --exact --no-output) the median of %d runs below order\n' "$runs"
  printf '2000 and of %d from 2000 up, FLINT (detcalc_flint_det) the median of %d below 2000 and one run (the best\n' \
    "$few" "$few"
  printf 'of 1) from 2000 up, interleaved; CPU = user + system; ours MiB: the largest peak of its runs, each\n'
  printf 'under /usr/bin/time.\n'
  printf '%5s %-5s %9s %9s %9s %9s %9s %6s %9s %10s  %s\n' order range "ours s" "ours CPU" "ours MiB" "FLINT s" \
    "FLINT CPU" runs "CPU ratio" "wall ratio" value
  local case n range f r w c m ow oc om fw fc oruns fruns ours theirs same
  for case in ${DETCALC_BENCH_EXACT_SIZES-1000:small 1000:full 2000:small 2000:full}; do
    n=${case%%:*} range=${case##*:}
    f="$work/tex-$n-$range.txt"
    gen "$n" "$range" "$f"
    oruns=$((n >= 2000 ? few : runs)) fruns=$((n >= 2000 ? 1 : few))
    ow=() oc=() om=() fw=() fc=()
    for r in $(seq "$oruns"); do
      read -r w c m < <(TIMED_PEAK=1 timed "$bin_abs/detcalc-cli" --exact --no-output "$f")
      ours=$(cat "$work/out.txt") ow+=("$w") oc+=("$c") om+=("$m")
      if [ "$r" -le "$fruns" ]; then
        read -r w c m < <(timed "$bin_abs/detcalc_flint_det" "$f")
        theirs=$(cat "$work/out.txt") fw+=("$w") fc+=("$c")
      fi
    done
    same=same
    if [ "$ours" != "$theirs" ]; then
      same=DIFFERENT
      echo "exact n=$n $range: detcalc-cli --exact gives $ours, FLINT $theirs" >&2
    fi
    awk -v n="$n" -v range="$range" -v ow="$(median "${ow[@]}")" -v oc="$(median "${oc[@]}")" \
        -v om="$(largest "${om[@]}")" -v fw="$(median "${fw[@]}")" -v fc="$(median "${fc[@]}")" \
        -v runs="$oruns/$fruns" -v same="$same" -v digits="${#ours}" 'BEGIN {
      printf "%5d %-5s %9.3f %9.3f %9.1f %9.3f %9.3f %6s %9.3f %10.3f  %s (%d characters)\n", n, range, ow, oc,
        om / 1024, fw, fc, runs, (fc > 0 ? oc / fc : 0), (fw > 0 ? ow / fw : 0), same, digits }'
    rm -f "$f"
  done
  if [ "${DETCALC_BENCH_EXACT_ORDER4000:-0}" = 1 ]; then
    f="$work/tex-4000-small.txt"
    gen 4000 small "$f"
    ow=() oc=() om=()
    for r in $(seq "$few"); do
      read -r w c m < <(TIMED_PEAK=1 timed "$bin_abs/detcalc-cli" --exact --no-output "$f")
      ow+=("$w") oc+=("$c") om+=("$m")
    done
    awk -v ow="$(median "${ow[@]}")" -v oc="$(median "${oc[@]}")" -v om="$(largest "${om[@]}")" -v k="$few" 'BEGIN {
      printf "%5d %-5s %9.3f %9.3f %9.1f %9s %9s %6s %9s %10s  detcalc alone, the median of %d; peak goal <= 400 MiB\n",
        4000, "small", ow, oc, om / 1024, "-", "-", "-", "-", "-", k }'
    rm -f "$f"
  fi
  for n in 10 100 500; do
    f="$work/tex-$n.txt"
    gen "$n" small "$f"
    ow=() oc=()
    for r in $(seq $((3 * runs))); do
      read -r w c m < <(timed "$bin_abs/detcalc-cli" --exact --no-output "$f")
      ow+=("$w") oc+=("$c")
    done
    awk -v n="$n" -v ow="$(median "${ow[@]}")" -v oc="$(median "${oc[@]}")" -v k="$((3 * runs))" 'BEGIN {
      printf "%5d %-5s %9.4f %9.4f %9s %9s %9s %6s %9s %10s  detcalc alone, the median of %d\n",
        n, "small", ow, oc, "-", "-", "-", "-", "-", "-", k }'
    rm -f "$f"
  done
  echo "goals: ours CPU / FLINT CPU <= 0.12; the exact value the same as FLINT's"
}

missing=""
for program in detcalc-cli detcalc_gen_matrix detcalc_bench detcalc_plain_blocked detcalc_flint_det; do
  [ -x "$bin/$program" ] || missing="$missing $program"
done
if [ -n "$missing" ]; then
  echo "bench/run.sh: not built in $bin:$missing" >&2
  exit 1
fi
(cd "$work" && table_32bit && table_exact)
[ "${DETCALC_BENCH_ONLY:-}" = tables ] && exit 0

# ---- the other whole-process figures and benchmarks ------------------------

"$bin/detcalc_gen_matrix" "$order" "$file"
export DETCALC_BENCH_FILE="$file"
export DETCALC_BENCH_ORDER="$order"
export DETCALC_BENCH_FILE_BYTES=$(stat -c %s "$file")

# best-of-three wall seconds and the peak resident set (KiB) of a command
measure() {
  local best="" rss=0 t r
  for _ in 1 2 3; do
    if [ $have_time = 1 ]; then
      /usr/bin/time -v -o "$work/time.txt" "$@" > "$work/out.txt" 2>/dev/null
      t=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$work/time.txt")
      r=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    else
      local s e
      s=$EPOCHREALTIME; "$@" > "$work/out.txt" 2>/dev/null; e=$EPOCHREALTIME
      t=$(awk "BEGIN{print $e - $s}"); r=0
    fi
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$r" -gt "$rss" ] && rss=$r
  done
  echo "$best $rss"
}

cd "$work"
read -r cli_s cli_rss < <(measure "$OLDPWD/$bin/detcalc-cli" "$file")
cli_value=$(cat "$work/out.txt")
read -r lu_s lu_rss < <(measure "$OLDPWD/$bin/detcalc_float_lu" "$file")
lu_value=$(cat "$work/out.txt")
read -r ref_s ref_rss < <(measure "$OLDPWD/$bin/detcalc_ring_ref" "$file")
ref_value=$(cat "$work/out.txt")
read -r ref1_s ref1_rss < <(measure "$OLDPWD/$bin/detcalc_ring_ref" "$file" 1)
# A 4x4 file: the cost of starting the process, against a program that
# starts with the C++ runtime only (the ring reference, on the same file);
# the mean of 100 runs each, interleaved.
printf '1 2 3 4\n5 6 7 8\n2 6 4 8\n3 1 1 2\n' > small.txt
small_cli_s=0 small_ref_s=0
for _ in $(seq 100); do
  s=$EPOCHREALTIME; "$OLDPWD/$bin/detcalc-cli" small.txt > /dev/null; e=$EPOCHREALTIME
  small_cli_s=$(awk "BEGIN{print $small_cli_s + ($e - $s) / 100}")
  s=$EPOCHREALTIME; "$OLDPWD/$bin/detcalc_ring_ref" small.txt > /dev/null; e=$EPOCHREALTIME
  small_ref_s=$(awk "BEGIN{print $small_ref_s + ($e - $s) / 100}")
done
cd "$OLDPWD"
export DETCALC_BENCH_CLI_S=$cli_s DETCALC_BENCH_CLI_RSS_KB=$cli_rss
export DETCALC_BENCH_LU_S=$lu_s DETCALC_BENCH_LU_RSS_KB=$lu_rss
export DETCALC_BENCH_REF_S=$ref_s DETCALC_BENCH_REF_RSS_KB=$ref_rss DETCALC_BENCH_REF1_S=$ref1_s
export DETCALC_BENCH_SMALL_CLI_S=$small_cli_s DETCALC_BENCH_SMALL_REF_S=$small_ref_s
echo "detcalc-cli: $cli_value   ring reference: $ref_value   float LU: $lu_value   (n=$order, $DETCALC_BENCH_FILE_BYTES bytes)" >&2

# Larger orders, whole processes only (DETCALC_BENCH_MORE_ORDERS, say "4000
# 8000"; none to skip): the file size, cli and reference times and peak memory.
for more in ${DETCALC_BENCH_MORE_ORDERS-4000}; do
  big="$work/matrix-$more.txt"
  "$bin/detcalc_gen_matrix" "$more" "$big"
  cd "$work"
  read -r c_s c_rss < <(measure "$OLDPWD/$bin/detcalc-cli" "$big")
  c_value=$(cat "$work/out.txt")
  read -r r_s r_rss < <(measure "$OLDPWD/$bin/detcalc_ring_ref" "$big")
  r_value=$(cat "$work/out.txt")
  read -r r1_s _ < <(measure "$OLDPWD/$bin/detcalc_ring_ref" "$big" 1)
  cd "$OLDPWD"
  [ "$c_value" = "$r_value" ] || echo "n=$more: detcalc-cli gives $c_value, the reference $r_value" >&2
  export "DETCALC_BENCH_AT_${more}=$(stat -c %s "$big") $c_s $c_rss $r_s $r_rss $r1_s"
  rm -f "$big"
done

if [ -x "$bin/detcalc_bench_window" ]; then
  cd "$work"
  read -r win_s win_rss < <(measure env QT_QPA_PLATFORM=offscreen "$OLDPWD/$bin/detcalc_bench_window" "$file")
  cd "$OLDPWD"
  while IFS='=' read -r key value; do
    [ -n "$key" ] && export "DETCALC_BENCH_$key=$value"
  done < "$work/out.txt"
  export DETCALC_BENCH_WIN_PROCESS_S=$win_s DETCALC_BENCH_WIN_RSS_KB=$win_rss
  # Open and Execute in a fresh window, for the file and for the same bytes
  # as one line, beside the whole detcalc-cli process.
  (cd "$work" && QT_QPA_PLATFORM=offscreen "$OLDPWD/$bin/detcalc_bench_window" --table "$file")
fi

"$bin/detcalc_bench" --benchmark_min_time=0.3 "${@:2}"

# The exact determinant as whole processes: detcalc-cli --exact beside a
# program that reads the same file into FLINT's fmpz_mat_det, and the 32-bit
# path's peak memory on that file; then the in-process table.
for size in "500 small" "500 full" "1000 small"; do
  read -r n range <<< "$size"
  tag="${n}_${range^^}"
  f="$work/exact-$n-$range.txt"
  if [ "$range" = full ]; then
    "$bin/detcalc_gen_matrix" "$n" "$f" full
  else
    "$bin/detcalc_gen_matrix" "$n" "$f"
  fi
  cd "$work"
  read -r ours_s ours_rss < <(measure "$OLDPWD/$bin/detcalc-cli" --exact "$f")
  ours=$(cat "$work/out.txt")
  read -r flint_s flint_rss < <(measure "$OLDPWD/$bin/detcalc_flint_det" "$f")
  theirs=$(cat "$work/out.txt")
  read -r cli_s cli_rss < <(measure "$OLDPWD/$bin/detcalc-cli" "$f")
  cd "$OLDPWD"
  same=0
  [ "$ours" = "$theirs" ] && same=1
  export "DETCALC_BENCH_EXACT_${tag}_OURS_S=$ours_s" "DETCALC_BENCH_EXACT_${tag}_FLINT_S=$flint_s"
  export "DETCALC_BENCH_EXACT_${tag}_OURS_RSS_KB=$ours_rss" "DETCALC_BENCH_EXACT_${tag}_CLI_RSS_KB=$cli_rss"
  export "DETCALC_BENCH_EXACT_${tag}_SAME=$same"
  echo "exact n=$n $range: --exact ${ours_s}s, FLINT ${flint_s}s, same=$same" >&2
done
"$bin/detcalc_bench_exact" --benchmark_min_time=0.2

# Wide entries, as whole processes one method each: the computation's time
# (the process prints it, without building the matrix) and the peak memory
# of the whole process; DETCALC_BENCH_WIDE lists "ORDER:BITS" cases.
if [ -x "$bin/detcalc_bench_wide" ]; then
  printf '\n%-6s %5s %12s %12s %8s %12s %12s  %s\n' order bits "detcalc s" "FLINT s" ratio \
    "detcalc MiB" "FLINT MiB" value
  for case in ${DETCALC_BENCH_WIDE-50:64 200:64 500:64 50:256 200:256 50:1024 200:1024}; do
    n=${case%%:*} b=${case##*:}
    for who in detcalc flint; do
      if [ $have_time = 1 ]; then
        /usr/bin/time -v -o "$work/time.txt" "$bin/detcalc_bench_wide" "$n" "$b" $who > "$work/$who.txt"
        awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt" > "$work/$who.rss"
      else
        "$bin/detcalc_bench_wide" "$n" "$b" $who > "$work/$who.txt"
        echo 0 > "$work/$who.rss"
      fi
    done
    read -r ours ours_hash < "$work/detcalc.txt"
    read -r theirs theirs_hash < "$work/flint.txt"
    same=different
    [ "$ours_hash" = "$theirs_hash" ] && same=same
    awk -v n="$n" -v b="$b" -v o="$ours" -v t="$theirs" -v orss="$(cat "$work/detcalc.rss")" \
        -v trss="$(cat "$work/flint.rss")" -v same=$same \
        'BEGIN { printf "%-6s %5s %12.3f %12.3f %8.3f %12.1f %12.1f  %s\n", n, b, o, t, o / t, orss / 1024, trss / 1024, same }'
  done
fi

# The library: its C interface against the engine's own calls, then the
# Python module against sympy and numpy (the module from the same build),
# on single matrices and on stacks.
if [ -x "$bin/detcalc_bench_lib" ]; then
  "$bin/detcalc_bench_lib" 2>/dev/null
fi
module=$(ls "$build"/python/detcalc/_detcalc*.so 2>/dev/null | head -n1 || true)
if [ -n "$module" ] && /usr/bin/python3 -c 'import numpy, sympy' 2>/dev/null; then
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/python_bench.py" "$bin/detcalc_flint_det"
fi
# Stacks of small matrices against numpy.linalg.det on the same stack.
if [ -n "$module" ] && /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/python_stack_bench.py"
fi
