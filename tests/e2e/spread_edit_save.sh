#!/usr/bin/env bash
# A workbook in the real application, as a user edits it:
#   kavu-suite report.xlsx -> a document window titled "report.xlsx" with the spreadsheet grid
#   a click into an empty cell, typing a number and Enter, Ctrl+S -> one save, in place: the file
#   holds the number, still has every part it had, and every part but the edited sheet (and the
#   workbook part's recalculation flag) is byte for byte the same
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/spread_edit_save.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 360 "$@"

exe=$1
E2E_SHOTS=${2:-}
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
fixture=$root/../shared/corpus/xlsx/xlsxw-chart_bar04.xlsx
[ -f "$fixture" ] || fixture=/work/shared/corpus/xlsx/xlsxw-chart_bar04.xlsx
e2e_scratch_home
# The grid is drawn once the engine's worker has read the workbook: the column headers' letters
# are the ink.
open_document "$exe" "$fixture" report.xlsx 400x60+100+100 spread
doc=$DOC win=$WIN docs=$E2E_WORK/docs
focus_window "$win"
# Far below the data: an empty cell.
xdotool mousemove --window "$win" 520 520 click 1
sleep 1
type_text '4242' 120
xdotool key Return
wait_title "$win" "●" || { shoot spread-typed; fail "typing did not mark the document changed"; }
shoot spread-typed
xdotool key ctrl+s
wait_log app 'save:(in-place|as|cancel|error) ' 1 || fail "Ctrl+S did not end a save"
wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
[ "$(ls "$docs")" = "report.xlsx" ] || fail "the save wrote another file: $(ls "$docs")"
python3 - "$E2E_WORK/original.xlsx" "$doc" <<'PY' || fail "the saved workbook is not what it should be"
import sys, zipfile
before = zipfile.ZipFile(sys.argv[1])
after = zipfile.ZipFile(sys.argv[2])
names_before = sorted(before.namelist())
names_after = sorted(after.namelist())
assert names_before == names_after, (names_before, names_after)
edited = [n for n in names_after if n.startswith("xl/worksheets/") and n.endswith(".xml")
          and b"<v>4242</v>" in after.read(n)]
assert len(edited) == 1, "the typed number is in no sheet"
for n in names_before:
    if n in edited or n == "xl/workbook.xml":
        continue
    assert before.read(n) == after.read(n), n
PY
stop_app "$E2E_PID"
echo "ok"
