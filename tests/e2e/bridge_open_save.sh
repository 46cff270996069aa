#!/usr/bin/env bash
# The page bridge in the real application, as a user meets it:
#   kavu-suite doc.pdf   -> a document window whose title becomes the document's name once the
#                           bridge has taken the path, imported and read it and the site has
#                           opened its tab
#   Ctrl+S               -> the editor downloads, the bridge saves in place over doc.pdf
#   the recent list      -> the application's store holds doc.pdf with its folder and kind
#   a restart            -> the home window (screenshot to look at)
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/bridge_open_save.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

if [ -z "${KAVU_E2E_INSIDE:-}" ]; then
  exe=$(realpath "$1")
  export KAVU_E2E_INSIDE=1
  exec timeout 150 dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" \
    "$0" "$exe" "${2:-}"
fi

exe=$1
shots=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Xvfb has no GL: without this, WebKit composites into nothing and the pages stay blank.
export WEBKIT_DISABLE_COMPOSITING_MODE=1 KAVU_WEB_CONSOLE=1
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache \
  XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME" "$work/docs"
note=$work/docs/doc.pdf
cp "$(dirname "$(realpath "$0")")/bridge-fixture.pdf" "$note"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do echo "--- $f" >&2; tail -n 40 "$f" >&2 || true; done
  exit 1
}
window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }
wait_window() {
  for _ in $(seq 1 200); do
    local w
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
shoot() { [ -n "$shots" ] && import -window root "$shots/$1.png" || true; }
stop_app() {
  kill -INT "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
}

"$exe" "$note" >"$work/first.log" 2>&1 &
app=$!
pids+=("$app")
win=$(wait_window 'doc\.pdf') || fail "no window took the document's name"
sleep 1
shoot document

before=$(stat -c %.9Y "$note")
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool key --window "$win" ctrl+s
saved=""
for _ in $(seq 1 200); do
  [ "$(stat -c %.9Y "$note")" != "$before" ] && { saved=1; break; }
  sleep 0.1
done
[ -n "$saved" ] || fail "Ctrl+S did not write doc.pdf in place"
head -c 5 "$note" | grep -q '%PDF-' || fail "the saved file is not a PDF"
# Nothing else in the folder: the save went over the original, not beside it.
[ "$(ls "$work/docs")" = "doc.pdf" ] || fail "the save wrote another file: $(ls "$work/docs")"

# The bridge put the document into the application's recent list (import, read, tab, entry).
recent=$XDG_DATA_HOME/kavu-suite/recent.json
found=""
for _ in $(seq 1 100); do
  recent=$(find "$HOME" -name recent.json 2>/dev/null | head -n 1)
  if [ -n "$recent" ] && grep -q 'doc\.pdf' "$recent"; then found=1; break; fi
  sleep 0.1
done
[ -n "$found" ] || fail "the opened document is not in the recent list"
grep -q '"source": *"docs"' "$recent" || fail "the recent entry lacks its folder label: $(cat "$recent")"
grep -q '"kind": *"pdf"' "$recent" || fail "the recent entry lacks its kind: $(cat "$recent")"
stop_app "$app"

# A restart without a document shows the home; the recent list names the document.
"$exe" >"$work/second.log" 2>&1 &
app=$!
pids+=("$app")
wait_window 'KAVU Suite' >/dev/null || fail "no home window after the restart"
sleep 3
shoot home
stop_app "$app"
echo "ok"
