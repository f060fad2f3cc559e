#!/usr/bin/env bash
# The desktop: alice and bob, each a host with every companion (the hall,
# the HTTP tasks, the watchdog), the players and the clip dock, in a fresh
# install and a kernel-object namespace of its own, against the service
# stand-in with its HTTP side. Pictures go into the install folder of the
# host they show (desktop/*.png). It is the demo's step 8, told in 8a to 8h.
#   demo-desktop.sh BIN_DIR        8a to 8g headless, then 8h under an Xvfb of
#                                  its own: the two chat windows in a picture
#   demo-desktop.sh BIN_DIR --x11 [--display :N]
#                                  8h alone, on the display named, else in an
#                                  Xephyr window of its own on DISPLAY, else
#                                  on an Xvfb of its own; the windows stay for
#                                  the person to chat in until both are closed
#                                  (or Ctrl+C)
# ZV_DEMO_CLOSE=1 closes the two windows once their chat lines are checked,
# as the test that runs --x11 does.
set -euo pipefail
usage="usage: demo-desktop.sh BIN_DIR [--x11 [--display :N]]"
bin=$(cd "${1:?$usage}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
x11=0 display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) x11=1 ;;
    --display) display=${2:?$usage}; shift ;;
    --display=*) display=${1#--display=} ;;
    *) echo "$usage"; exit 2 ;;
  esac
  shift
done
if [ -n "$display" ] && [ "$x11" = 0 ]; then echo "$usage"; exit 2; fi
accounts="$here/../service/demo-accounts.txt"
source "$here/demo-common.sh"
# Room for two chat windows side by side, each with its emoticon picker.
xdesktop_size=1600x900
# A test's run (ZV_DEMO_REMOVE=1) leaves a person's folders alone.
if [ "${ZV_DEMO_REMOVE:-0}" != 1 ]; then remove_old_runs zvdesk; fi
install=$(mktemp -d "${TMPDIR:-/tmp}/zvdesk-XXXXXX")
hold_folder "$install"
say() { iconv -f UTF-8 -t GBK; }

# ZV_DEMO_REMOVE=1 (the test that runs this part) removes the folders after
# a run that went through.
pids=()
cleanup() {
  local status=$?
  trap '' INT TERM
  end_programs "$install" "${pids[@]}"
  stop_xdesktop
  if [ "${ZV_DEMO_REMOVE:-0}" = 1 ] && [ "$status" = 0 ]; then
    exec 9>&-
    rm -rf -- "$install"
  fi
  exit_report "$status"
}
trap cleanup EXIT
# Ctrl+C (or a kill) ends the programs and the display through cleanup.
trap 'exit 130' INT
trap 'exit 143' TERM

# The service with its HTTP side serving a 3 MiB file.
echo
step 8 "the desktop, in $install"
mkdir -p "$install/service/files"
cp "$bin"/zvservice "$bin"/libzvplatform.so "$install/service"/
head -c $((3 * 1024 * 1024)) /dev/urandom >"$install/service/files/film.bin"
# A person may chat on for as long as they like: under --x11 only the trap
# ends the service.
run_ms=(--run-ms 900000)
if [ "$x11" = 1 ]; then run_ms=(); fi
"$install/service/zvservice" --port 0 --http-port 0 --http-files "$install/service/files" "${run_ms[@]}" \
  --accounts "$accounts" >"$install/zvservice.out" 2>&1 &
