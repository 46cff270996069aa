#!/usr/bin/env bash
# Start-up, memory and idle cost of the real application, each against Debian's WebKitGTK
# MiniBrowser showing the same home page from a file:// copy of the served tree, measured in the
# same run on the same virtual display:
#   1. process start -> the home page's load event, and -> "[kavu-app] bridge:ready"
#   2. PSS, RSS and USS of the whole process tree (UI, web and network processes) after the load
#   3. CPU time of the whole process tree while the home window and one Markdown document window
#      stay untouched, as a percentage of one core
# Usage (from the repository's root, after a Release build):
#   bench/startup/startup_bench.sh [--runs N] [--idle SECONDS] [build/apps/kavu-suite/kavu-suite]
# (--idle 0 leaves the idle part out.)
# It starts its own session bus and X server and removes its scratch home when it ends.
set -euo pipefail

runs=5
idle_seconds=60
settle_seconds=3
exe=
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --idle) idle_seconds=$2; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exe=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
exe=$(realpath "${exe:-$root/build/apps/kavu-suite/kavu-suite}")
webroot=${KAVU_BENCH_WEBROOT:-$(dirname "$exe")/../../webroot}
minibrowser=${KAVU_BENCH_MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
[ -x "$exe" ] || { echo "no application at $exe (build it first)" >&2; exit 2; }
[ -f "$webroot/index.html" ] || { echo "no served tree at $webroot" >&2; exit 2; }
[ -x "$minibrowser" ] || { echo "no MiniBrowser at $minibrowser (libwebkit2gtk-4.1-0)" >&2; exit 2; }

. "$root/bench/startup/lib.sh"
bench_enter $((600 + runs * 2 * 90 + idle_seconds)) "$0" --runs "$runs" --idle "$idle_seconds" "$exe"
bench_session

# The baseline's copy: root-relative addresses made relative (file:// has no site root), a
# history shim so the page's own "replace the address with /" does not throw on file:// (the
# served page goes on to draw its home view after it), and the load beacon on the console.
copy=$work/copy
cp -r "$webroot" "$copy"
sed -i -E 's#(src|href)="/#\1="./#g' "$copy/index.html"
beacon='<script>(() => { const replace = history.replaceState.bind(history);
history.replaceState = (state, title, url) => { try { replace(state, title, url); } catch (e) { replace(state, title); } };
addEventListener("load", () => console.log("[kavu-bench] load")); })();</script>'
awk -v beacon="$beacon" '{ print } /<head>/ && !done { print beacon; done = 1 }' \
  "$copy/index.html" >"$copy/index.html.new"
mv "$copy/index.html.new" "$copy/index.html"
baseline_url="file://$copy/index.html"
baseline=("$minibrowser" --enable-write-console-messages-to-stdout=true
  --allow-file-access-from-file-urls=true --allow-universal-access-from-file-urls=true
  "$baseline_url")

printf '# %s\n' "$work/doc.md" "" "Idle document." >"$work/doc.md"

# ------------------------------------------------------------------ processes

# Whole-tree memory as "<pss kB> <rss kB> <uss kB> <processes>". PSS and USS depend on which
# other processes map the same library pages (other WebKit programs on the machine included), so
# on a shared machine they move from run to run; RSS does not.
tree_memory() {
  local p files=()
  for p in $(tree_pids "$1"); do files+=("/proc/$p/smaps_rollup"); done
  awk '/^Pss:/ { pss += $2 } /^Rss:/ { rss += $2 } /^Private_(Clean|Dirty):/ { uss += $2 }
       FNR == 1 { n++ } END { printf "%d %d %d %d\n", pss, rss, uss, n }' "${files[@]}" 2>/dev/null
}

