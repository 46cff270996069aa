#!/usr/bin/env bash
# An export to text from the PDF editor never takes over the window's document:
#   kavu-suite report.pdf, "Export as text" -> GTK's save panel asks where to write; the text goes
#                                              there, report.pdf and the window's name stay
#   Ctrl+S                                  -> saved in place over report.pdf, without a panel
# The editor's button is pressed through the accessibility tree, by its name, wherever the toolbar
# puts it.
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/pdf_export_text.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 200 "$@"

EXE=$1
E2E_SHOTS=${2:-}
here=$(dirname "$(realpath "$0")")
e2e_scratch_home
# GTK's own save panel, which xdotool can drive (the portal has no back end under Xvfb).
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=0
docs=$E2E_WORK/docs
mkdir -p "$docs"

report=$docs/report.pdf
cp "$here/bridge-fixture.pdf" "$report"
e2e_spawn pdf "$EXE" "$report"
app=$E2E_PID
win=$(wait_window '^report\.pdf$') || fail "no window took the name report.pdf"
wait_ink "$win" 100x80+260+370 || fail "the PDF editor never drew the page"
/usr/bin/python3 "$here/a11y.py" press '^(텍스트로 내보내기|Export as text)' 60 >/dev/null ||
  fail "no text export button in the accessibility tree"
answer_save_panel pdf 'report text.txt'
wait_log pdf 'save:(export|as|in-place|cancel|error) ' 1 || fail "the panel's answer did not reach the page"
wait_log pdf 'save:export ' 1 || fail "the text export was not written: $(grep -E 'save:' "$E2E_WORK/pdf.log" | tail -n 3)"
[ -s "$docs/report text.txt" ] || fail "the text export is empty"
cmp "$report" "$here/bridge-fixture.pdf" || fail "the export changed report.pdf"
sleep 1
[ "$(xdotool getwindowname "$win")" = 'report.pdf' ] ||
  fail "the export renamed the window: $(xdotool getwindowname "$win")"
focus_window "$win"
xdotool key --window "$win" ctrl+s
wait_log pdf 'save:(export|as|in-place|cancel|error) ' 2 || fail "Ctrl+S after the export ended no save"
grep 'save:in-place ' "$E2E_WORK/pdf.log" | tail -n 1 | grep -q '/report\.pdf"' ||
  fail "Ctrl+S after the export did not save report.pdf in place: $(grep 'save:' "$E2E_WORK/pdf.log" | tail -n 2)"
[ "$(xdotool search --onlyvisible --name '^kavu-suite$' 2>/dev/null | wc -l)" -eq 0 ] ||
  fail "Ctrl+S after the export asked for a place"
stop_app "$app"
echo "ok"
