#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop entry offers detcalc under "Open with" and never makes it the
# program that a double click on a text file starts: in a clean XDG home and
# system folder, installed as a package installs it (the menu's MIME cache
# rebuilt), beside a text editor's entry and alone, `xdg-mime query default
# text/plain` never names it.
#   check_default_handler.sh DESKTOP_FILE
# Exits 77 when xdg-mime is not installed (scripts/deps.sh installs it).
set -uo pipefail
entry=$1
[ -f "$entry" ] || { echo "FAIL: no desktop entry $entry"; exit 1; }
id=$(basename "$entry")
command -v xdg-mime >/dev/null || { echo "missing xdg-mime: run scripts/deps.sh" >&2; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing of this machine's desktop: a fresh home, fresh system folders, no
# desktop session (xdg-mime then reads the freedesktop files themselves).
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_DIRS=$work/etc/xdg XDG_DATA_DIRS=$work/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID \
  MATE_DESKTOP_SESSION_ID XDG_MENU_PREFIX DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_DIRS"

# A text editor as distributions ship one; its name sorts after detcalc's.
editor=org.example.TextEditor.desktop
write_editor() {
  cat >"$1/$editor" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Text Editor
Exec=true %U
MimeType=text/plain;
ENTRY
}

# $1: the applications folder; the rest: the entries installed there.
install_entries() {
  local apps=$1
  shift
  rm -rf "$work/usr" "$XDG_DATA_HOME/applications"
  mkdir -p "$apps" "$XDG_DATA_DIRS"
  for e in "$@"; do
    if [ "$e" = editor ]; then write_editor "$apps"; else cp "$entry" "$apps/"; fi
  done
  # What a package's trigger, or the desktop after a user's install, does.
  if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps"; fi
}

for where in system home; do
  before=$failures
  apps=$XDG_DATA_DIRS/applications
  [ $where = home ] && apps=$XDG_DATA_HOME/applications

  install_entries "$apps" detcalc editor
  got=$(xdg-mime query default text/plain)
  [ "$got" = $editor ] || fail "$where install beside a text editor: the default for text/plain is '$got'"

  install_entries "$apps" detcalc
  got=$(xdg-mime query default text/plain)
  [ "$got" != "$id" ] || fail "$where install alone: detcalc became the default for text/plain"
  [ $failures -eq "$before" ] && echo "$where install: detcalc is never the default for text/plain"
done

# Offered under "Open with": an application shown to the user that takes a
# file, which is what a file manager lists there.
grep -qx 'Type=Application' "$entry" || fail "$id is not an application"
grep -Eq '^Exec=[^ ]+ %[fF]$' "$entry" || fail "$id takes no file"
grep -Eq '^(NoDisplay|Hidden)=true' "$entry" && fail "$id is hidden"
grep -Eq '^(OnlyShowIn|NotShowIn)=' "$entry" && fail "$id is shown in some desktops only"

[ $failures -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "detcalc is offered for files and is the default for none"
