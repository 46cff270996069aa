# Shared steps of the end-to-end scripts that drive the real application on a virtual display.
# Source it after `set -euo pipefail`; call `e2e_enter <seconds> "$@"` first: outside a session it
# re-runs the script under a private D-Bus session and X server, killed after <seconds>.

e2e_enter() {
  local limit=$1
  shift
  if [ -z "${KAVU_E2E_INSIDE:-}" ]; then
    export KAVU_E2E_INSIDE=1
    # The accessibility bus that every web process joins keeps its socket under these: a session
    # of its own must not meet another one's.
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR XDG_CACHE_HOME=$XDG_RUNTIME_DIR/cache
    local exe
    exe=$(realpath "$1")
    shift
    exec timeout "$limit" dbus-run-session -- \
      "$(dirname "${BASH_SOURCE[0]}")/../../cmake/xvfb-session.sh" "${E2E_SCREEN:-1400x900x24}" \
      "$0" "$exe" "$@"
  fi
}

# A scratch home with the XDG folders inside it, removed on exit with every process started
# through e2e_spawn.
e2e_scratch_home() {
  E2E_WORK=$(mktemp -d)
  E2E_PIDS=()
  trap e2e_cleanup EXIT
  trap e2e_stopped TERM
  # Xvfb has no GL: without this, WebKit composites into nothing and the pages stay blank.
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 KAVU_WEB_CONSOLE=1
  # No update check may leave the machine: the first is a day away and would go to loopback.
  export KAVU_UPDATE_FIRST_SECS=86400 KAVU_UPDATE_BASE_RUNTIME=https://127.0.0.1:9
  export HOME=$E2E_WORK/home XDG_DATA_HOME=$E2E_WORK/home/data XDG_CACHE_HOME=$E2E_WORK/home/cache \
    XDG_CONFIG_HOME=$E2E_WORK/home/config
  mkdir -p "$HOME"
  # Every step the script takes, with the seconds since it started, goes to a trace of its own:
  # a failure or the time limit shows where the time went.
  exec {E2E_TRACE_FD}>"$E2E_WORK/steps.trace"
  BASH_XTRACEFD=$E2E_TRACE_FD
  PS4='+ ${SECONDS}s ${FUNCNAME[0]:-main}: '
  set -x
}

