#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb with picom, the desktop
# colour on its root), as the tests that need one do; its status is the
# command's.
#   on-xdesktop.sh BIN_DIR COMMAND [ARGS...]
set -euo pipefail
bin=$(cd "${1:?usage: on-xdesktop.sh BIN_DIR COMMAND [ARGS...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo-common.sh"
trap stop_xdesktop EXIT
if ! start_xdesktop "$bin"; then
  echo "on-xdesktop: no X display: Xvfb or picom is missing or did not start"
  exit 1
fi
"$@"
