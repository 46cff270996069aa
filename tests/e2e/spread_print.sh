#!/usr/bin/env bash
# A workbook printed in the real application, as a user prints it:
#   kavu-suite report.xlsx -> a document window with the grid and its chart
#   Ctrl+P -> the spreadsheet's print preview; Enter (its print button has the focus) -> the
#   web view's print dialog; Escape -> the dialog closes, the document window stays, and the
#   file on disk is untouched (printing never saves)
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/spread_print.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 360 "$@"

exe=$1
E2E_SHOTS=${2:-}
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
fixture=$root/../shared/corpus/xlsx/xlsxw-chart_bar04.xlsx
[ -f "$fixture" ] || fixture=/work/shared/corpus/xlsx/xlsxw-chart_bar04.xlsx
e2e_scratch_home
open_document "$exe" "$fixture" report.xlsx 400x60+100+100 spread
doc=$DOC win=$WIN
focus_window "$win"
xdotool mousemove --window "$win" 520 520 click 1
sleep 1
xdotool key ctrl+p
# The preview opens with its print button focused; Enter pressed before it opened only moves the
# grid's cursor, so it is pressed again until the print dialog shows.
dialog=
for _ in 1 2 3 4 5 6 7 8; do
  sleep 2
  shoot spread-preview
  xdotool key Return
  dialog=$(poll 30 0.2 print_window '^(Print|인쇄)$') && break
  # A Return that landed in the grid moved off the preview: ask for it again.
  xdotool key ctrl+p
done
[ -n "$dialog" ] || { shoot spread-no-dialog; fail "Ctrl+P and Enter did not reach the print dialog"; }
shoot spread-print-dialog
# Keys sent to a window are ignored by GTK: the dialog takes the keyboard first.
focus_window "$dialog"
xdotool key Escape
wait_gone "$dialog" || { shoot spread-dialog-stays; fail "the print dialog did not close"; }
xdotool getwindowname "$win" >/dev/null || fail "the document window closed with the print dialog"
[ "$(count_log app 'save:')" = 0 ] || fail "printing saved the document"
cmp -s "$doc" "$E2E_WORK/original.xlsx" || fail "printing changed the file"
stop_app "$E2E_PID"
echo "ok"