# e2e_tell: the last lines of every log the script's processes wrote, and of its step trace.
e2e_tell() {
  local f
  for f in "$E2E_WORK"/*.log "$E2E_WORK/steps.trace"; do
    [ -f "$f" ] || continue
    echo "--- the last lines of $(basename "$f")" >&2
    tail -n "$1" "$f" >&2 || true
  done
}

# The time limit ends a test with TERM: say which step it stopped in and what the processes it
# started wrote last, before the scratch folder and their logs go.
e2e_stopped() {
  set +x
  echo "e2e: stopped by the time limit after ${SECONDS}s while running: $BASH_COMMAND" >&2
  e2e_tell 30
  exit 124
}

e2e_cleanup() {
  set +e
  local p
  for p in "${E2E_PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  # The web processes of a killed application end once they see it gone, and may write into the
  # scratch folder until then: removing it waits for them a little, and never fails the test.
  for _ in $(seq 1 50); do
    rm -rf "$E2E_WORK" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "e2e: the scratch folder $E2E_WORK could not be removed" >&2
}

# e2e_spawn <log-name> <command...>: starts a process in the background; its pid is in E2E_PID.
e2e_spawn() {
  local log=$1
  shift
  "$@" >"$E2E_WORK/$log.log" 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

fail() {
  set +x
  echo "FAIL after ${SECONDS}s: $*" >&2
  e2e_tell 40
  exit 1
}

# The first mapped window whose title matches (GTK also names windows that are never shown).
# Screenshots go to the folder in E2E_SHOTS, when the script was given one.
# shoot <name>: the whole screen as <name>.png.
shoot() { [ -z "${E2E_SHOTS:-}" ] || { mkdir -p "$E2E_SHOTS" && import -window root "$E2E_SHOTS/$1.png"; }; }
# keep <png> <name>: a picture taken already, kept as <name>.png.
keep() { [ -z "${E2E_SHOTS:-}" ] || cp "$1" "$E2E_SHOTS/$2.png"; }

# poll <tries> <pause> <command...>: runs the command until it succeeds, at most <tries> times with
# <pause> seconds between. Counting tries, not seconds, gives a busy machine more time, which is
# what its slow start of WebKit needs.
poll() {
  local tries=$1 pause=$2
  shift 2
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep "$pause"
  done
  return 1
}

# A query of the X server that does not answer within 5 s counts as no answer.
window_named() { timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# wait_window <title-regex>: prints the first window whose title matches, within 20 s.
wait_window() { poll 200 0.1 print_window "$1"; }
print_window() {
  local w
  w=$(window_named "$1")
  [ -n "$w" ] && echo "$w"
}

# quit_app <pid>: a quit request (SIGINT); fails when the process still runs after 5 s.
quit_app() {
  kill -INT "$1" 2>/dev/null || true
  poll 50 0.1 gone "$1"
}
gone() { ! kill -0 "$1" 2>/dev/null; }

# stop_app <pid>: a quit request, then a kill when it is not heard.
stop_app() { quit_app "$1" || kill -9 "$1" 2>/dev/null || true; }

# wait_log <log-name> <regex> [count] [seconds]: waits until the log of a process started with
# e2e_spawn holds at least <count> (1) lines matching <regex>, within <seconds> (40; the pages load
# slowly on a busy machine).
wait_log() { poll $((${4:-40} * 10)) 0.1 log_holds "$1" "$2" "${3:-1}"; }
log_holds() {
  local n
  n=$(count_log "$1" "$2")
  [ "${n:-0}" -ge "$3" ]
}

# count_log <log-name> <regex>: how many lines of the log match.
count_log() { grep -c -E -- "$2" "$E2E_WORK/$1.log" 2>/dev/null || true; }

# wait_gone <window>: waits up to 20 s until the window no longer exists.
wait_gone() { poll 200 0.1 window_gone "$1"; }
window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1; }

# focus_window <window>: raises the window and gives it the keyboard. Xvfb runs without a window
# manager, so nothing else raises it (a home window may cover it) and keys must be real key
# events to the focused window: GTK ignores synthetic ones sent to a window.
# A window that is not mapped yet never takes the focus, and xdotool's wait for it never ends: each
# try is bounded and the window raised again.
focus_window() { poll 12 0.5 focused "$1" || fail "window $1 did not take the keyboard"; }
focused() {
  xdotool windowraise "$1" 2>/dev/null || true
  timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
}

# wait_ink <window> <WxH+X+Y>: waits up to 40 s until that part of the window shows dark text,
# raising the window each time (pages fill in after their window is named).
wait_ink() { poll 200 0.2 inked "$1" "$2"; }
inked() {
  local shot=$E2E_WORK/ink.png
  xdotool windowraise "$1" 2>/dev/null || true
  timeout 10 import -window "$1" -crop "$2" +repage "$shot" 2>/dev/null &&
    [ "$(convert "$shot" -colorspace Gray -format '%[fx:minima<0.4]' info: 2>/dev/null)" = 1 ]
}

# wait_title <window> <regex>: waits up to 10 s until the window's title matches.
wait_title() { poll 100 0.1 titled "$1" "$2"; }
titled() { timeout 5 xdotool getwindowname "$1" 2>/dev/null | grep -q -E -- "$2"; }

# ---------------------------------------------------------------- Markdown documents

E2E_MD_FIXTURE=$(dirname "$(realpath "${BASH_SOURCE[0]}")")/bridge-fixture.md

# open_markdown <name>...: copies the Markdown fixture to $E2E_WORK/docs/<name> for each name and
# opens them all in one start of the application (log "app"); sets MD_DOCS and MD_WINS (the files
# and their windows, once each editor shows its document), MD_DOC and MD_WIN (the first of them)
# and MD_APP (the process).
open_markdown() {
  local name win
  mkdir -p "$E2E_WORK/docs"
  MD_DOCS=() MD_WINS=()
  for name in "$@"; do
    MD_DOCS+=("$E2E_WORK/docs/$name")
    cp "$E2E_MD_FIXTURE" "$E2E_WORK/docs/$name"
  done
  e2e_spawn app "$EXE" "${MD_DOCS[@]}"
  MD_APP=$E2E_PID
  wait_log app 'open:fed' $# || fail "the bridge did not open $*"
  for name in "$@"; do
    win=$(wait_window "^${name//./\\.}\$") || fail "no window took the name $name"
    # The editor loads in a frame after the tab opened and gets the document after that: keys
    # sent earlier land in an empty editor. Wait until the first line of the source pane shows
    # its text.
    wait_ink "$win" 280x30+15+58 || fail "the editor never showed $name"
    MD_WINS+=("$win")
  done
  MD_DOC=${MD_DOCS[0]} MD_WIN=${MD_WINS[0]}
}

# ---------------------------------------------------------------- documents of the other editors

# open_document <exe> <fixture> <name> [<WxH+X+Y> <shot>]: copies the fixture to a writable
# $E2E_WORK/docs/<name> (and, untouched, to $E2E_WORK/original.<ext>), opens it in a start of the
# application (log "app") and waits for the window that takes its name; with an area, also until
# the editor draws dark ink there (the screenshot <shot>-blank if it never does, <shot>-open once
# it did). Sets DOC, WIN and APP.
open_document() {
  local exe=$1 fixture=$2 name=$3 area=${4:-} shot=${5:-doc} drawn=0
  mkdir -p "$E2E_WORK/docs"
  DOC=$E2E_WORK/docs/$name
  cp "$fixture" "$DOC"
  chmod u+w "$DOC"
  cp "$DOC" "$E2E_WORK/original.${name##*.}"
  e2e_spawn app "$exe" "$DOC"
  APP=$E2E_PID
  wait_log app 'open:fed' || fail "the bridge did not open $name"
  WIN=$(wait_window "^${name//./\\.}\$") || fail "no window took the document's name"
  [ -n "$area" ] || return 0
  # The editor's frame loads after the window is named, and its engine draws after that (the
  # first start compiles the engine, which takes a while under load).
  for _ in 1 2 3; do wait_ink "$WIN" "$area" && { drawn=1; break; }; done
  [ "$drawn" = 1 ] || { shoot "$shot-blank"; fail "the editor never drew $name"; }
  shoot "$shot-open"
}

# type_text <text> [delay-ms]: types through the keyboard. Characters the keymap lacks are bound to
# spare keycodes first: xdotool's own rebinding of one scratch key per character races a busy
# client, which then reads a key by the next character's binding (typed "한글입력" came out as
# "한글력력").
type_text() {
  local args
  mapfile -t args < <(python3 -c '
import sys
spare = iter(range(200, 256))
for ch in dict.fromkeys(sys.argv[1]):
    if ord(ch) > 0x7e:
        print("-e"); print("keycode %d = 0x%x" % (next(spare), 0x1000000 + ord(ch)))
' "$1")
  [ "${#args[@]}" = 0 ] || xmodmap "${args[@]}"
  xdotool type --delay "${2:-40}" "$1"
}

# type_at_end <window> <text>: types at the end of the document; waits for the unsaved mark.
type_at_end() {
  focus_window "$1"
  xdotool mousemove --window "$1" 300 400 click 1
  xdotool key ctrl+End
  xdotool type --delay 40 "$2"
  wait_title "$1" '●' || fail "typing did not mark $(xdotool getwindowname "$1") changed"
}

# shaded <window>: whether the page behind a modal dialog is shaded by its backdrop (an empty
# stretch of the preview pane, white without it).
shaded() {
  import -window "$1" -crop 40x40+1000+600 +repage "$E2E_WORK/shade.png" 2>/dev/null &&
    convert "$E2E_WORK/shade.png" -colorspace Gray -format '%[fx:mean<0.95]' info: 2>/dev/null
}

# ask_close <window> <close-sender>: the window manager's close request (WM_DELETE_WINDOW, sent
# by kavu_e2e_wm_close); the page keeps the window and asks.
ask_close() {
  focus_window "$1"
  "$2" "$1" || fail "the close request could not be sent"
  local asked=""
  for _ in $(seq 1 100); do
    [ "$(shaded "$1")" = 1 ] && { asked=1; break; }
    sleep 0.1
  done
  [ -n "$asked" ] || fail "the close request showed no question"
  xdotool getwindowname "$1" >/dev/null 2>&1 || fail "the window closed without asking"
  focus_window "$1"
}

# save_markdown_edit <line>: memo.md opened, <line> typed at its end and saved in place with
# Ctrl+S; $MD_SAVED holds the bytes the file must have now.
save_markdown_edit() {
  open_markdown memo.md
  type_at_end "$MD_WIN" "$1"
  xdotool key ctrl+s
  wait_log app 'save:in-place ' 1 || fail "Ctrl+S did not save in place"
  MD_SAVED=$E2E_WORK/saved.md
  { cat "$E2E_MD_FIXTURE"; printf '%s' "$1"; } >"$MD_SAVED"
  cmp "$MD_DOC" "$MD_SAVED" || fail "memo.md does not hold the saved edit"
}

# answer_save_panel <log> <file name>: GTK's save panel (a window named after the program)
# writes under that name in the folder it opened in.
answer_save_panel() {
  local panel
  # Away from any menu: the tooltips of its entries are windows named after the program too.
  xdotool mousemove 300 600
  sleep 1
  panel=$(wait_window '^kavu-suite$') ||
    fail "no save panel: $(grep -E 'save:|rror' "$E2E_WORK/$1.log" | tail -n 4)"
  sleep 2
  focus_window "$panel"
  xdotool key ctrl+a
  xdotool type --delay 40 "$2"
  xdotool key Return
}

# export_markdown <y> <file name>: the Markdown title row's Export button, then the menu entry at
# height <y> of the window; the save panel writes the export under that name.
export_markdown() {
  xdotool mousemove --window "$MD_WIN" 1149 21 click 1
  sleep 1
  xdotool mousemove --window "$MD_WIN" 1109 "$1" click 1
  answer_save_panel app "$2"
  wait_log app 'save:(export|as|cancel|error) ' 1 || fail "the panel's answer did not reach the page"
  wait_log app 'save:export ' 1 || fail "the export was not written: $(grep -E 'save:' "$E2E_WORK/app.log" | tail -n 3)"
}

# save_in_place_again <window> <file> <want>: Ctrl+S at the end of the text saves <file> in place
# (the run's second in-place save, after an export) and the file then holds exactly <want>.
save_in_place_again() {
  local last
  focus_window "$1"
  xdotool mousemove --window "$1" 300 400 click 1
  xdotool key ctrl+End ctrl+s
  wait_log app 'save:in-place ' 2 || fail "Ctrl+S after the export did not save in place"
  last=$(grep 'save:in-place ' "$E2E_WORK/app.log" | tail -n 1)
  grep -qF "/$(basename "$2")\"" <<<"$last" || fail "Ctrl+S after the export went elsewhere: $last"
  cmp "$2" "$3" || fail "$(basename "$2") does not hold the last edit"
}