service=$!
pids+=("$service")
wait_for "$install/zvservice.out" "listening on" "$service"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$install/zvservice.out" | head -n 1)
http_port=$(sed -n 's/.*http on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$install/zvservice.out" | head -n 1)
echo "demo: zvservice on 127.0.0.1:$port, its HTTP side on 127.0.0.1:$http_port serving film.bin (3 MiB)"

# An install with every program beside the core: the companions, the
# players, the clip dock and its browser bridge (the pinned fonts come with
# make_install).
desk_install() {  # name
  make_install "$install/$1"
  local p="$install/$1/program"
  cp "$bin"/socialhall "$bin"/httptasks "$bin"/sentinel "$p"/
  if [ -x "$bin/clipbridge" ]; then cp "$bin"/clipbridge "$p"/; fi
  printf 'sns_web_base_url=http://127.0.0.1:%s/compress_sns/\n' "$http_port" >>"$p/zvsettings.ini"
  mkdir -p "$install/$1/desktop"
}
declare -A host_pid
start_desk_host() {  # install run [zvhost options]: its input and output are RUN.in and RUN.out
  local name=$1 run=$2
  shift 2
  rm -f "$install/$run.in"
  mkfifo "$install/$run.in"
  free_udp_port
  ZV_KOBJ_NS="zvdesk-$$-$name" ZV_PICTURES="$install/$name/desktop" \
    "$install/$name/program/zvhost" --program-folder "$install/$name/program" --udp-port "$free_port" \
    --commands --quiet "$@" <"$install/$run.in" >"$install/$run.out" 2>&1 &
  pids+=("$!")
  host_pid[$run]=$!
}
out_of() { iconv -f GBK -t UTF-8 -c "$install/$1.out"; }
number_after() { out_of "$1" | sed -n "s/.*$2\([0-9]*\).*/\1/p" | tail -n 1; }
# A picture the hall writes on SIGUSR1, under the name given, once whole.
# The hall numbers its pictures 1, 2, ... in its life: counted here.
declare -A hall_shots
hall_shot() {  # host fd name
  hall_shots[$1]=$((${hall_shots[$1]:-0} + 1))
  local shot="$install/$1/desktop/socialhall-${hall_shots[$1]}.png"
  echo "desk socialhall shot" >&"$2"
  wait_until "$wait_s" "the hall of $1 to write $shot" picture_whole "$shot" || return 1
  mv "$shot" "$install/$1/desktop/$3"
  echo "demo: $install/$1/desktop/$3"
}

# The chat window a received chat opens in the hall, with its data asked.
hall_window() {  # host contact
  wait_for "$install/$1.out" "socialhall slot 200000 $2 state 1" "${host_pid[$1]}"
  wait_for "$install/$1.out" "socialhall slot 200013 $2" "${host_pid[$1]}"
}

presence_of() {  # name
  printf '%s\n' "presence open" "note own $1 的说明: 周末去爬山" "minispace own 1002 3 255 7 0 2 3 4 5 0" \
    "minipage 0 0 layout 1002 mode 0 $1 的小页: 春天的照片" "minipage 0 1 layout 1002 mode 0 $1 的小页: 山顶的风景" | say
}

# alice's and bob's hosts, runs alice$1 and bob$1 (their commands on
# descriptors 3 and 4), each with its companions, signed in (alice with
# the words $2 more), the other as its contact, told the other's presence.
# More words are zvhost options.
start_pair() {  # suffix alice's-sign-in-words [zvhost options]
  local sfx=$1 more=$2 who c
  shift 2
  for who in alice bob; do
    [ -d "$install/$who" ] || desk_install "$who"
    start_desk_host "$who" "$who$sfx" "$@"
  done
  exec 3>"$install/alice$sfx.in" 4>"$install/bob$sfx.in"
  for who in alice bob; do
    for c in socialhall httptasks sentinel; do
      wait_for "$install/$who$sfx.out" "zvhost: $c handshake (pid " "${host_pid[$who$sfx]}"
    done
  done
  printf '%s\n' "account 1:10001 alice" "signin server alice-demo$more" >&3
  printf '%s\n' "account 1:10002 bob" "signin server bob-demo" >&4
  for who in alice bob; do
    wait_for "$install/$who$sfx.out" "signed in at the server" "${host_pid[$who$sfx]}"
    wait_for "$install/$who$sfx.out" "players ready" "${host_pid[$who$sfx]}"
  done
  echo "contact 1:10002 $(number_after "bob$sfx" 'UDP port ') 4 1" >&3
  echo "contact 1:10001 $(number_after "alice$sfx" 'UDP port ') 4 1" >&4
  wait_for "$install/alice$sfx.out" "contact 1:10002" "${host_pid[alice$sfx]}"
  wait_for "$install/bob$sfx.out" "contact 1:10001" "${host_pid[bob$sfx]}"
  presence_of alice >&3
  presence_of bob >&4
  echo "announce 1:10002" >&3
  echo "announce 1:10001" >&4
  # The note the other set: a contact the service told of at the sign-in
  # may have heard an empty one before it was set.
  wait_for "$install/alice$sfx.out" "$(printf '2281 presence kind 1 from 1:10002: note "bob 的说明' | say)" \
    "${host_pid[alice$sfx]}"
  wait_for "$install/bob$sfx.out" "$(printf '2281 presence kind 1 from 1:10001: note "alice 的说明' | say)" \
    "${host_pid[bob$sfx]}"
  for kind in 2 3; do
    wait_for "$install/alice$sfx.out" "2281 presence kind $kind from 1:10002" "${host_pid[alice$sfx]}"
    wait_for "$install/bob$sfx.out" "2281 presence kind $kind from 1:10001" "${host_pid[bob$sfx]}"
  done
}

if [ "$x11" = 0 ]; then
  echo
  step 8a "alice and bob start, each with its companions, and sign in"
  # alice's sign-in is saved, for the watchdog's restart.
  start_pair "" " remember"
  for who in alice bob; do
    out_of "$who" | grep -E "handshake|players ready|sentinel keeps" | sed "s/^/  $who: /"
  done
  echo "presence save" >&3
  echo "demo: each told the other its note, mini space and two mini-page items (2281)"

  # 8b: a chat to bob opens his window; he answers in it.
  echo
  step 8b "alice's chat opens bob's chat window, and bob answers in it"
  echo "chat 1:10002 你好, bob! 周末有空吗?" | say >&3
  wait_for "$install/bob.out" "2236 chat from 1:10001" "${host_pid[bob]}"
  hall_window bob 1:10001
  # Into the input view of the first window (at the hall's first place),
  # then Enter.
  echo "desk socialhall click 200 520" >&4
  echo "desk socialhall type 有空, 周六下午老地方见。" >&4
  wait_for "$install/bob.out" "desk socialhall type" "${host_pid[bob]}"
  echo "desk socialhall key Return" >&4
  wait_for "$install/bob.out" "socialhall slot 200001 1:10001" "${host_pid[bob]}"
  wait_for "$install/alice.out" "2236 chat from 1:10002" "${host_pid[alice]}"
  hall_window alice 1:10002
  hall_shot bob 4 bob-chat.png
  out_of bob | grep -E "2236|socialhall slot 200001" | sed 's/^/  bob: /'
  out_of alice | grep -E "2236" | sed 's/^/  alice: /'
  hall_shot alice 3 alice-chat.png
  # The mini page tab of her window (at the hall's first place): bob's page.
  echo "desk socialhall click 507 139" >&3
  wait_for "$install/alice.out" "desk socialhall click" "${host_pid[alice]}"
  # (the tab's page is painted on the click's next pass)
  pause 0.5
  hall_shot alice 3 alice-minipage.png
  # Each chat history keeps both rows (their texts in base64).
  rows_in() { [ "$(grep -o '<qelo:msgrow' "$1" 2>/dev/null | wc -l)" -ge "$2" ]; }
  for f in "$install/alice/10001/MsgBox/10001-10002.chat.zv!" "$install/bob/10002/MsgBox/10002-10001.chat.zv!"; do
    wait_until "$wait_s" "two rows in $f" rows_in "$f" 2
    iconv -f GBK -t UTF-8 "$f" | sed 's/GB2312/UTF-8/' | xmllint --noout - &&
      echo "demo: ${f#"$install"/} passes xmllint, with $(grep -o '<qelo:msgrow' "$f" | wc -l) rows"
  done

  # 8c: bob's card and a portal's bubble at alice's host.
  echo
  step 8c "alice shows bob's presence card; the pointer passes over it and away"
  echo "bubble card 1:10002 0 100,100,200,120 300 150" >&3
  wait_for "$install/alice.out" "bubble card 1:10002 tab 0 filled 1, shown at 300,150" "${host_pid[alice]}"
  echo "mouse 420 220" >&3
  wait_for "$install/alice.out" "mouse at 420,220" "${host_pid[alice]}"
  echo "screenshot $install/alice/desktop/alice-card.png" >&3
  wait_for "$install/alice.out" "screenshot $install/alice/desktop/alice-card.png" "${host_pid[alice]}"
  echo "demo: $install/alice/desktop/alice-card.png"
  echo "mouse 1100 700" >&3
  wait_for "$install/alice.out" "bubbles hidden by the host timer" "${host_pid[alice]}"
  echo "demo: the pointer went away: the host's hide timer took the card down"
  printf '%s\n' "ptres 0 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a weibo.com 新浪微博 http://weibo.com/zvdemo" | say >&3
  wait_for "$install/alice.out" "portal 0a0a" "${host_pid[alice]}"
  echo "bubble portal 0 100,100,200,120 300 150" >&3
  wait_for "$install/alice.out" "bubble portal 0 shown at 300,150" "${host_pid[alice]}"
  echo "screenshot $install/alice/desktop/alice-portal.png" >&3
  wait_for "$install/alice.out" "screenshot $install/alice/desktop/alice-portal.png" "${host_pid[alice]}"
  echo "demo: the bubble of the microblog portal she follows: $install/alice/desktop/alice-portal.png"
  echo "bubble hide" >&3

  # 8d: a download into her account folder and a service request.
  echo
  step 8d "alice downloads film.bin through httptasks into her account folder"
  echo "download film http://127.0.0.1:$http_port/files/film.bin 10001/film.bin" >&3
  wait_for "$install/alice.out" "httptasks 200000 download film " "${host_pid[alice]}"
  out_of alice | grep "httptasks 200000 download film" | sed 's/^/  /'
  cmp "$install/service/files/film.bin" "$install/alice/10001/film.bin" ||
    fail "the downloaded file differs from the served one"
  echo "demo: cmp: the downloaded file equals the served one ($(stat -c %s "$install/alice/10001/film.bin") bytes)"
  curl -s --max-time "$wait_s" "http://127.0.0.1:$http_port/files/film.bin" | cmp - "$install/alice/10001/film.bin" ||
    fail "curl of the same address gives other bytes"
  echo "demo: curl of the same address gives the same bytes"
  echo "request 300200 demo-albums count=3" >&3
  wait_for "$install/alice.out" "DownloadGeneralClassAlbum_AlbumSerial ui16AlbumID=3 " "${host_pid[alice]}"
  out_of alice | grep -E "zvhost: request|200002" | sed 's/^/  /'

  # 8e: a web clip into her dock.
  echo
  step 8e "a web clip reaches alice's dock"
  write_clip_page "$install/clip-page.html"
  if command -v chromium >/dev/null 2>&1 && [ -x "$bin/browserclip" ] && [ -x "$bin/clipbridge" ]; then
    echo "demo: headless Chromium with the clip extension and clipbridge as its native host"
    "$here/../webclip/clipbridge/install-host.sh" "$install/alice/program" "$install/chromium" | sed 's/^/  /'
    ZV_KOBJ_NS="zvdesk-$$-alice" bounded "headless Chromium" "$bin/browserclip" "$here/../webclip/extension" \
      "$install/chromium" "$install/clip-page.html" | sed 's/^/  /' || true
  else
    echo "demo: (no chromium here) the clip sender posts the page as the browser plug-in's PickHTML does"
    ZV_KOBJ_NS="zvdesk-$$-alice" bounded clipsender "$bin/clipsender" page "http://news.example/library" "新闻" \
      "$install/clip-page.html" | sed 's/^/  clipsender: /'
  fi
  wait_for "$install/alice.out" "zvhost: clip 1 " "${host_pid[alice]}"
  clip_legend
  grep -a "zvhost: clip" "$install/alice.out" | sed 's/^/  /'

  # 8f: hung; the watchdog kills it and its companions and starts it again.
  echo
  old=${host_pid[alice]}
  sentinel=$(number_after alice 'started sentinel (pid ')
  killed_http=$(number_after alice 'started httptasks (pid ')
  killed_hall=$(number_after alice 'started socialhall (pid ')
  step 8f "alice's host (pid $old) stops answering (SIGSTOP); the watchdog (pid $sentinel) waits a minute"
  echo "demo: of silence, kills it, httptasks and socialhall and starts it again: about 75 s"
  ps -o pid,ppid,args -p "$old,$sentinel,$killed_http,$killed_hall" | sed 's/^/  /'
  # Stopped before its input closes: the end of its input would be a quit,
  # which a host still running takes at once.
  kill -STOP "$old" 2>/dev/null || fail "alice's host (pid $old) ended before it could be stopped"
  exec 3>&-
  # (the watchdog's SIGKILL is what is awaited, not a death to report)
  disown "$old"
  # The watchdog's minute of silence, its kills and the ten seconds before
  # the new start, with room for a loaded machine.
  watchdog_s=$((150 + wait_s))
  restarted_line() { out_of alice | grep -q "zvhost: started again by the watchdog"; }
  wait_until "$watchdog_s" "the watchdog to start alice's host again (\"zvhost: started again by the watchdog\" in $install/alice.out)" \
    restarted_line
  for named in "host:$old" "httptasks:$killed_http" "socialhall:$killed_hall"; do
    p=${named##*:}
    wait_until "$wait_s" "the watchdog to end the hung ${named%%:*} (pid $p)" gone "$p"
    echo "demo: pid $p is gone"
  done
  restarted_pid() {
    restarted=$(ps -o pid=,args= --ppid "$sentinel" | awk -v p="$install/alice/program/zvhost" '$2 == p && $3 == "1" { print $1 }')
    [ -n "$restarted" ]
  }
  wait_until "$wait_s" "a host started by the watchdog (pid $sentinel) with the argument 1" restarted_pid
  echo "demo: the host again: pid $restarted, started by the watchdog"
  ps -o pid,ppid,args --ppid "$sentinel" | sed 's/^/  /'
  handshakes() { [ "$(out_of alice | grep -c "zvhost: $1 handshake")" -ge 2 ]; }
  for c in socialhall httptasks; do
    wait_until "$wait_s" "the restarted host's $c handshake in $install/alice.out" handshakes "$c"
  done
  out_of alice | sed -n '/started again by the watchdog/,$p' | grep -E "watchdog|sentinel|handshake|signing|signed in" | sed 's/^/  /'
  for m in sns-out-there.txt doruvezoroz-out-there.txt; do
    [ -f "$install/alice/program/$m" ] && echo "demo: the new companions keep $m again"
  done

  # 8g: both quit; every companion ends, no marker is left.
  echo
  step 8g "both hosts quit (the restarted one on SIGTERM)"
  # Each as its handshake named it last: bob's, and the restarted host's.
  ended=""
  for c in socialhall httptasks sentinel; do ended="$ended bob-$c:$(number_after bob "$c handshake (pid ")"; done
  for c in socialhall httptasks sentinel; do ended="$ended alice-$c:$(number_after alice "$c handshake (pid ")"; done
  echo quit >&4
  exec 4>&-
  wait_gone "${host_pid[bob]}" "bob's host"
  kill -TERM "$restarted"
  for named in "bob-host:${host_pid[bob]}" "alice-host:$restarted" $ended; do
    p=${named##*:}
    wait_until "$wait_s" "${named%%:*} (pid $p) to end" gone "$p"
    echo "  ${named%%:*} (pid $p) ended"
  done
  left=$(ls "$install"/alice/program/*-out-there.txt "$install"/bob/program/*-out-there.txt 2>/dev/null || true)
  [ -z "$left" ] || fail "markers left: $left"
  echo "demo: no marker file is left"
  out_of bob | grep -E "told to quit|ended with|clip dock unloaded" | sed 's/^/  bob: /'
fi

# 8h: alice and bob on an X display, each host with its chat window to the
# other; xdotool does in each what a person would. Places within a chat
# window are from its top left corner: the input box at (150, 460), the
# emoticon button at (54, 425), the title at (250, 100), the close button
# at (520, 41), the message list's first two messages at (8, 112) and
# (8, 150), 380 x 36 each; the picker's first emoticon is at (27, 20) from
# the picker's corner.
hall_pid() { number_after "$1" 'socialhall handshake (pid '; }
# The visible window of the run's hall with that title: into win, its
# corner into wx and wy, its size into ww and wh.
hall_window_on_x() {  # run title [seconds to wait: wait_s]
  local hall
  hall=$(hall_pid "$1")
  win=""
  shown() { win=$(xdotool search --all --onlyvisible --pid "$hall" --name "^$2\$" 2>/dev/null | tail -n 1 || true); [ -n "$win" ]; }
  wait_until "${3:-$wait_s}" "the hall of $1 to show its window \"$2\"" shown "$1" "$2" || return 1
  eval "$(xdotool getwindowgeometry --shell "$win" | sed -n 's/^X=/wx=/p; s/^Y=/wy=/p; s/^WIDTH=/ww=/p; s/^HEIGHT=/wh=/p')"
}
click_at() { xdotool mousemove "$1" "$2" sleep 0.2 click 1; }
# A line and an emoticon typed into the run's chat window (its title the
# contact's name), then Enter; waits until the other host's core hands the
# chat to its main form.
type_chat() {  # run contact's-name line other-run from
  local wx wy win
  hall_window_on_x "$1" "$2"
  click_at $((wx + 150)) $((wy + 460))
  xdotool type --delay 30 "$3 "
  # A window manager may take the picker down as it takes the focus away:
  # under one, three tries of 10 s; else one of 30 s (a click more would
  # close a picker that is slow to come).
  local cx=$wx cy=$wy picked=0 tries=(1) wait=30
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then tries=(1 2 3) wait=10; fi
  for _ in "${tries[@]}"; do
    click_at $((cx + 54)) $((cy + 425))
    if hall_window_on_x "$1" "选择表情" "$wait" >/dev/null; then
      click_at $((wx + 27)) $((wy + 20))
      picked=1
      break
    fi
  done
  if [ "$picked" = 0 ]; then
    echo "demo: the emoticon picker of $1 did not stay open"
    [ "$x11" = 1 ] && [ "${ZV_DEMO_CLOSE:-0}" != 1 ] || return 1
    echo "demo: the line goes without its emoticon"
  fi
  click_at $((cx + 150)) $((cy + 460))
  xdotool key Return
  wait_for "$install/$4.out" "2236 chat from $5" "${host_pid[$4]}"
}
# Whether the run's chat window on the root picture shows two messages:
# neither place is all white.
shows_two() {  # run contact's-name picture
  local wx wy win at mean
  hall_window_on_x "$1" "$2" || return 1
  for at in 112 150; do
    mean=$(convert "$3" -crop "380x36+$((wx + 8))+$((wy + at))" +repage -format '%[fx:mean]' info:)
    awk -v m="$mean" 'BEGIN { exit !(m < 0.99) }' || return 1
  done
}
# What each window shows, checked: its typed line reached the other host's
# core (2236) with the emoticon, and both messages are in the window on
# the screen.
check_chat() {  # picture
  local pair run name other from line
  for pair in "alice-x11 bob bob-x11 1:10001 Hi bob" "bob-x11 alice alice-x11 1:10002 Hi alice"; do
    read -r run name other from line <<<"$pair"
    if ! out_of "$other" | grep "2236 chat from $from" | grep "$line" | grep -q "GlobalEmote"; then
      echo "demo: no line with an emoticon from $run reached $other"
      return 1
    fi
    if ! shows_two "$run" "$name" "$1"; then
      echo "demo: $run's window does not show both messages: $1"
      return 1
    fi
  done
  echo "demo: each window shows both lines, each with its emoticon"
}
# The state the hall last told of the run's window (1 open, 0 closed).
window_state() {  # run contact
  out_of "$1" | sed -n "s/.*socialhall slot 200000 $2 state \([0-9]*\).*/\1/p" | tail -n 1
}
x11_chat() {
  echo "demo: alice's and bob's hosts on the X display $DISPLAY (ZV_DISPLAY=x11), a chat window each"
  start_pair -x11 "" --display=x11
  # Both halls open their first window at the same place: bob's first,
  # moved by its title to the right and down, clear of alice's window and
  # with room for his emoticon picker beside it, then alice's.
  echo "companion socialhall slot 100000 1:10001 alice" >&4
  wait_for "$install/bob-x11.out" "socialhall slot 200013 1:10001" "${host_pid[bob-x11]}"
  local wx wy ww wh win from dw dh tx ty
  hall_window_on_x bob-x11 alice
  from="$wx,$wy"
  # 800 to the right and 160 down where the display has room, else as far
  # as it has: the whole window stays on the display, whatever its size.
  read -r dw dh < <(xdotool getdisplaygeometry)
  tx=$((wx + 800)) ty=$((wy + 160))
  if [ "$tx" -gt $((dw - ww)) ]; then tx=$((dw - ww)); fi
  if [ "$ty" -gt $((dh - wh)) ]; then ty=$((dh - wh)); fi
  if [ "$tx" -lt 0 ]; then tx=0; fi
  if [ "$ty" -lt 0 ]; then ty=0; fi
  moved() { hall_window_on_x bob-x11 alice >/dev/null && [ "$wx,$wy" != "$from" ]; }
  if [ "$tx,$ty" = "$from" ]; then
    echo "demo: the display ($dw x $dh) has no room to move bob's window"
  else
    # A window manager that is still placing the window may miss a drag:
    # three tries.
    for _ in 1 2 3; do
      xdotool mousemove $((wx + 250)) $((wy + 100)) sleep 0.2 mousedown 1 sleep 0.05 \
        mousemove $((wx + 250 + (tx - wx) / 2)) $((wy + 100 + (ty - wy) / 2)) sleep 0.05 \
        mousemove $((tx + 250)) $((ty + 100)) sleep 0.05 mouseup 1
      wait_until 5 "bob's window to move" moved 2>/dev/null >/dev/null && break
    done
    hall_window_on_x bob-x11 alice
    [ "$wx,$wy" != "$from" ] || fail "bob's window did not move from $from" || return 1
  fi
  if [ "$wx" -lt 0 ] || [ "$wy" -lt 0 ] || [ $((wx + ww)) -gt "$dw" ] || [ $((wy + wh)) -gt "$dh" ]; then
    fail "bob's window at $wx,$wy ($ww x $wh) reaches beyond the display ($dw x $dh)" || return 1
  fi
  echo "companion socialhall slot 100000 1:10002 bob" >&3
  wait_for "$install/alice-x11.out" "socialhall slot 200013 1:10002" "${host_pid[alice-x11]}"
  echo "demo: xdotool types a line and an emoticon into alice's window, then into bob's"
  type_chat alice-x11 bob "Hi bob, alice here on X" bob-x11 1:10001
  type_chat bob-x11 alice "Hi alice, bob answers" alice-x11 1:10002
  echo "demo: what each core handed its main form (2236): the line in the hall's markup, the emoticon as"
  echo "  <pic> naming its picture in the emoticon folder beside every install's program folder (..\\GlobalEmote\\)"
  out_of bob-x11 | grep "2236 chat from 1:10001" | sed 's/^/  bob: /'
  out_of alice-x11 | grep "2236 chat from 1:10002" | sed 's/^/  alice: /'
  local shot="$install/alice/desktop/desktop.png"
  # A window paints what came in when its program gets the time: on a busy
  # machine the line that reached the core may show a moment later.
  shot_shows_chat() { import -window root "$shot" && check_chat "$shot" >/dev/null; }
  wait_until 20 "both windows to show both lines" shot_shows_chat >/dev/null 2>&1 || true
  echo "demo: import -window root: $shot (alice's window to bob on the left, bob's to alice on the right)"
  if ! check_chat "$shot"; then
    # A person at the windows sees for themselves; elsewhere a miss fails.
    [ "$x11" = 1 ] && [ "${ZV_DEMO_CLOSE:-0}" != 1 ] || return 1
  fi
}
# Until both windows are closed (a chat that comes in opens one again);
# a host that ends first fails it, and so does the bound, when given.
until_closed() {  # [seconds]
  local end=$((SECONDS + ${1:-0})) run status
  while [ "$(window_state alice-x11 1:10002)" != 0 ] || [ "$(window_state bob-x11 1:10001)" != 0 ]; do
    for run in alice-x11 bob-x11; do
      if gone "${host_pid[$run]}"; then
        status=0
        wait "${host_pid[$run]}" 2>/dev/null || status=$?
        fail "${run%-x11}'s host ended (status $status) while a window was open" || return 1
      fi
    done
    if [ -n "${1:-}" ] && [ "$SECONDS" -gt "$end" ]; then
      fail "gave up after $1 s waiting for both windows to close (200000 state 0 in $install/alice-x11.out and bob-x11.out)" ||
        return 1
    fi
    pause 0.5
  done
  echo "demo: both windows are closed"
}
# Each window's close button clicked, as the person would.
close_windows() {
  local wx wy win
  hall_window_on_x alice-x11 bob
  click_at $((wx + 520)) $((wy + 41))
  hall_window_on_x bob-x11 alice
  click_at $((wx + 520)) $((wy + 41))
  until_closed "$wait_s"
}
# A quit to each host still there (written in a subshell: a host that ended
# takes its pipe's reader with it).
end_pair() {
  if ! gone "${host_pid[alice-x11]}"; then (printf '%s\n' quit >&3) 2>/dev/null || true; fi
  if ! gone "${host_pid[bob-x11]}"; then (printf '%s\n' quit >&4) 2>/dev/null || true; fi
  exec 3>&- 4>&-
  wait_for "$install/alice-x11.out" "zvhost: stopped" "${host_pid[alice-x11]}"
  wait_for "$install/bob-x11.out" "zvhost: stopped" "${host_pid[bob-x11]}"
}

echo
if [ "$x11" = 0 ]; then
  step 8h "alice and bob chat in their windows on an Xvfb display of their own, with picom"
  if start_xdesktop "$bin"; then
    x11_chat
    close_windows
    end_pair
    stop_xdesktop
  else
    echo "demo: (no Xvfb or picom here: step 8h is left out)"
  fi
else
  # The display named; else a window of its own on the person's display;
  # else, with no display at all, an Xvfb nobody sees.
  seen=1
  if [ -n "$display" ]; then
    export DISPLAY=$display
    timeout "$wait_s" xdpyinfo >/dev/null 2>&1 || fail "no X display answers at $display"
    step 8h "alice and bob chat in their windows on the display $display"
  elif [ -n "${DISPLAY:-}" ]; then
    outer=$DISPLAY
    start_xdesktop "$bin" nested ||
      fail "no Xephyr window on $outer: Xephyr or picom is missing or did not start (--display $outer puts the windows on it)"
    step 8h "alice and bob chat in their windows, in a window of their own on $outer"
    echo "demo: (Xephyr, display $DISPLAY: a free number)"
  else
    start_xdesktop "$bin" || fail "no X display: Xvfb or picom is missing or did not start"
    step 8h "alice and bob chat in their windows; no DISPLAY: on an Xvfb of their own, display"
    echo "demo: $DISPLAY, that no screen shows"
    seen=0
  fi
  x11_chat
  if [ "${ZV_DEMO_CLOSE:-0}" = 1 ]; then
    close_windows
  else
    if [ "$seen" = 1 ]; then
      echo "demo: the windows are yours: chat on in either; the demo ends when both are closed, or on Ctrl+C"
    else
      echo "demo: nobody can chat on that display: Ctrl+C ends the demo (--display :N names one to chat on)"
    fi
    until_closed
  fi
  end_pair
fi
current_step=""
if [ "${ZV_DEMO_REMOVE:-0}" = 1 ]; then
  echo "demo: the desktop went through; its folder $install goes as it ends"
else
  echo "demo: the desktop's pictures are in $install/alice/desktop and $install/bob/desktop; each program's"
  echo "demo: output is in $install/NAME.out, the service's in $install/zvservice.out (the next run removes them)"
fi
