#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
cmake --preset asan
cmake --build --preset asan -j "$jobs"
# Many tests mostly wait on the programs they drive: two more than the
# cores keeps the cores busy (on two cores 9 minutes instead of 13).
ctest --preset asan -j "$((jobs + 2))" "$@"
