#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them.
# Extra arguments go to every benchmark (for example --benchmark_filter=Pool).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset bench
cmake --build --preset bench -j "$(nproc)"
status=0
for b in build/bench/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  (cd build/bench/bin && "../bench/$(basename "$b")" "$@") || status=1
done
exit $status
