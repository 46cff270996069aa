#!/usr/bin/env bash
# An export is never a save:
#   kavu-suite memo.md, typing, Ctrl+S   -> saved in place
#   typing again, Export > "original     -> GTK's save panel asks where to write; the new file holds
#   file as is"                             the bytes as first opened; memo.md keeps the last save,
#                                           the window still says the edit is unsaved
#   Ctrl+S                               -> saved in place over memo.md again, not over the export
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/bridge_export.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 150 "$@"

EXE=$1
E2E_SHOTS=${2:-}
e2e_scratch_home
# GTK's own save panel, which xdotool can drive (the portal has no back end under Xvfb).
export GTK_USE_PORTAL=0
save_markdown_edit 'Saved line.'
memo=$MD_DOC win=$MD_WIN fixture=$E2E_MD_FIXTURE docs=$E2E_WORK/docs

type_at_end "$win" ' Later.'

# Export (the title row's button, right of the print button), then the menu's last entry.
export_markdown 226 'memo export.md'
cmp "$docs/memo export.md" "$fixture" || fail "the export does not hold the bytes as first opened"
cmp "$memo" "$MD_SAVED" || fail "the export changed memo.md"
[ "$(count_log app 'save:in-place ')" -eq 1 ] || fail "the export saved in place"
sleep 1
case "$(xdotool getwindowname "$win")" in
  'memo.md ●') ;;
  *) fail "the export changed the window's document or its saved state: $(xdotool getwindowname "$win")" ;;
esac
shoot export

# The document still belongs to memo.md: Ctrl+S saves there, in place.
{ cat "$MD_SAVED"; printf ' Later.'; } >"$E2E_WORK/want2"
save_in_place_again "$win" "$memo" "$E2E_WORK/want2"
cmp "$docs/memo export.md" "$fixture" || fail "saving changed the export"
wait_title "$win" '^memo\.md$' || fail "the window still marks the document unsaved"
stop_app "$MD_APP"
echo "ok"
