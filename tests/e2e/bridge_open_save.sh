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

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 150 "$@"

exe=$1
E2E_SHOTS=${2:-}
e2e_scratch_home
mkdir -p "$E2E_WORK/docs"
note=$E2E_WORK/docs/doc.pdf
cp "$(dirname "$(realpath "$0")")/bridge-fixture.pdf" "$note"

e2e_spawn first "$exe" "$note"
app=$E2E_PID
win=$(wait_window 'doc\.pdf') || fail "no window took the document's name"
wait_ink "$win" 100x80+260+370 || fail "the PDF editor never drew the page"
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
[ "$(ls "$E2E_WORK/docs")" = "doc.pdf" ] || fail "the save wrote another file: $(ls "$E2E_WORK/docs")"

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
e2e_spawn second "$exe"
app=$E2E_PID
wait_window 'KAVU Suite' >/dev/null || fail "no home window after the restart"
sleep 3
shoot home
stop_app "$app"
echo "ok"
