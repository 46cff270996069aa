#!/usr/bin/env bash
# The real application started with too little address space (`prlimit --as`, as a tight
# `ulimit -v` does): whatever runs out first (the context's thread, the runtime's workers, the web
# engine's reservations), the start ends with status 101 and one line that says so, never an abort.
# Run it alone; it starts its own session bus and X server:
#   tests/e2e/start_limits.sh build/apps/kavu-suite/kavu-suite
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
e2e_enter 240 "$@"

exe=$1
e2e_scratch_home

# On this kind of machine: 500 MiB stops the context, 700 MiB the runtime's workers and 3000 MiB
# the web engine, which wants several GiB of address space. Each must fail the start somewhere.
for mib in 500 700 3000; do
  log=$E2E_WORK/limit-$mib.log
  status=0
  timeout 60 prlimit --as=$((mib * 1024 * 1024)) "$exe" >"$log" 2>&1 || status=$?
  [ "$status" -eq 101 ] || fail "--as=${mib}MiB: the start ended with $status, not 101: $(tail -n 5 "$log")"
  # The context's thread that cannot start has a line of its own; every later failure says the
  # start failed.
  said='^(KAVU Suite 앱을 시작하지 못했습니다|unable to create thread with 8MiB stack): '
  grep -q -E "$said" "$log" || fail "--as=${mib}MiB: no start-up message: $(tail -n 5 "$log")"
  echo "PASS --as=${mib}MiB: $(grep -m1 -E "$said" "$log")"
done
