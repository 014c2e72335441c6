#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real window on a private Xvfb server (1280 x 1024) under the openbox
# window manager and drives it as a user would with xdotool: Open a large file
# and a 3 x 3 matrix through the file dialog, Execute, an error box, Exit.
# On the way it checks what only a real X server with a window manager shows:
#   - the title is exactly "Form1", and the frame (the window manager's
#     decorations included) is at (231, 169) with the outer size 594 x 317;
#   - WM_CLASS names the desktop entry's StartupWMClass, and the window has an
#     icon (_NET_WM_ICON);
#   - the file dialog's frame is centred, a third of the spare height above;
#   - once the dialog has closed, no part of it stays drawn over the window
#     while a large file loads (the program is stopped mid-load and the
#     screen compared with the window before the dialog);
#   - the error box is wide enough for its caption;
#   - detcalc FILE opens FILE once the window is up (or shows its error
#     over the window);
#   - at QT_SCALE_FACTOR=2 the whole window starts on the screen.
#   scripts/screenshot.sh               build, check, and save
#                                       docs/screenshot-start.png and
#                                       docs/screenshot-result.png (frame
#                                       included); BUILD=folder for another
#                                       build folder
#   scripts/screenshot.sh --check BIN   checks only, with the programs in BIN
#                                       (the test suite); exits 77 when a
#                                       tool is missing
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=shots
if [ "${1:-}" = --check ]; then
  mode=check
  bin=$(cd "${2:?usage: $0 --check BIN}" && pwd)
fi
for tool in Xvfb openbox xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool: run scripts/deps.sh" >&2
    [ $mode = check ] && exit 77
    exit 1
  fi
done
if [ $mode = shots ]; then
  command -v cmake >/dev/null || { echo "missing cmake: run scripts/deps.sh" >&2; exit 1; }
  build=${BUILD:-$root/build}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target detcalc detcalc-screengrab >/dev/null
  bin=$build/bin
fi
grab=$bin/detcalc-screengrab

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill -CONT "$app_pid" 2>/dev/null && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Everything the programs keep (the dialog's history, openbox's files) stays
# in the scratch folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR

# -displayfd picks a free display number and reports it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
  [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]] && break
  sleep 0.1
done
[[ $(xprop -root _NET_SUPPORTING_WM_CHECK) == *'window id'* ]] || fail "openbox did not start"
root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')

# "x y w h" of a window's frame: its client area grown by the frame extents.
frame_of() {
  local x y w h ext l r t b
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${ext:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
# The window manager's frame window around a client: its ancestor just below
# the root.
outer_of() {
  local id=$1 parent
  while parent=$(xwininfo -id "$id" -tree | awk '/Parent window id:/ {print $4}') && [ "$parent" != "$root_id" ]; do
    id=$parent
  done
  echo "$id"
}
wait_framed() {  # window, expected frame
  local f
  for _ in $(seq 50); do
    f=$(frame_of "$1")
    [ "$f" = "$2" ] && return 0
    sleep 0.1
  done
  echo "$f"
  return 1
}
wait_gone() {  # window name
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window $1 did not close"
}
open_file() {  # full path, typed into the dialog; prints nothing
  xdotool mousemove --window "$win" 45 28 click 1
  dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | sed -n 1p || true)
  [ -n "$dialog" ] || fail "the file dialog did not open"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool type --delay 5 "$1"
  xdotool key Return
}

click_exit() {  # what was started, for the message: presses Выход, waits for the end
  for _ in 1 2 3; do
    xdotool mousemove --window "$win" 533 260 click 1
    for _ in $(seq 100); do
      kill -0 "$app_pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  kill -0 "$app_pid" 2>/dev/null && fail "$1: Exit did not end the program"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "$1 ended with status $status"
}

printf '2 0 1\n1 3 2\n1 1 2\n' >"$work/matrix.txt"
# 66 MB in 2000 long lines, just within memo1's capacity: loading takes a
# while, long enough to look at the screen meanwhile.
awk 'BEGIN { for (i = 1; length(r) < 33000; i++) r = r i " "; for (l = 0; l < 2000; l++) print r }' >"$work/large.txt"

# Open creates output.txt in the current folder: keep it in the scratch folder.
(cd "$work" && exec "$bin/detcalc") 2>"$work/app.log" &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | sed -n 1p || true)
[ -n "$win" ] || fail "the window did not appear"

