#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real window on a private Xvfb server, drives it as a user would
# (xdotool: Open a 3 x 3 matrix file through the file dialog, Execute, Exit)
# and saves docs/screenshot-start.png and docs/screenshot-result.png.
# Also checks that the window's title, as the window system holds it, is
# exactly "Form1".
#   scripts/screenshot.sh            (BUILD=folder to use another build folder)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
for tool in Xvfb xdotool xprop cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps.sh" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target detcalc detcalc-screengrab >/dev/null

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number and reports it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

wait_gone() {  # window name
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window $1 did not close" >&2
  exit 1
}

printf '2 0 1\n1 3 2\n1 1 2\n' >"$work/matrix.txt"
# Open creates output.txt in the current folder: keep it in the scratch folder.
(cd "$work" && exec "$build/bin/detcalc") 2>"$work/app.log" &
app_pid=$!

win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n1)
title=$(xprop -id "$win" _NET_WM_NAME WM_NAME)
echo "$title"
if [ "$(printf '%s\n' "$title" | grep -c '= "Form1"$')" -ne 2 ]; then
  echo "the window title is not exactly Form1" >&2
  exit 1
fi
sleep 0.5
"$build/bin/detcalc-screengrab" "$win" "$root/docs/screenshot-start.png"

# Открыть: type the file's full path into the dialog and confirm.
xdotool mousemove --window "$win" 45 28 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -n1)
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 5 "$work/matrix.txt"
xdotool key Return
wait_gone '^Open$'

# Выполнить.
xdotool mousemove --window "$win" 45 60 click 1
sleep 0.5
"$build/bin/detcalc-screengrab" "$win" "$root/docs/screenshot-result.png"

# Выход ends the program.
xdotool mousemove --window "$win" 533 260 click 1
status=0
wait "$app_pid" || status=$?
app_pid=
if [ "$status" -ne 0 ]; then
  echo "detcalc ended with status $status:" >&2
  cat "$work/app.log" >&2
  exit 1
fi
[ -f "$work/output.txt" ] || { echo "output.txt was not created" >&2; exit 1; }
echo "wrote docs/screenshot-start.png and docs/screenshot-result.png"
