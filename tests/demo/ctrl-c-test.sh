#!/usr/bin/env bash
# Ctrl+C on the X demo, as a terminal sends it: SIGINT to the demo's whole
# process group once both chat windows are up. The demo must end within
# its bound with status 130, its last line saying it was stopped, no line
# claiming the windows were closed, and nothing of its install running.
#   ctrl-c-test.sh BIN_DIR
set -euo pipefail
bin=$(cd "${1:?usage: ctrl-c-test.sh BIN_DIR}" && pwd)
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
# How long the windows may take to come up on a loaded machine, and how
# long the demo may take to end once told.
up_s=240 end_s=20
out=$(mktemp "${TMPDIR:-/tmp}/zvdemo-ctrl-c-XXXXXX")
problem() {
  echo "ctrl-c test: $*"
  echo "ctrl-c test: the demo's output ($out):"
  sed 's/^/  /' "$out"
  exit 1
}

# Job control: the demo runs in a process group of its own, as a command a
# terminal started, and takes SIGINT (a job without it would ignore it).
set -m
env -u DISPLAY ZV_DEMO_REMOVE=1 "$scripts/demo-desktop.sh" "$bin" --x11 >"$out" 2>&1 &
demo=$!
set +m
ended() { ! kill -0 "$demo" 2>/dev/null; }

end=$((SECONDS + up_s))
until grep -q "Ctrl+C ends the demo" "$out"; do
  ended && problem "the demo ended before its windows were up"
  if [ "$SECONDS" -gt "$end" ]; then
    kill -KILL -- "-$demo" 2>/dev/null || true
    problem "gave up after $up_s s waiting for the demo's windows (\"Ctrl+C ends the demo\")"
  fi
  sleep 0.2
done
install=$(sed -n 's/^demo: step 8: the desktop, in //p' "$out")
[ -d "$install" ] || problem "no install folder named in the output"

kill -INT -- "-$demo"
start=$SECONDS
until ended; do
  if [ $((SECONDS - start)) -gt "$end_s" ]; then
    kill -KILL -- "-$demo" 2>/dev/null || true
    problem "the demo did not end within $end_s s of SIGINT to its process group"
  fi
  sleep 0.1
done
status=0
wait "$demo" || status=$?
[ "$status" = 130 ] || problem "the demo ended with status $status, not 130"
last=$(tail -n 1 "$out")
case "$last" in
  "demo: stopped by Ctrl+C in step 8h; the programs it started are ended") ;;
  *) problem "its last line is \"$last\"" ;;
esac
if grep -q "both windows are closed" "$out"; then problem "it said both windows were closed"; fi
for d in /proc/[0-9]*; do
  case "$(readlink "$d/exe" 2>/dev/null)" in
    "$install"/*) problem "pid ${d#/proc/} of its install still runs: $(readlink "$d/exe")" ;;
  esac
done
echo "ctrl-c test: the demo ended $((SECONDS - start)) s after SIGINT with status 130: \"$last\""
rm -rf -- "$install" "$out"