title=$(xprop -id "$win" _NET_WM_NAME WM_NAME)
[ "$(printf '%s\n' "$title" | grep -c '= "Form1"$')" -eq 2 ] || fail "the title is not exactly Form1: $title"
got=$(wait_framed "$win" "231 169 594 317") || fail "window frame $got, expected 231 169 594 317"
wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/.*= //p')
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$root/packaging/io.github.detcalc.Detcalc.desktop")
[ "$wm_class" = "\"detcalc\", \"$desktop_class\"" ] || fail "WM_CLASS $wm_class does not name $desktop_class"
icon=$(xprop -id "$win" _NET_WM_ICON)
[[ $icon == *"Icon ("* ]] || fail "the window has no _NET_WM_ICON"
echo "frame 231 169 594 317, title Form1, WM_CLASS $wm_class, icon present"

frame=$(outer_of "$win")
sleep 0.5
"$grab" "$win" "$work/before.png"
[ $mode = shots ] && "$grab" "$frame" "$root/docs/screenshot-start.png"

# The large file: stop the program while it loads, after the dialog has gone,
# and compare the part of the window that the dialog covered.
open_file "$work/large.txt"
for _ in $(seq 2000); do
  [[ $(xwininfo -id "$dialog" 2>/dev/null) == *IsViewable* ]] || break
done
# The program may wait up to 0.1 s for the window manager to take the
# dialog's frame away; then it is stopped, and the window manager given time
# to finish: whatever the screen shows then stays until the load ends.
sleep 0.2
kill -STOP "$app_pid"
sleep 0.3
"$grab" "$win" "$work/during.png"
kill -CONT "$app_pid"
# Open creates output.txt only once the text is loaded.
if [ ! -e "$work/output.txt" ]; then
  # What the dialog covered, right of the buttons and above Выход (whose
  # focus frame has moved to Открыть).
  "$grab" --same "$work/before.png" "$work/during.png" 90 6 500 236 ||
    fail "the closed file dialog is still drawn over the window while the file loads"
  echo "repainted after the dialog, before loading"
else
  echo "note: loading had ended before the screen was looked at; the repaint was not observed" >&2
fi
for _ in $(seq 100); do
  [ -e "$work/output.txt" ] && break
  sleep 0.1
done

# The 3 x 3 matrix, as the documentation shows it; the dialog's frame sits
# centred, a third of the spare height above it.
xdotool mousemove --window "$win" 45 28 click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | sed -n 1p || true)
[ -n "$dialog" ] || fail "the file dialog did not open"
read -r ax ay aw ah < <(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ',' | awk '{print $1, $2, $3, $4}')
for _ in $(seq 50); do
  read -r dx dy dw dh < <(frame_of "$dialog")
  want="$((ax + (aw - dw) / 2)) $((ay + (ah - dh) / 3))"
  [ "$dx $dy" = "$want" ] && break
  sleep 0.1
done
[ "$dx $dy" = "$want" ] || fail "dialog frame at $dx $dy (size $dw x $dh), expected $want"
echo "dialog frame at $dx $dy, size $dw x $dh"
xdotool windowfocus --sync "$dialog"
sleep 0.3
xdotool type --delay 5 "$work/matrix.txt"
xdotool key Return
wait_gone '^Open$'

# Выполнить.
xdotool mousemove --window "$win" 45 60 click 1
sleep 0.5
[ $mode = shots ] && "$grab" "$frame" "$root/docs/screenshot-result.png"