# Whole-tree CPU ticks by pid, "pid ticks name" a line; reaped children count through
# cutime/cstime.
tree_ticks() {
  local p rest f name
  for p in $(tree_pids "$1"); do
    { read -r rest <"/proc/$p/stat"; } 2>/dev/null || continue
    name=${rest#*(}
    name=${name%)*}
    rest=${rest##*) }
    read -ra f <<<"$rest"
    echo "$p $((f[11] + f[12] + f[13] + f[14])) ${name// /_}"
  done
}

# ------------------------------------------------------------------ measuring

app_load='\[fw\] load-finished kavu://'
app_ready='\[kavu-app\] bridge:ready'
base_load='\[kavu-bench\] load'

declare -a app_load_ms app_ready_ms app_pss app_rss app_uss base_load_ms base_pss base_rss base_uss

# run_app <n>: one start of the suite, its times and memory appended unless n is 0 (warm-up).
run_app() {
  local log=$work/app-$1.log load ready mem
  launch "$log" "$exe"
  local t0=$LAUNCH_T0 pid=$LAUNCH_PID
  load=$(wait_line "$log" "$app_load")
  ready=$(wait_line "$log" "$app_ready")
  sleep "$settle_seconds"
  mem=$(tree_memory "$pid")
  stop "$pid" INT
  (($1)) || return 0
  app_load_ms+=("$(ms_between "$t0" "$load")")
  app_ready_ms+=("$(ms_between "$t0" "$ready")")
  read -r pss rss uss nproc <<<"$mem"
  app_pss+=("$pss")
  app_rss+=("$rss")
  app_uss+=("$uss")
  echo "  run $1 suite:       load $(tail1 app_load_ms) ms, bridge:ready $(tail1 app_ready_ms) ms," \
    "PSS $((pss / 1024)) MiB, RSS $((rss / 1024)) MiB, USS $((uss / 1024)) MiB in $nproc processes," \
    "load $(load_now)"
}

run_baseline() {
  local log=$work/base-$1.log load mem
  launch "$log" "${baseline[@]}"
  local t0=$LAUNCH_T0 pid=$LAUNCH_PID
  load=$(wait_line "$log" "$base_load")
  sleep "$settle_seconds"
  mem=$(tree_memory "$pid")
  stop "$pid" TERM
  (($1)) || return 0
  base_load_ms+=("$(ms_between "$t0" "$load")")
  read -r pss rss uss nproc <<<"$mem"
  base_pss+=("$pss")
  base_rss+=("$rss")
  base_uss+=("$uss")
  echo "  run $1 MiniBrowser: load $(tail1 base_load_ms) ms," \
    "PSS $((pss / 1024)) MiB, RSS $((rss / 1024)) MiB, USS $((uss / 1024)) MiB in $nproc processes," \
    "load $(load_now)"
}

tail1() {
  local -n list=$1
  echo "${list[-1]}"
}

# report <label> <unit> <divisor> <suite values> -- <baseline values>
report() {
  local label=$1 unit=$2 div=$3
  shift 3
  local a=() b=()
  while (($#)) && [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  read -r am amin amax <<<"$(stats "${a[@]}")"
  if ((${#b[@]})); then
    read -r bm bmin bmax <<<"$(stats "${b[@]}")"
    awk -v l="$label" -v u="$unit" -v d="$div" -v am="$am" -v amin="$amin" -v amax="$amax" \
      -v bm="$bm" -v bmin="$bmin" -v bmax="$bmax" 'BEGIN {
      printf "%-26s suite %8.1f %s (%.1f-%.1f)   MiniBrowser %8.1f %s (%.1f-%.1f)   ratio %.2f\n",
        l, am / d, u, amin / d, amax / d, bm / d, u, bmin / d, bmax / d, am / bm }'
  else
    awk -v l="$label" -v u="$unit" -v d="$div" -v am="$am" -v amin="$amin" -v amax="$amax" \
      'BEGIN { printf "%-26s suite %8.1f %s (%.1f-%.1f)\n", l, am / d, u, amin / d, amax / d }'
  fi
}

# cpu_percent <before file> <after file> <seconds>: the tree's share of one core, then the share
# of each process name.
cpu_percent() {
  awk -v s="$3" -v hz="$(getconf CLK_TCK)" 'NR == FNR { before[$1] = $2; next }
    { d = $2 - ($1 in before ? before[$1] : 0); used += d; by[$3] += d }
    END { printf "%.2f", used / hz / s * 100
          for (n in by) printf " %s:%.2f", n, by[n] / hz / s * 100 }' "$1" "$2"
}

echo "KAVU Suite start-up benchmark: $runs runs each, alternating, after one warm-up each"
echo "suite:    $exe"
echo "baseline: $minibrowser $baseline_url"
echo "machine:  $(nproc) cores, load average $(load_now) at the start"
# The executable carries the whole front end, first-use files included when no site was set.
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
loadable=$(size "$exe" 2>/dev/null | awk 'NR == 2 { print $1 + $2 }')
blob_hex=$(nm -S --defined-only "$exe" 2>/dev/null | awk '$4 == "kavu_embed_app_blob" { print $2 }')
blob="unknown (no symbols)"
[ -n "$blob_hex" ] && blob=$(mib "$((16#$blob_hex))")
echo "size:     $(mib "$(stat -c %s "$exe")") on disk, $(mib "${loadable:-0}") text and data," \
  "embedded front end $blob"

if ((runs > 0)); then
  alternate "$runs"

  echo
  echo "median (min-max) over $runs runs; memory ${settle_seconds} s after the load"
  report "start -> load event" ms 1 "${app_load_ms[@]}" -- "${base_load_ms[@]}"
  # Each run's suite against the MiniBrowser run right after it: a shared machine's load moves
  # both alike, so this ratio is steadier than the one of the medians.
  read -r rm rmin rmax <<<"$(ratio_stats "${app_load_ms[@]}" -- "${base_load_ms[@]}")"
  echo "start -> load event, ratio of each run's pair: median $rm ($rmin-$rmax)"
  report "start -> bridge:ready" ms 1 "${app_ready_ms[@]}" --
  report "PSS of the process tree" MiB 1024 "${app_pss[@]}" -- "${base_pss[@]}"
  report "RSS of the process tree" MiB 1024 "${app_rss[@]}" -- "${base_rss[@]}"
  report "USS of the process tree" MiB 1024 "${app_uss[@]}" -- "${base_uss[@]}"
fi

if ((idle_seconds <= 0)); then
  echo "machine:  load average $(load_now) at the end"
  exit 0
fi

# Idle: the suite with its home window and one document window, the baseline with the home page,
# both untouched over the same span.
echo
echo "idle: ${idle_seconds} s untouched; suite with home + ${work##*/}/doc.md windows"
launch "$work/idle-app.log" "$exe"
app_pid=$LAUNCH_PID
wait_line "$work/idle-app.log" "$app_ready" >/dev/null
# A second start hands the document to the running instance and ends.
timeout 30 "$exe" "$work/doc.md" >"$work/idle-second.log" 2>&1 ||
  { echo "the second start did not hand over the document:" >&2; cat "$work/idle-second.log" >&2; exit 1; }
wait_line "$work/idle-app.log" "$app_load" 2 >/dev/null
wait_line "$work/idle-app.log" "$app_ready" 2 >/dev/null
launch "$work/idle-base.log" "${baseline[@]}"
base_pid=$LAUNCH_PID
wait_line "$work/idle-base.log" "$base_load" >/dev/null
sleep 5
read -r pss rss uss nproc <<<"$(tree_memory "$app_pid")"
echo "suite with two windows: PSS $((pss / 1024)) MiB, RSS $((rss / 1024)) MiB, USS $((uss / 1024)) MiB" \
  "in $nproc processes"
tree_ticks "$app_pid" >"$work/app-before"
tree_ticks "$base_pid" >"$work/base-before"
t0=$EPOCHREALTIME
sleep "$idle_seconds"
tree_ticks "$app_pid" >"$work/app-after"
tree_ticks "$base_pid" >"$work/base-after"
span=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
read -r app_cpu app_parts <<<"$(cpu_percent "$work/app-before" "$work/app-after" "$span")"
read -r base_cpu base_parts <<<"$(cpu_percent "$work/base-before" "$work/base-after" "$span")"
printf '%-26s suite %6s %% of one core   MiniBrowser %6s %% of one core   (aim: suite below 1 %%)\n' \
  "idle CPU over ${span} s" "$app_cpu" "$base_cpu"
echo "  by process: suite ${app_parts:-none}; MiniBrowser ${base_parts:-none}"
grep -v -E "$app_load|$app_ready|CONSOLE LOG" "$work/idle-app.log" | tail -n 5 | sed 's/^/  suite said: /' || true
stop "$base_pid" TERM
stop "$app_pid" INT
echo "machine:  load average $(load_now) at the end"
