#!/usr/bin/env bash
# The demo: a fresh install folder with a program folder made from the
# build, the service stand-in on loopback and the host stand-in against it.
# The host starts the core, answers its dispatch requests for a few seconds
# and stops it. It says what happens and leaves the folder for a person to
# look at.
set -euo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR}" && pwd)
install=$(mktemp -d "${TMPDIR:-/tmp}/zvdemo-XXXXXX")
program="$install/program"

# What the core's start needs: its libraries and the SQLite agent in the
# program folder, and the template of the system database (an empty SQLite
# database) in the install folder's "Template" folder.
make_install() {
  mkdir -p "$1/program" "$1/Template"
  cp "$bin"/zvhost "$bin"/zvservice "$bin"/*.so "$1/program"/ 2>/dev/null || true
  : >"$1/Template/SysEnv.db"
}

show_log() {
  if [ -f "$1/vevevidav.log" ]; then
    iconv -f GBK -t UTF-8 "$1/vevevidav.log" | sed 's/^/  /'
  else
    echo "  (no log)"
  fi
}

make_install "$install"

port=18001
echo "demo: install folder $install"
echo "demo: starting the service stand-in on 127.0.0.1:$port"
"$program/zvservice" --port "$port" --run-ms 6000 >"$install/zvservice.out" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
sleep 0.2

echo "demo: starting the host stand-in for 3 seconds: it starts the core, runs its passes and stops it"
"$program/zvhost" --program-folder "$program" --run-ms 3000 | sed 's/^/  /' || true

kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
echo "demo: the service stand-in said:"
sed 's/^/  /' "$install/zvservice.out"
echo "demo: the log of the system:"
show_log "$program"
if [ -f "$install/SysEnv.db" ]; then
  echo "demo: the core made the system database $install/SysEnv.db from its template"
fi

# The same start in a program folder without the SQLite agent: the core
# refuses to start and says why in its log.
broken="$install/without-agent"
make_install "$broken"
rm -f "$broken/program/libsqlagent.so"
echo "demo: the host stand-in again, in a program folder without the SQLite agent"
"$broken/program/zvhost" --program-folder "$broken/program" --run-ms 1000 | sed 's/^/  /' || true
echo "demo: its log:"
show_log "$broken/program"

echo "demo: done; the program folder is left at $program"