# A second Execute fails (the files are closed): the error box shows its
# caption in full beside the title bar's buttons.
# (Every further Execute fails the same way, so a click that a busy machine
# loses is simply repeated.)
box=
for _ in 1 2 3; do
  xdotool mousemove --window "$win" 45 60 click 1
  box=$(timeout 10 xdotool search --sync --onlyvisible --name '^detcalc$' | sed -n 1p || true)
  [ -n "$box" ] && break
done
[ -n "$box" ] || fail "no error box"
sleep 0.3
read -r _ _ bw _ < <(frame_of "$box")
# Openbox cut the caption "detcalc" of a 154 pixels wide box.
[ "$bw" -ge 240 ] || fail "the error box is $bw pixels wide"
echo "error box $bw pixels wide"
xdotool windowfocus --sync "$box" key Return
wait_gone '^detcalc$'

# Выход ends the program.
xdotool mousemove --window "$win" 533 260 click 1
status=0
wait "$app_pid" || status=$?
app_pid=
if [ "$status" -ne 0 ]; then
  cat "$work/app.log" >&2
  fail "detcalc ended with status $status"
fi
[ -f "$work/output.txt" ] || fail "output.txt was not created"

# A file on the command line ("Open with" in a file manager) is opened once
# the window is up, where it always starts: then Execute writes its result.
mkdir "$work/argument"
(cd "$work/argument" && exec "$bin/detcalc" ../matrix.txt) 2>"$work/app.log" &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | sed -n 1p || true)
[ -n "$win" ] || fail "the window did not appear with a file argument"
got=$(wait_framed "$win" "231 169 594 317") || fail "with a file argument the frame is $got"
for _ in $(seq 100); do
  [ -e "$work/argument/output.txt" ] && break
  sleep 0.1
done
[ -e "$work/argument/output.txt" ] || fail "detcalc FILE did not run Open"
# (A click that a busy machine loses is repeated; one that took effect is
# not, since a second Execute would fail.)
for _ in 1 2 3; do
  xdotool mousemove --window "$win" 45 60 click 1
  for _ in $(seq 50); do
    [ "$(cat "$work/argument/output.txt")" = 6 ] && break 2
    sleep 0.1
  done
done
[ "$(cat "$work/argument/output.txt")" = 6 ] || fail "Execute after detcalc FILE wrote '$(cat "$work/argument/output.txt")'"
click_exit "detcalc FILE"
echo "file argument opened at start, Execute wrote 6"

# A file argument that fails shows its error box over the window, which
# stays usable.
(cd "$work/argument" && exec "$bin/detcalc" missing.txt) 2>"$work/app.log" &
app_pid=$!
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^detcalc$' | sed -n 1p || true)
[ -n "$box" ] || fail "no error box for a missing file argument"
win=$(xdotool search --onlyvisible --name '^Form1$' | sed -n 1p || true)
[ -n "$win" ] || fail "the error box came without the window"
xdotool windowfocus --sync "$box" key Return
wait_gone '^detcalc$'
click_exit "detcalc missing.txt"
echo "a failing file argument shows its error over the window"

# Twice the scale on the same screen: the window starts wholly on it.
(cd "$work" && QT_SCALE_FACTOR=2 exec "$bin/detcalc") 2>"$work/app.log" &
app_pid=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | sed -n 1p || true)
[ -n "$win" ] || fail "the window did not appear at scale 2"
sleep 0.5
read -r fx fy fw fh < <(frame_of "$win")
if [ "$fx" -lt "$ax" ] || [ "$fy" -lt "$ay" ] || [ $((fx + fw)) -gt $((ax + aw)) ] || [ $((fy + fh)) -gt $((ay + ah)) ]; then
  fail "at scale 2 the frame $fx $fy ${fw}x$fh is not within the screen's area $ax $ay ${aw}x$ah"
fi
echo "scale 2: frame $fx $fy ${fw}x$fh within ${aw}x$ah"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

[ $mode = shots ] && echo "wrote docs/screenshot-start.png and docs/screenshot-result.png"
echo "all window checks passed"
