#!/usr/bin/env bash
# Runs the test suite several times in a row at two jobs under a background
# load of one busy thread per core (stress-ng), to show that no test needs
# a quiet machine. Expects the test build (./test.sh, or cmake --preset asan
# and a build); CTest's arguments (-R, -L, -E ...) pass through.
#   scripts/soak-tests.sh [-n RUNS] [CTEST ARGS...]     RUNS defaults to 5
# Prints each run's result and time and the load; the status is 0 when
# every run passed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
if [ "${1:-}" = -n ]; then
  runs=${2:?-n needs a number}
  shift 2
fi
command -v stress-ng >/dev/null 2>&1 || { echo "soak: stress-ng is missing (scripts/install-deps.sh)" >&2; exit 2; }
[ -d build/asan ] || { echo "soak: no test build in build/asan (./test.sh builds it)" >&2; exit 2; }

cores=$(nproc)
stress-ng --cpu "$cores" --cpu-method all --quiet &
load=$!
stop_load() {
  kill "$load" 2>/dev/null || true
  wait "$load" 2>/dev/null || true
}
trap stop_load EXIT
trap 'exit 130' INT TERM
echo "soak: $runs runs of ctest -j2 $*, under stress-ng --cpu $cores (pid $load)"

passed=0
for run in $(seq 1 "$runs"); do
  log=build/asan/soak-run-$run.log
  start=$(date +%s)
  if ctest --preset asan -j2 "$@" >"$log" 2>&1; then
    result=passed
    passed=$((passed + 1))
  else
    result=FAILED
  fi
  took=$(($(date +%s) - start))
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  echo "soak: run $run/$runs $result in $((took / 60))m$((took % 60))s: ${summary:-no summary}; load $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$result" = FAILED ]; then
    sed -n '/The following tests FAILED/,$p' "$log" | sed 's/^/  /'
    echo "  (the whole output: $log)"
  fi
done
echo "soak: $passed of $runs runs passed"
[ "$passed" = "$runs" ]
