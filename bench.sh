#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them, or only the
# one named first (./bench.sh chat_bench). Other arguments go to every
# benchmark run (for example --benchmark_filter=Pool).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
one=
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  one=${1%.cpp}
  shift
fi
cmake --preset bench
if [ -n "$one" ]; then
  cmake --build --preset bench -j "$(nproc)" --target "$one"
else
  cmake --build --preset bench -j "$(nproc)"
fi
status=0
for b in build/bench/bench/*_bench; do
  [ -x "$b" ] || continue
  [ -z "$one" ] || [ "$(basename "$b")" = "$one" ] || continue
  echo "== $(basename "$b")"
  start=$SECONDS
  (cd build/bench/bin && "../bench/$(basename "$b")" "$@") || status=1
  echo "== $(basename "$b") took $((SECONDS - start)) s"
done
echo "== all took $SECONDS s"
exit $status
