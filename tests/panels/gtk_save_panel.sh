#!/usr/bin/env bash
# Drives the real GTK save panel with xdotool: accept the suggested name in
# the given start folder and check the path the panel hands back.
# Run as: dbus-run-session -- cmake/xvfb-session.sh 1400x900x24 tests/panels/gtk_save_panel.sh <probe>
set -euo pipefail
probe=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
out="$folder/answer.txt"
GTK_USE_PORTAL=0 "$probe" "$folder" >"$out" &
probe_pid=$!
# The panel has no title of its own, so GTK names it after the program.
window=$(xdotool search --sync --onlyvisible --name gtk_panel_probe | head -n1)
sleep 1
# Xvfb has no window manager: give the panel the keyboard focus directly and
# send real key events (GTK ignores synthetic ones sent to a window).
xdotool windowfocus --sync "$window"
xdotool key Return
wait "$probe_pid"
expected="$folder/보고서.hwpx"
actual=$(cat "$out")
if [ "$actual" != "$expected" ]; then
  echo "expected $expected, got $actual" >&2
  exit 1
fi
echo "the save panel answered $actual"
