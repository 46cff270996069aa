#!/usr/bin/env bash
# An HWP document in the real application, as a user edits it:
#   kavu-suite report.hwp -> a document window titled "report.hwp" showing the HWP editor's page
#   typing Korean, Ctrl+S -> one save, in place: report.hwp is still an HWP file, and reading it
#                            back gives its text with what was typed
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/bridge_hwp.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 360 "$@"

exe=$1
E2E_SHOTS=${2:-}
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
reader=$root/web/editors-src/hwp/tools/text.mjs
fixture=$root/../shared/corpus/hwp/tika-testHWP_5.0.hwp
[ -f "$fixture" ] || fixture=/work/shared/corpus/hwp/tika-testHWP_5.0.hwp
e2e_scratch_home
before=$(node "$reader" "$fixture")
# Below the studio's ribbon, which keeps to one row: the page's first lines.
open_document "$exe" "$fixture" report.hwp 200x80+300+200 hwp
doc=$DOC win=$WIN docs=$E2E_WORK/docs
focus_window "$win"
xdotool mousemove --window "$win" 420 240 click 1
sleep 1
type_text '한글입력' 120
shoot hwp-typed
wait_title "$win" "●" || fail "typing did not mark the document changed"
shoot hwp
xdotool key ctrl+s
wait_log app 'save:(in-place|as|cancel|error) ' 1 || fail "Ctrl+S did not end a save"
wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
[ "$(head -c 4 "$doc" | od -An -tx1 | tr -d ' ')" = d0cf11e0 ] || fail "report.hwp is no longer an HWP file"
after=$(node "$reader" "$doc")
case "$after" in *한글입력*) ;; *) fail "the saved file lacks the typed text: $after" ;; esac
[ "${after/한글입력/}" = "$before" ] || fail "the save changed other text: $before -> $after"
[ "$(ls "$docs")" = "report.hwp" ] || fail "the save wrote another file: $(ls "$docs")"
stop_app "$E2E_PID"
echo "ok"
