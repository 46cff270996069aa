#!/usr/bin/env bash
# An export to a web page never takes over the window's document:
#   kavu-suite memo.md, typing, Ctrl+S   -> saved in place
#   typing again, Export > web page       -> GTK's save panel asks where to write; the page holds
#                                            the edit, memo.md keeps the last save and the window
#                                            still names memo.md with its unsaved mark
#   Ctrl+S                               -> saved in place over memo.md, not over the page
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/md_export_html.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 200 "$@"

EXE=$1
E2E_SHOTS=${2:-}
here=$(dirname "$(realpath "$0")")
e2e_scratch_home
# GTK's own save panel, which xdotool can drive (the portal has no back end under Xvfb).
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=0

save_markdown_edit 'Saved line.'
memo=$MD_DOC win=$MD_WIN docs=$E2E_WORK/docs
type_at_end "$win" ' Later.'

# Export (the title row's button, right of the print button), then the menu's second entry.
export_markdown 98 'memo page.html'
page="$docs/memo page.html"
grep -q 'Saved line. Later.' "$page" || fail "the page does not hold the document: $(head -c 400 "$page")"
grep -qi '<html' "$page" || fail "the export is not a web page"
cmp "$memo" "$MD_SAVED" || fail "the export changed memo.md"
[ "$(count_log app 'save:(in-place|as) ')" -eq 1 ] || fail "the export was taken for a save"
sleep 1
[ "$(xdotool getwindowname "$win")" = 'memo.md ●' ] ||
  fail "the export changed the window's document or its saved state: $(xdotool getwindowname "$win")"
shoot md-export-html

{ cat "$MD_SAVED"; printf ' Later.'; } >"$E2E_WORK/want2"
save_in_place_again "$win" "$memo" "$E2E_WORK/want2"
wait_title "$win" '^memo\.md$' || fail "the window does not name memo.md as saved: $(xdotool getwindowname "$win")"
stop_app "$MD_APP"

echo "ok"
