#!/usr/bin/env bash
# Runs a command on a private virtual X server:
#   xvfb-session.sh <WxHxD> <command...>
# The server picks a free display number itself and reports it (-displayfd), so tests started
# side by side never race for one number the way `xvfb-run -a` does.
set -euo pipefail

screen=$1
shift
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$number_file"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -s "$number_file" ] && break
  kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
number=$(head -n 1 "$number_file")
[ -n "$number" ] || { echo "Xvfb reported no display within 10 s" >&2; exit 1; }

status=0
DISPLAY=:$number "$@" || status=$?
exit "$status"
