#!/usr/bin/env bash
# The Markdown editor in the real application on the Markdown benchmark's 100,000-line document,
# against CodeMirror 6 alone showing the same file in Debian's WebKitGTK MiniBrowser, in the same
# run on the same virtual display: time from the command line to the first painted text.
#   suite:    kavu-suite big.md            (a fresh start: the document's window, its editor)
#   anchor:   MiniBrowser cm-alone.html    (bench/startup/cm-alone.html with the bundle of
#                                           web/editors-src/md/bench/cm-alone.js and the file)
# "Painted text" is read off the screen, the same way for both: first_text (beside this script)
# polls the window's left half below its top bar, where both show the document's first lines,
# and gives the first moment from which the screen keeps at least 90 % of the glyph edges it
# shows once settled (the suite's live preview, on the right, is outside the measured part).
# Usage (from the repository's root, after a build):
#   bench/startup/md_first_text.sh [--runs N] [build/apps/kavu-suite/kavu-suite]
# It starts its own session bus and X server and removes its scratch home when it ends. This is
# a measurement, not a test: nothing runs it but you.
set -euo pipefail

runs=3
exe=
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) exe=$1; shift ;;
  esac
done
here=$(dirname "$(realpath "$0")")
root=$(cd "$here/../.." && pwd)
exe=$(realpath "${exe:-$root/build/apps/kavu-suite/kavu-suite}")
minibrowser=${KAVU_BENCH_MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
esbuild=$root/web/editors-src/md/node_modules/.bin/esbuild
[ -x "$exe" ] || { echo "no application at $exe (build it first)" >&2; exit 2; }
[ -x "$minibrowser" ] || { echo "no MiniBrowser at $minibrowser (libwebkit2gtk-4.1-0)" >&2; exit 2; }
[ -x "$esbuild" ] || { echo "no $esbuild: build the front end first (scripts/build.sh)" >&2; exit 2; }

. "$here/lib.sh"
bench_enter $((300 + runs * 2 * 150)) "$0" --runs "$runs" "$exe"
bench_session

# ------------------------------------------------------------------ the two sides

big=$work/big.md
node "$here/markdown-100k.mjs" >"$big"
cm=$work/cm
mkdir -p "$cm"
"$esbuild" "$root/web/editors-src/md/bench/cm-alone.js" --bundle --minify --format=iife \
  --log-level=warning --outfile="$cm/cm.js"
cp "$here/cm-alone.html" "$cm/"
cp "$big" "$cm/doc.md"
baseline=("$minibrowser" --enable-write-console-messages-to-stdout=true
  --allow-file-access-from-file-urls=true "file://$cm/cm-alone.html")
probe=$work/first_text
cc -O2 -o "$probe" "$here/first_text.c" -lX11

# ------------------------------------------------------------------ measuring

declare -a app_ms base_ms base_beacon_ms

# The first visible top-level window of the process tree under <pid>, as "X Y WIDTH HEIGHT", within
# 90 s. The suite shows the document in its own window; when the machine is too slow for the
# launch delay the home opens beside it, and the window named after the file is the one.
window_of() {
  local pid=$1 name=$2 id p
  for _ in $(seq 1 900); do
    for p in $(tree_pids "$pid"); do
      for id in $(xdotool search --onlyvisible --pid "$p" 2>/dev/null); do
        if [ -z "$name" ] || xdotool getwindowname "$id" 2>/dev/null | grep -q -- "$name"; then
          xdotool getwindowgeometry --shell "$id" | awk -F= '
            $1 == "X" { x = $2 } $1 == "Y" { y = $2 } $1 == "WIDTH" { w = $2 } $1 == "HEIGHT" { h = $2 }
            END { print x, y, w, h }'
          return 0
        fi
      done
    done
    sleep 0.1
  done
  echo "no window of $pid within 90 s" >&2
  return 1
}

# first_painted <t0> <X Y W H>: milliseconds from t0 to the first painted text in the window's
# left half below its top 160 pixels (the suite's tab strip and ribbon; the same cut for both).
first_painted() {
  local t0=$1 x y w h out
  read -r x y w h <<<"$2"
  out=$("$probe" "$((x + 8))" "$((y + 160))" "$((w / 2 - 16))" "$((h - 180))" --settle 4 --limit 120) ||
    { echo "no settled text on the screen: $out" >&2; return 1; }
  ms_between "$t0" "${out%% *}"
}

run_app() {
  local log=$work/app-$1.log geometry ms
  launch "$log" "$exe" "$big"
  local t0=$LAUNCH_T0 pid=$LAUNCH_PID
  geometry=$(window_of "$pid" "")
  ms=$(first_painted "$t0" "$geometry")
  stop "$pid" INT
  (($1)) || return 0
  app_ms+=("$ms")
  echo "  run $1 suite:       first text $ms ms, load $(load_now)"
}

run_baseline() {
  local log=$work/base-$1.log geometry ms beacon
  launch "$log" "${baseline[@]}"
  local t0=$LAUNCH_T0 pid=$LAUNCH_PID
  geometry=$(window_of "$pid" "")
  ms=$(first_painted "$t0" "$geometry")
  beacon=$(wait_line "$log" '\[kavu-bench\] painted')
  stop "$pid" TERM
  (($1)) || return 0
  base_ms+=("$ms")
  base_beacon_ms+=("$(ms_between "$t0" "$beacon")")
  echo "  run $1 MiniBrowser: first text $ms ms (its page's own mark after two frames:" \
    "$(ms_between "$t0" "$beacon") ms), load $(load_now)"
}

echo "Markdown, 100,000 lines ($(wc -c <"$big") bytes): command line -> first painted text"
echo "suite:    $exe $big"
echo "baseline: ${baseline[*]}"
echo "machine:  $(nproc) cores, load average $(load_now) at the start"
alternate "$runs"
echo
read -r am amin amax <<<"$(stats "${app_ms[@]}")"
read -r bm bmin bmax <<<"$(stats "${base_ms[@]}")"
read -r rm rmin rmax <<<"$(ratio_stats "${app_ms[@]}" -- "${base_ms[@]}")"
echo "median (min-max) over $runs runs, after one warm-up each"
echo "first painted text: suite $am ms ($amin-$amax), CodeMirror 6 alone $bm ms ($bmin-$bmax)," \
  "ratio of the medians $(awk -v a="$am" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')," \
  "ratio of each run's pair $rm ($rmin-$rmax)"
echo "machine:  load average $(load_now) at the end"
