#!/usr/bin/env bash
# A presentation in the real application, as a user edits it:
#   kavu-suite deck.pptx   -> a document window titled "deck.pptx" showing the first slide
#   Tab, Enter, typing     -> the title is edited in place (Korean through the keyboard)
#   Ctrl+S                 -> one save, in place: deck.pptx holds the new title, and every part
#                             it had is still there with the same content except that slide
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/slides_edit_save.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 420 "$@"

exe=$1
E2E_SHOTS=${2:-}
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
fixture=$root/../shared/corpus/pptx/oxsdk-O12Typical.pptx
[ -f "$fixture" ] || fixture=$root/../../shared/corpus/pptx/oxsdk-O12Typical.pptx
[ -f "$fixture" ] || fixture=/work/shared/corpus/pptx/oxsdk-O12Typical.pptx
e2e_scratch_home
open_document "$exe" "$fixture" deck.pptx 400x120+440+260 slides
doc=$DOC win=$WIN docs=$E2E_WORK/docs
sleep 1
focus_window "$win"
# An empty corner of the slide area takes the focus; Tab picks the title, Enter edits it.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((WIDTH - 30)) $((HEIGHT / 2)) click 1
sleep 0.5
xdotool key Tab Return
sleep 0.5
xdotool key ctrl+a
type_text '발표 제목 KAVU' 80
xdotool key Escape
wait_title "$win" '●' || { shoot slides-typed; fail "editing the title did not mark the document changed"; }
shoot slides-edited
xdotool key ctrl+s
wait_log app 'save:(in-place|as|cancel|error) ' 1 || fail "Ctrl+S did not end a save"
wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
wait_title "$win" '^deck\.pptx$' || fail "the document still shows unsaved changes"
python3 - "$E2E_WORK/original.pptx" "$doc" <<'PY' || fail "the saved file does not hold the edit and every part"
import re, sys, zipfile
before, after = (zipfile.ZipFile(p) for p in sys.argv[1:3])
old = {n: before.read(n) for n in before.namelist()}
new = {n: after.read(n) for n in after.namelist()}
missing = sorted(set(old) - set(new))
assert not missing, f"parts lost: {missing}"
changed = sorted(n for n in old if old[n] != new[n])
assert changed == ["ppt/slides/slide1.xml"], f"parts changed: {changed}"
text = "".join(re.findall(r"<a:t>([^<]*)</a:t>", new["ppt/slides/slide1.xml"].decode("utf-8")))
assert "발표 제목 KAVU" in text, f"the title is not in the slide: {text!r}"
assert "Typical Presentation" not in text, f"the old title stayed: {text!r}"
PY
[ "$(ls "$docs")" = "deck.pptx" ] || fail "the save wrote another file: $(ls "$docs")"
stop_app "$E2E_PID"
echo "ok"
