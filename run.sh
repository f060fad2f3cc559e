#!/usr/bin/env bash
# Installs what is missing, builds the system and runs the demo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
exec scripts/demo.sh build/default/bin
