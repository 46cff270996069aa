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
docs=$E2E_WORK/docs
mkdir -p "$docs"
doc=$docs/report.hwp
cp "$fixture" "$doc"
chmod u+w "$doc"
before=$(node "$reader" "$doc")

e2e_spawn app "$exe" "$doc"
wait_log app 'open:fed' || fail "the bridge did not open report.hwp"
win=$(wait_window '^report\.hwp$') || fail "no window took the document's name"
# The studio's ribbon shows once its frame has loaded; the page is drawn by the engine's worker
# after that (the first start compiles the engine, which takes a while under load).
page=0
# Below the ribbon, which keeps to one row: the page's first lines.
for _ in 1 2 3; do wait_ink "$win" 200x80+300+200 && { page=1; break; }; done
[ "$page" = 1 ] || { shoot hwp-blank; fail "the editor never drew the page"; }
shoot hwp-open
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
