#!/usr/bin/env bash
# Text recognition on a machine with no network, as a user meets it:
#   kavu-suite scan.pdf        -> a document window showing the scanned page (a picture only)
#   "Recognise text"           -> the recognition scripts, Korean and English data and the font
#                                 for the text layer all come from the application itself
#   Ctrl+S                     -> the saved file carries the recognised Korean and English words
# The whole session runs in a network namespace of its own with no interface up, loopback
# included, so nothing can be fetched from anywhere. Where unprivileged namespaces are refused it
# runs on the machine's network, with no site set and the update check pointed at a closed
# loopback port.
# The button is pressed through the accessibility tree, by its name, wherever the toolbar puts it.
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/pdf_offline_ocr.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

if [ -z "${KAVU_E2E_NO_NETWORK:-}" ] && unshare -rn true 2>/dev/null; then
  # The bus and the display of a session started outside are out of reach in there (abstract
  # sockets belong to a network namespace): e2e_enter starts them again inside.
  export KAVU_E2E_NO_NETWORK=1
  unset KAVU_E2E_INSIDE
  exec unshare -rn "$0" "$@"
fi

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 270 "$@"

exe=$1
E2E_SHOTS=${2:-}
here=$(dirname "$(realpath "$0")")
e2e_scratch_home
if [ -n "${KAVU_E2E_NO_NETWORK:-}" ]; then
  echo "network: a namespace of its own with no interface up"
  timeout 10 getent ahosts example.org >/dev/null 2>&1 && fail "a name resolves inside the namespace"
else
  echo "network: the machine's own (no namespace); no site, update check on a closed port"
fi
export NO_AT_BRIDGE=0
mkdir -p "$E2E_WORK/docs"
scan=$E2E_WORK/docs/scan.pdf
cp "$here/scan-fixture.pdf" "$scan"
pdftotext "$scan" - | grep -q '[[:alnum:]]' && fail "the fixture already has text"

e2e_spawn app "$exe" "$scan"
app=$E2E_PID
win=$(wait_window 'scan\.pdf') || fail "no window took the document's name"
wait_ink "$win" 100x80+260+370 || fail "the PDF editor never drew the page"

pressed=""
for _ in 1 2 3; do
  /usr/bin/python3 "$here/a11y.py" press 'Recognise the text|스캔 문서 글자 인식' 30 && { pressed=1; break; }
  sleep 2
done
[ -n "$pressed" ] || fail "no text recognition button in the accessibility tree"
outcome=$(/usr/bin/python3 "$here/a11y.py" text 'recognition finished|인식을 마쳤습니다|[Ff]ail|못했|[Ee]rror|오류|SyntaxError' 200) ||
  fail "text recognition never finished"
shoot offline-ocr
case "$outcome" in
  *finished*|*마쳤습니다*) ;;
  *) fail "text recognition failed: $outcome" ;;
esac

before=$(stat -c %.9Y "$scan")
focus_window "$win"
xdotool key --window "$win" ctrl+s
for _ in $(seq 1 300); do
  [ "$(stat -c %.9Y "$scan")" != "$before" ] && break
  sleep 0.1
done
[ "$(stat -c %.9Y "$scan")" != "$before" ] || fail "Ctrl+S did not save scan.pdf"
sleep 1
text=$(pdftotext "$scan" -)
for word in Offline Recognition Scanned 한국어 문서; do
  grep -q -- "$word" <<<"$text" || fail "the saved text layer lacks \"$word\": $text"
done
stop_app "$app"
echo "ok"
