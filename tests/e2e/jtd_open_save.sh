#!/usr/bin/env bash
# An Ichitaro document in the real application, as a user edits it:
#   kavu-suite report.jtd -> a document window titled "report.jtd" showing the JTD editor's pages
#   typing at the end, Ctrl+S -> one save, in place: report.jtd is still a compound file, and our
#                            reader finds the typed text and every other paragraph unchanged
#   Export > Word          -> GTK's save panel; report.docx holds the typed text (LibreOffice,
#                            when installed, reads it too)
#   kavu-suite report.jtd  -> opened again, the editor shows the typed text
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/jtd_open_save.sh build/apps/kavu-suite/kavu-suite build/engines/jtd/kavu-jtd-text [shots]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 420 "$@"

exe=$1
reader=$2
E2E_SHOTS=${3:-}
here=$(dirname "$(realpath "$0")")
root=$(cd "$here/../.." && pwd)
e2e_scratch_home
export GTK_USE_PORTAL=0 NO_AT_BRIDGE=0
fixture=$root/web/editors-src/jtd/test/fixtures/sample.jtd
before=$("$reader" "$fixture")
typed='追記한글'

open_document "$exe" "$fixture" report.jtd
doc=$DOC win=$WIN docs=$E2E_WORK/docs app=$APP
# The engine reads the file in its worker; the notice about the parts it could not read shows
# once the document is in the pages.
/usr/bin/python3 "$here/a11y.py" text '읽지 못한 부분 3곳|3 parts could not be read' 120 >/dev/null ||
  { shoot jtd-blank; fail "the editor never showed the document"; }
shoot jtd-open
focus_window "$win"
xdotool mousemove --window "$win" 700 420 click 1
sleep 1
xdotool key ctrl+End
type_text "$typed" 120
wait_title "$win" "●" || { shoot jtd-typed; fail "typing did not mark the document changed"; }
shoot jtd-typed
xdotool key ctrl+s
wait_log app 'save:(in-place|as|cancel|error) ' 1 || fail "Ctrl+S did not end a save"
wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
[ "$(head -c 4 "$doc" | od -An -tx1 | tr -d ' ')" = d0cf11e0 ] || fail "report.jtd is no longer a compound file"
after=$("$reader" "$doc") || fail "our reader cannot read the saved report.jtd"
[ "$after" = "${before%後*}後$typed${before##*後}" ] || fail "the saved text is not the original with the edit: $before -> $after"
wait_title "$win" '^report\.jtd$' || fail "the window still marks the document unsaved"

# Export as Word through the title row's menu, pressed by name.
/usr/bin/python3 "$here/a11y.py" press '^(내보내기|Export)$' 30 >/dev/null || fail "no Export button"
# The entry opens GTK's save panel from inside the press, which can hold the accessibility call
# until the panel closes: the press runs in the background and the panel is what counts.
/usr/bin/python3 "$here/a11y.py" press '^(Word 문서|Word document)' 30 >"$E2E_WORK/press.log" 2>&1 &
panel=$(wait_window '^kavu-suite$') ||
  fail "the export showed no save panel: $(cat "$E2E_WORK/press.log"; grep -E 'save:|rror' "$E2E_WORK/app.log" | tail -n 4)"
sleep 2
focus_window "$panel"
xdotool key ctrl+a
xdotool type --delay 40 'report.docx'
xdotool key Return
wait_log app 'save:(export|as|cancel|error) ' 1 || fail "the panel's answer did not reach the page"
wait_log app 'save:export ' 1 || fail "the export was not written: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
unzip -p "$docs/report.docx" word/document.xml | grep -q "$typed" || fail "report.docx lacks the typed text"
if command -v soffice >/dev/null; then
  (cd "$E2E_WORK" && HOME=$E2E_WORK/lo timeout 120 soffice --headless --convert-to txt:Text --outdir "$E2E_WORK/lo-out" "$docs/report.docx" >/dev/null 2>&1) ||
    fail "LibreOffice could not read report.docx"
  grep -q "$typed" "$E2E_WORK/lo-out/report.txt" || fail "LibreOffice reads report.docx without the typed text"
fi
stop_app "$app"

# Opened again, the document shows the edit.
e2e_spawn app2 "$exe" "$doc"
app=$E2E_PID
win=$(wait_window '^report\.jtd$') || fail "report.jtd did not open again"
/usr/bin/python3 "$here/a11y.py" text '읽지 못한 부분 3곳|3 parts could not be read' 120 >/dev/null ||
  fail "the editor never showed the reopened document"
# The editor's find bar counts the typed text in the document.
focus_window "$win"
xdotool mousemove --window "$win" 700 420 click 1
xdotool key ctrl+f
sleep 1
type_text "$typed" 120
/usr/bin/python3 "$here/a11y.py" text '^ ?1 / 1$' 30 >/dev/null || { shoot jtd-reopened; fail "the reopened document does not hold the edit"; }
shoot jtd-reopened
stop_app "$app"
echo "ok"
