#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command against a private Xvfb server (1280 x 1024, no window
# manager) through Qt's X11 platform: what a real X server does with
# tooltips, message boxes and their sizes, rather than the offscreen one.
#   under_xvfb.sh COMMAND [ARG...]
# Exits with the command's status, or 77 when Xvfb is not installed.
set -uo pipefail

command -v Xvfb >/dev/null || { echo "missing Xvfb: run scripts/deps.sh" >&2; exit 77; }
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number and reports it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log" >&2
  echo "FAIL: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_SCALE_FACTOR WAYLAND_DISPLAY
"$@"
