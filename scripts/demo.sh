#!/usr/bin/env bash
# The demo: a fresh install folder with a program folder made from the
# build, the service stand-in on loopback and the host stand-in against it.
# It says what happens and leaves the folder for a person to look at.
set -euo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR}" && pwd)
install=$(mktemp -d "${TMPDIR:-/tmp}/zvdemo-XXXXXX")
program="$install/program"
mkdir -p "$program"
cp "$bin"/zvhost "$bin"/zvservice "$bin"/*.so "$program"/ 2>/dev/null || true

port=18001
echo "demo: install folder $install"
echo "demo: starting the service stand-in on 127.0.0.1:$port"
"$program/zvservice" --port "$port" --run-ms 6000 >"$install/zvservice.out" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
sleep 0.2

echo "demo: starting the host stand-in for 3 seconds"
"$program/zvhost" --program-folder "$program" --run-ms 3000 | sed 's/^/  /'

kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
echo "demo: the service stand-in said:"
sed 's/^/  /' "$install/zvservice.out"
if [ -f "$program/vevevidav.log" ]; then
  echo "demo: the log of the system:"
  iconv -f GBK -t UTF-8 "$program/vevevidav.log" | sed 's/^/  /'
else
  echo "demo: the system wrote no log"
fi
echo "demo: done; the program folder is left at $program"
