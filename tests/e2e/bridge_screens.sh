#!/usr/bin/env bash
# The screens a user meets first, photographed for a person to look at:
#   kavu-suite           -> the home window (empty recent list)
#   the gear button      -> the settings sheet over the home, with its backdrop
#   "화면 언어" 한국어    -> the sheet in Korean, its update chip included; the window title
#                           follows the page into Korean
#   Escape               -> the sheet closes, the home shows without backdrop
#   kavu-suite doc.pdf   -> (routed into the running instance) the PDF editor, its title row in
#                           the product colour
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/bridge_screens.sh build/apps/kavu-suite/kavu-suite [screenshot-folder]
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 150 "$@"

exe=$1
E2E_SHOTS=${2:-}
e2e_scratch_home

e2e_spawn app "$exe"
home=$(wait_window '^KAVU Suite') || fail "no home window"
# The logo and the first tile's name, drawn once the home is built.
wait_ink "$home" 200x40+100+20 || fail "the home never showed its header"
sleep 1
shoot home-empty

# The gear button: the rightmost button of the header row (the home is at most 1080 px wide,
# centred, with 16 px padding; its buttons are 44 px squares).
focus_window "$home"
width=$(xdotool getwindowgeometry "$home" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
gear_x=$(( (width + 1080) / 2 - 16 - 22 ))
[ "$width" -lt 1112 ] && gear_x=$(( width - 16 - 22 ))
xdotool mousemove --window "$home" "$gear_x" 40 click 1
# Lightness of a corner of the home that the sheet never covers: the backdrop darkens it.
corner() {
  import -window "$home" -crop 40x40+20+700 +repage "$E2E_WORK/corner.png" &&
    convert "$E2E_WORK/corner.png" -colorspace Gray -format '%[fx:mean<0.8]' info:
}
for _ in $(seq 1 50); do [ "$(corner)" = 1 ] && break; sleep 0.1; done
[ "$(corner)" = 1 ] || fail "the gear button did not open the settings sheet"
sleep 0.5
shoot settings

# The sheet opens with the focus on its close button; the language list is two Tabs away (past
# the brightness chip). Arrow keys change a closed list's choice, and the change takes effect.
xdotool key Tab Tab Up
wait_title "$home" '설치 없이' || fail "choosing 한국어 did not change the page's language"
sleep 1
shoot settings-ko
xdotool key Escape
for _ in $(seq 1 50); do [ "$(corner)" = 0 ] && break; sleep 0.1; done
[ "$(corner)" = 0 ] || fail "Escape did not close the settings sheet"
sleep 0.5
shoot home-ko

pdf=$E2E_WORK/doc.pdf
cp "$(dirname "$(realpath "$0")")/bridge-fixture.pdf" "$pdf"
app=$E2E_PID
timeout 30 "$exe" "$pdf" >"$E2E_WORK/second.log" 2>&1 || fail "the second launch failed"
win=$(wait_window '^doc\.pdf') || fail "no window took the PDF's name"
# The page's text ("Bridge") drawn in the middle of the window.
wait_ink "$win" 100x80+260+370 || fail "the PDF editor never drew the page"
sleep 1
# An empty stretch at the right of the title row: #af0029 with white buttons.
import -window "$win" -crop 20x8+1200+10 +repage "$E2E_WORK/bar.png"
bar=$(convert "$E2E_WORK/bar.png" -format '%[fx:mean.r>0.55 && mean.g<0.2 && mean.b<0.3]' info:)
[ "$bar" = 1 ] || fail "the PDF title row is not in the product colour"
shoot pdf-document
stop_app "$app"
echo "ok"
