# Shared by the start-up benchmarks (sourced, not run): the private session they run in, the
# processes they start and time, and the figures they print.

# bench_enter <time limit in seconds> "$0" <arguments...>: re-runs the calling script inside its
# own session bus and 1400x900 virtual display, within the limit; returns in that inner run.
bench_enter() {
  local limit=$1
  shift
  if [ -z "${KAVU_BENCH_INSIDE:-}" ]; then
    export KAVU_BENCH_INSIDE=1
    exec timeout "$limit" dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$@"
  fi
}

# bench_session: a scratch home in $work (removed at the end, with every process still running
# that was started through `launch`), the page console on standard output.
bench_session() {
  work=$(mktemp -d)
  started=()
  trap bench_cleanup EXIT
  # Xvfb has no GL: without this, WebKit composites into nothing and the pages stay blank.
  export WEBKIT_DISABLE_COMPOSITING_MODE=1 KAVU_WEB_CONSOLE=1
  export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache \
    XDG_CONFIG_HOME=$work/home/config XDG_STATE_HOME=$work/home/state
  mkdir -p "$HOME"
  # Services the session bus starts on request (portals, accessibility) must find the display,
  # or both browsers wait on their retries.
  command -v dbus-update-activation-environment >/dev/null &&
    dbus-update-activation-environment DISPLAY XAUTHORITY 2>/dev/null || true
}

bench_cleanup() {
  local p
  for p in "${started[@]}"; do
    kill_tree "$p"
  done
  rm -rf "$work"
}

# The machine's load averages (1, 5, 15 minutes), as uptime prints them.
load_now() { cut -d' ' -f1-3 /proc/loadavg; }

# Every line a process writes, prefixed with the wall clock when it arrived.
stamp() {
  local line
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done
}

# launch <log> <command...>: starts it with both streams stamped into <log>; its start time is in
# LAUNCH_T0 and its pid in LAUNCH_PID. The stamper reads through a pipe of its own, so it is no
# part of the measured process tree.
launch() {
  local log=$1 fifo=$1.pipe
  shift
  rm -f "$fifo"
  mkfifo "$fifo"
  : >"$log"
  stamp <"$fifo" >>"$log" &
  LAUNCH_T0=$EPOCHREALTIME
  "$@" >"$fifo" 2>&1 &
  LAUNCH_PID=$!
  started+=("$LAUNCH_PID")
}

# wait_line <log> <extended-regex> [nth]: prints the stamp of the nth matching line, within 90 s.
wait_line() {
  local log=$1 pattern=$2 nth=${3:-1} line
  for _ in $(seq 1 3000); do
    line=$(grep -E -- "$pattern" "$log" | sed -n "${nth}p" || true)
    [ -n "$line" ] && { echo "${line%% *}"; return 0; }
    sleep 0.03
  done
  echo "no line like '$pattern' in $log within 90 s; its last lines:" >&2
  tail -n 30 "$log" >&2
  return 1
}

# ms_between <epoch seconds> <epoch seconds>: the span in milliseconds.
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

# The pid and its descendants, from /proc.
tree_pids() {
  local stat pid rest
  declare -A kids=()
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue
    pid=${rest%% *}
    rest=${rest##*) }
    rest=${rest#* }
    kids[${rest%% *}]+=" $pid"
  done
  local queue=("$1") out=() p
  while ((${#queue[@]})); do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    [ -d "/proc/$p" ] || continue
    out+=("$p")
    # shellcheck disable=SC2206
    queue+=(${kids[$p]:-})
  done
  echo "${out[@]}"
}

kill_tree() {
  local p
  for p in $(tree_pids "$1"); do kill -9 "$p" 2>/dev/null || true; done
}

# stop <pid> <signal>: a polite request, then whatever of its tree is left is killed after 10 s.
stop() {
  local pids p
  pids=$(tree_pids "$1")
  kill "-$2" "$1" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  for p in $pids; do kill -9 "$p" 2>/dev/null || true; done
  wait "$1" 2>/dev/null || true
  # Its pid may be reused from now on: the clean-up must not reach it.
  local kept=()
  for p in "${started[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  started=("${kept[@]}")
}

# alternate <runs>: one warm-up start of each side, then the caller's run_app and run_baseline in
# turn, so that both meet the same moments of the machine's load.
alternate() {
  local i
  run_app 0
  run_baseline 0
  for ((i = 1; i <= $1; i++)); do
    run_app "$i"
    run_baseline "$i"
  done
}

# stats <values...>: "median min max".
stats() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s %s %s\n", m, v[1], v[NR] }'
}

# ratio_stats <numerators> -- <denominators>: "median min max" of the runs' own ratios (run i of
# the one against run i of the other, both taken at the same moment of the machine's load).
ratio_stats() {
  local a=() b=() r=() i
  while (($#)) && [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for i in "${!a[@]}"; do r+=("$(awk -v x="${a[$i]}" -v y="${b[$i]}" 'BEGIN { printf "%.3f", x / y }')"); done
  stats "${r[@]}"
}
