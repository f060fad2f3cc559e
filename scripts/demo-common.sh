# What the demo's scripts share; they set bin (the build's program folder)
# and here (this folder) first, and port (the service's) before
# make_install.

# Into free_port: a UDP port that nothing has bound (the kernel's table of
# UDP sockets) and this demo has not taken yet, so that two demos can run
# at once.
taken=" "
free_udp_port() {
  local hex
  while :; do
    free_port=$((20000 + RANDOM % 40000))
    hex=$(printf '%04X' "$free_port")
    case "$taken" in *" $free_port "*) continue ;; esac
    if ! awk -v h=":$hex" '$2 ~ h"$" { found = 1 } END { exit !found }' /proc/net/udp /proc/net/udp6 2>/dev/null; then
      taken="$taken$free_port "
      return
    fi
  done
}

# What the core's start needs: its libraries and the SQLite agent in the
# program folder, and in the install folder's "Template" folder the
# repository's document templates and the template databases that the build
# made from their schema text. The settings name the hello server: the
# service stand-in.
make_install() {
  mkdir -p "$1/program" "$1/Template"
  cp "$bin"/zvhost "$bin"/zvservice "$bin"/*.so "$1/program"/ 2>/dev/null || true
  # The text engine's pinned fonts: hard links where the file system allows.
  mkdir -p "$1/program/fonts"
  cp -l "$bin"/fonts/* "$1/program/fonts"/ 2>/dev/null || cp "$bin"/fonts/* "$1/program/fonts"/
  cp "$here"/../templates/*.zv! "$1/Template"/
  cp "$bin"/../Template/*.db "$1/Template"/
  # The picture folders the build made beside its program folder.
  if [ -f "$bin/../picturefolders.txt" ]; then
    while IFS= read -r f; do
      if [ -n "$f" ]; then cp -r "$bin/../$f" "$1"/; fi
    done <"$bin/../picturefolders.txt"
  fi
  printf 'hello_server_host0=127.0.0.1\nhello_server_port=%s\n' "${port:-8001}" >"$1/program/zvsettings.ini"
}

# The page both demos clip: a news page whose text makes a digest. The dock
# digests a page to its blocks of text: from two neighbouring lines of more
# than 90 bytes with text in the three lines after them; a shorter page
# gets an empty digest. Its script is no text.
write_clip_page() {  # file
  cat >"$1" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>新闻</title><script>var track = 1;</script></head><body>
<p>今天的新闻: 城市的新图书馆开放了, 馆内有三十万册图书, 每天早上九点开门, 晚上九点关门。</p>
<p>市民可以免费办理借书证。</p>
<p>周末还有儿童读书会。</p>
<p>欢迎大家来参观。</p>


</body></html>
PAGE
}
# What a clip line of the host says.
clip_legend() {
  echo "demo: each clip as the host's dock hands it on: kind (2 the page's text digest, then 1 its HTML;"
  echo "  3 a selection, then 1 the page's HTML), the byte lengths of address, title and body, the body's start"
}

# Names the system's log of a program folder and shows its last lines,
# where a start or a refusal says why.
show_log() {
  if [ -f "$1/vevevidav.log" ]; then
    echo "demo: the system's log: $1/vevevidav.log ($(wc -l <"$1/vevevidav.log") lines), its last ones:"
    tail -n 3 "$1/vevevidav.log" | iconv -f GBK -t UTF-8 -c | sed 's/^/  /'
  else
    echo "demo: the system wrote no log in $1"
  fi
}

# The folders of a demo stay for a look until the user's next run of it
# removes them: only this user's own folders of that name, not a link, and
# none that a running demo holds (its lock) or, without a lock, where
# something changed in the last two minutes (a demo about to take its lock,
# or one of before the lock still at work).
remove_old_runs() {  # zvdemo | zvdesk
  local d
  for d in "${TMPDIR:-/tmp}/$1"-*; do
    [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ] || continue
    if [ -e "$d/.running" ]; then
      flock -n "$d/.running" true 2>/dev/null || continue
    elif [ -n "$(find "$d" -newermt '-2 minutes' -print -quit 2>/dev/null)" ]; then
      continue
    fi
    rm -rf -- "$d"
  done
}
# Holds the folder's lock (descriptor 9) while this demo and its programs run.
hold_folder() {
  exec 9>"$1/.running"
  flock -n 9
}

# Every wait of the demo has a bound: wait_s seconds (ZV_DEMO_WAIT, 60
# unless set), the hung host's watchdog its own. A wait that runs out says
# what it waited for; the reason stays in why for the last line.
wait_s=${ZV_DEMO_WAIT:-60}
why="" err_cmd=""
current_step=""
# The first command whose failure ends the demo, for a last line when no
# wait named a reason (functions inherit the trap).
set -E
trap '[ -n "$err_cmd" ] || err_cmd=$BASH_COMMAND' ERR
# A step's first line; a failure names the step.
step() {  # number text...
  current_step=$1
  shift
  echo "demo: step $current_step: $*"
}
# Says why the demo stops here; false, so that set -e ends it.
fail() {
  why=$*
  echo "demo: $why"
  return 1
}
# A pause that a signal ends at once: bash runs a trap while the wait
# builtin waits, not while a foreground sleep runs.
pause() {
  sleep "$1" &
  wait "$!"
}
# The last line of a demo that did not pass: the step and the reason, or
# Ctrl+C's.
exit_report() {  # status
  case "$1" in
    0) ;;
    130) echo "demo: stopped by Ctrl+C${current_step:+ in step $current_step}; the programs it started are ended" ;;
    143) echo "demo: stopped by SIGTERM${current_step:+ in step $current_step}; the programs it started are ended" ;;
    *) echo "demo: FAILED${current_step:+ in step $current_step} (status $1): ${why:-the command \"$err_cmd\" failed}" ;;
  esac
}

# Waits (at most wait_s) until the file has a line with the text; stops
# early when the program that writes it (pid, when given) has ended. On a
# failure it shows the file's last lines: the program's own reason.
wait_for() {  # file text [pid]
  local end=$((SECONDS + wait_s))
  why=""
  while [ "$SECONDS" -le "$end" ]; do
    if grep -qF -- "$2" "$1" 2>/dev/null; then return 0; fi
    if [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; then
      grep -qF -- "$2" "$1" 2>/dev/null && return 0
      why="the program writing $1 ended before it said \"$2\""
      echo "demo: $why; it said:"
      tail -n 5 "$1" | iconv -f GBK -t UTF-8 -c | sed 's/^/  /'
      return 1
    fi
    pause 0.1
  done
  why="gave up after $wait_s s waiting for \"$2\" in $1"
  echo "demo: $why; its last lines:"
  tail -n 5 "$1" 2>/dev/null | iconv -f GBK -t UTF-8 -c | sed 's/^/  /'
  return 1
}
# Polls a command until it succeeds, at most SECONDS; fails saying what it
# waited for.
wait_until() {  # seconds what command...
  local bound=$1 what=$2
  local end=$((SECONDS + bound))
  why=""
  shift 2
  while [ "$SECONDS" -le "$end" ]; do
    if "$@"; then return 0; fi
    pause 0.1
  done
  fail "gave up after $bound s waiting for $what" || return 1
}
# Conditions the waits poll.
no_file() { [ ! -e "$1" ]; }
picture_whole() { [ -f "$1" ] && identify "$1" >/dev/null 2>&1; }
# Ended, or a zombie.
gone() { ! [ -d "/proc/$1" ] || awk '{ exit !($3 == "Z") }' "/proc/$1/stat" 2>/dev/null; }
# Waits (at most wait_s) until a program this shell started has ended, and
# reaps it.
wait_gone() {  # pid name
  local end=$((SECONDS + wait_s))
  why=""
  while ! gone "$1"; do
    if [ "$SECONDS" -gt "$end" ]; then
      fail "$2 (pid $1) did not end within $wait_s s" || return 1
    fi
    pause 0.1
  done
  wait "$1" 2>/dev/null || true
}
# Ends the programs given and every program that runs from a folder of the
# install (a watchdog's new host, the companions), SIGKILL for those that
# have not gone after wait_s.
end_programs() {  # install pid...
  local folder=$1 d p end
  shift
  local all=("$@")
  for d in /proc/[0-9]*; do
    case "$(readlink "$d/exe" 2>/dev/null)" in "$folder"/*) all+=("${d#/proc/}") ;; esac
  done
  # (a host stopped in 8f takes its SIGTERM once it runs again)
  for p in "${all[@]}"; do kill "$p" 2>/dev/null && kill -CONT "$p" 2>/dev/null || true; done
  end=$((SECONDS + wait_s))
  for p in "${all[@]}"; do
    while ! gone "$p" && [ "$SECONDS" -le "$end" ]; do pause 0.1; done
    gone "$p" || kill -KILL "$p" 2>/dev/null || true
  done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
}

# A command that ends by itself, given wait_s to do it: killed after that,
# with the reason.
bounded() {  # name command...
  local name=$1 status=0
  why=""
  shift
  timeout -k 5 "$wait_s" "$@" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    fail "$name did not end within $wait_s s" || return 1
  fi
  return "$status"
}

# An X display of our own, on a number the server finds free itself
# (-displayfd): an Xvfb, or with "nested" an Xephyr window on the display
# DISPLAY names, of the size xdesktop_size says (1280x800 unless set). The
# desktop colour goes on its root (as a pixmap, which
# compositing managers take), picom over it. DISPLAY names it until
# stop_xdesktop. Fails when the server or picom is missing or does not
# come up.
xdesktop_pids=()
start_xdesktop() {  # bin [nested]
  local size=${xdesktop_size:-1280x800}
  local server=(Xvfb -screen 0 "${size}x24")
  if [ "${2:-}" = nested ]; then server=(Xephyr -screen "$size" -title "zvdemo: alice and bob" -no-host-grab); fi
  command -v "${server[0]}" >/dev/null 2>&1 && command -v picom >/dev/null 2>&1 || return 1
  local number n=""
  number=$(mktemp "${TMPDIR:-/tmp}/zvxdisplay.XXXXXX")
  "${server[@]}" -displayfd 3 -nolisten tcp -noreset 3>"$number" >/dev/null 2>&1 &
  xdesktop_pids+=("$!")
  # It writes the number once it takes clients.
  for _ in $(seq 1 300); do
    if [ "$(wc -l <"$number")" -ge 1 ]; then n=$(head -n 1 "$number"); break; fi
    kill -0 "${xdesktop_pids[0]}" 2>/dev/null || break
    pause 0.1
  done
  rm -f "$number"
  [ -n "$n" ] || return 1
  export DISPLAY=":$n"
  "$1/zvrootsetter" A56E3A || return 1
  picom --backend xrender --config /dev/null >/dev/null 2>&1 &
  xdesktop_pids+=("$!")
  # Until picom owns the screen's compositing selection.
  "$1/zvrootsetter" --compositor 20000 && kill -0 "${xdesktop_pids[1]}" 2>/dev/null
}
stop_xdesktop() {
  local p
  for p in "${xdesktop_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${xdesktop_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  xdesktop_pids=()
}
