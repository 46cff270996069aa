# Shared steps of the end-to-end scripts that drive the real application on a virtual display.
# Source it after `set -euo pipefail`; call `e2e_enter <seconds> "$@"` first: outside a session it
# re-runs the script under a private D-Bus session and X server, killed after <seconds>.

e2e_enter() {
  local limit=$1
  shift
  if [ -z "${KAVU_E2E_INSIDE:-}" ]; then
    export KAVU_E2E_INSIDE=1
    local exe
    exe=$(realpath "$1")
    shift
    exec timeout "$limit" dbus-run-session -- xvfb-run -a -s "-screen 0 ${E2E_SCREEN:-1400x900x24}" \
      "$0" "$exe" "$@"
  fi
}

# A scratch home with the XDG folders inside it, removed on exit with every process started
# through e2e_spawn.
e2e_scratch_home() {
  E2E_WORK=$(mktemp -d)
  E2E_PIDS=()
  trap e2e_cleanup EXIT
  # Xvfb has no GL: without this, WebKit composites into nothing and the pages stay blank.
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 KAVU_WEB_CONSOLE=1
  # No update check may leave the machine: the first is a day away and would go to loopback.
  export KAVU_UPDATE_FIRST_SECS=86400 KAVU_UPDATE_BASE_RUNTIME=https://127.0.0.1:9
  export HOME=$E2E_WORK/home XDG_DATA_HOME=$E2E_WORK/home/data XDG_CACHE_HOME=$E2E_WORK/home/cache \
    XDG_CONFIG_HOME=$E2E_WORK/home/config
  mkdir -p "$HOME"
}

e2e_cleanup() {
  local p
  for p in "${E2E_PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$E2E_WORK"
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
  echo "FAIL: $*" >&2
  local f
  for f in "$E2E_WORK"/*.log; do
    [ -e "$f" ] || continue
    echo "--- $f" >&2
    tail -n 40 "$f" >&2 || true
  done
  exit 1
}

window_named() { xdotool search --name "$1" 2>/dev/null | head -n 1; }

# wait_window <title-regex>: prints the first window whose title matches, within 20 s.
wait_window() {
  local w
  for _ in $(seq 1 200); do
    w=$(window_named "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}

# quit_app <pid>: a quit request (SIGINT); fails when the process still runs after 5 s.
quit_app() {
  kill -INT "$1" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# stop_app <pid>: a quit request, then a kill when it is not heard.
stop_app() { quit_app "$1" || kill -9 "$1" 2>/dev/null || true; }
