#!/usr/bin/env bash
# Document windows as a user starts them, on the real desktop backend:
#   kavu-suite a.docx b.pdf   -> two document windows, no home window
#   kavu-suite c.md (again)   -> routed into the running instance, which
#                                opens a third window; no second process stays
#   SIGINT                    -> a quit request; no page has reported, so the
#                                application ends without asking
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/docwin_launch.sh build/apps/kavu-suite/kavu-suite [screenshot.png]
set -euo pipefail

if [ -z "${KAVU_E2E_INSIDE:-}" ]; then
  exe=$(realpath "$1")
  export KAVU_E2E_INSIDE=1
  exec timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1200x24" \
    "$0" "$exe" "${2:-}"
fi

exe=$1
shot=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache \
  XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
printf 'x' >"$work/a.docx"
printf 'x' >"$work/b.pdf"
printf '# c\n' >"$work/c.md"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Top-level windows of the suite with their titles.
doc_windows() { xwininfo -root -children | grep -c '"KAVU Suite"' || true; }
wait_for_windows() {
  for _ in $(seq 1 100); do
    [ "$(doc_windows)" -eq "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

"$exe" "$work/a.docx" "$work/b.pdf" >"$work/first.log" 2>&1 &
first=$!
wait_for_windows 2 || fail "expected two document windows, saw $(doc_windows)"
# The home window would come 600 ms after start; it must not.
sleep 1.5
[ "$(doc_windows)" -eq 2 ] || fail "a home window opened beside the documents"

timeout 20 "$exe" "$work/c.md" >"$work/second.log" 2>&1 || fail "the second launch failed"
wait_for_windows 3 || fail "the running instance did not open c.md"
[ "$(pgrep -c -f "^$exe" || true)" -eq 1 ] || fail "a second process is still running"
[ -n "$shot" ] && import -window root "$shot"

kill -INT "$first"
for _ in $(seq 1 50); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$first" 2>/dev/null; then
  kill -9 "$first"
  fail "the quit request did not end the application"
fi
echo "ok"
