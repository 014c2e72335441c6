#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every benchmark and prints one table: bash bench/run.sh BUILD_DIR
# The whole-process runs go first (each the best of three, with peak memory
# from /usr/bin/time -v when it exists); their figures reach the table
# through DETCALC_BENCH_* variables.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
bin="$build/bin"
order=${DETCALC_BENCH_ORDER:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/matrix-$order.txt"

"$bin/detcalc_gen_matrix" "$order" "$file"
export DETCALC_BENCH_FILE="$file"
export DETCALC_BENCH_ORDER="$order"
export DETCALC_BENCH_FILE_BYTES=$(stat -c %s "$file")

have_time=0
[ -x /usr/bin/time ] && have_time=1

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
