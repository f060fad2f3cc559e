#!/usr/bin/env bash
# Installs what is missing, builds the system and runs the demo.
#   ./run.sh          the whole demo, its windows in pictures
#   ./run.sh --x11    the desktop's windows on the display DISPLAY names
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --x11 ] && [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: --x11 shows the windows on an X display, and DISPLAY names none"
  exit 2
fi
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
if [ "${1:-}" = --x11 ]; then
  exec scripts/demo-desktop.sh build/default/bin --x11
fi
exec scripts/demo.sh build/default/bin
