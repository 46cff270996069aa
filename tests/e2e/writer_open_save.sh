#!/usr/bin/env bash
# A Word document in the real application, as a user edits it:
#   kavu-suite report.docx -> a document window titled "report.docx" showing the laid-out page
#   typing Korean, Ctrl+S  -> one save, in place: report.docx holds the typed text after the
#                             text it had, and every part it had (all but the main document part
#                             byte for byte)
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/writer_open_save.sh build/apps/kavu-suite/kavu-suite build/engines/word/kavu-word-text [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 360 "$@"

exe=$1
reader=$2
E2E_SHOTS=${3:-}
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
fixture=$root/../shared/corpus/docx/pydocx-hdr-header-footer.docx
[ -f "$fixture" ] || fixture=/work/shared/corpus/docx/pydocx-hdr-header-footer.docx
e2e_scratch_home
before=$("$reader" "$fixture")
# The page shows once the engine compiled in its worker and laid the document out.
open_document "$exe" "$fixture" report.docx 500x220+350+190 writer
doc=$DOC win=$WIN docs=$E2E_WORK/docs
focus_window "$win"
xdotool mousemove --window "$win" 520 225 click 1
sleep 1
xdotool key ctrl+End
type_text '한글입력' 120
wait_title "$win" "●" || { shoot writer-untyped; fail "typing did not mark the document changed"; }
shoot writer-typed
xdotool key ctrl+s
wait_log app 'save:(in-place|as|cancel|error) ' 1 || fail "Ctrl+S did not end a save"
wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
after=$("$reader" "$doc") || fail "report.docx no longer reads as a Word document"
case "$after" in *한글입력*) ;; *) fail "the saved file lacks the typed text: $after" ;; esac
[ "${after/한글입력/}" = "$before" ] || fail "the save changed other text: $before -> $after"
python3 - "$E2E_WORK/original.docx" "$doc" <<'PY' || fail "the save lost or changed parts"
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
names = sorted(a.namelist())
assert names == sorted(b.namelist()), (names, sorted(b.namelist()))
for n in names:
    if n != "word/document.xml":
        assert a.read(n) == b.read(n), n
PY
[ "$(ls "$docs")" = "report.docx" ] || fail "the save wrote another file: $(ls "$docs")"
stop_app "$E2E_PID"
echo "ok"
