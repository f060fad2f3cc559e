#!/usr/bin/env bash
# Installs what is missing, builds the system and runs the demo.
#   ./run.sh                       the whole demo, its windows in pictures
#   ./run.sh --x11 [--display :N]  alice and bob chatting in two windows on
#                                  an X display, until both are closed
set -euo pipefail
cd "$(dirname "$0")"
case "${1:-}" in
  "" | --x11) ;;
  *) echo "usage: ./run.sh [--x11 [--display :N]]"; exit 2 ;;
esac
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
if [ "${1:-}" = --x11 ]; then
  exec scripts/demo-desktop.sh build/default/bin "$@"
fi
exec scripts/demo.sh build/default/bin
