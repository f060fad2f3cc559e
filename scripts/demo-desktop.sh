#!/usr/bin/env bash
# The desktop: alice and bob, each a host with every companion (the hall,
# the HTTP tasks, the watchdog), the players and the clip dock, in a fresh
# install and a kernel-object namespace of its own, against the service
# stand-in with its HTTP side. Pictures go into the install folder of the
# host they show (desktop/*.png).
#   demo-desktop.sh BIN_DIR          the whole part, headless, step 8 under Xvfb
#   demo-desktop.sh BIN_DIR --x11    the windows on the display DISPLAY names,
#                                    waiting at each picture for Enter (on a
#                                    terminal) or 5 s
set -euo pipefail
bin=$(cd "${1:?usage: demo-desktop.sh BIN_DIR [--x11]}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
x11=0
if [ "${2:-}" = --x11 ]; then
  x11=1
  if [ -z "${DISPLAY:-}" ]; then
    echo "demo: --x11 shows the windows on an X display, and DISPLAY names none"
    exit 2
  fi
fi
accounts="$here/../service/demo-accounts.txt"
source "$here/demo-common.sh"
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
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  stop_xdesktop
  if [ "${ZV_DEMO_REMOVE:-0}" = 1 ] && [ "$status" = 0 ]; then
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    exec 9>&-
    rm -rf -- "$install"
  fi
}
trap cleanup EXIT

# Step 1: the service with its HTTP side serving a 3 MiB file.
echo "demo: the desktop, in $install"
mkdir -p "$install/service/files"
cp "$bin"/zvservice "$bin"/libzvplatform.so "$install/service"/
head -c $((3 * 1024 * 1024)) /dev/urandom >"$install/service/files/film.bin"
"$install/service/zvservice" --port 0 --http-port 0 --http-files "$install/service/files" --run-ms 900000 \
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
  echo "desk socialhall shot" >&"$2"
  for _ in $(seq 1 300); do
    local n=${hall_shots[$1]}
    if [ -f "$install/$1/desktop/socialhall-$n.png" ] && identify "$install/$1/desktop/socialhall-$n.png" >/dev/null 2>&1; then
      mv "$install/$1/desktop/socialhall-$n.png" "$install/$1/desktop/$3"
      echo "demo: $install/$1/desktop/$3"
      return 0
    fi
    sleep 0.1
  done
  echo "demo: the hall of $1 wrote no picture"
  return 1
}
# Ended, or a zombie.
gone() { ! [ -d "/proc/$1" ] || awk '{ exit !($3 == "Z") }' "/proc/$1/stat" 2>/dev/null; }
pause_at() {  # the picture shown
  if [ "$x11" = 1 ]; then
    echo "demo: on the display now: $1"
    if [ -t 0 ]; then
      read -r -p "demo: Enter goes on " _
    else
      sleep 5
    fi
  fi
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

echo "demo: step 1: alice and bob start, each with its companions, and sign in"
for who in alice bob; do
  desk_install "$who"
  start_desk_host "$who" "$who"
done
exec 3>"$install/alice.in" 4>"$install/bob.in"
for who in alice bob; do
  for c in socialhall httptasks sentinel; do
    wait_for "$install/$who.out" "zvhost: $c handshake (pid " "${host_pid[$who]}"
  done
done
# alice's sign-in is saved, for the watchdog's restart.
printf '%s\n' "account 1:10001 alice" "signin server alice-demo remember" >&3
printf '%s\n' "account 1:10002 bob" "signin server bob-demo" >&4
for who in alice bob; do
  wait_for "$install/$who.out" "signed in at the server" "${host_pid[$who]}"
  wait_for "$install/$who.out" "players ready" "${host_pid[$who]}"
  out_of "$who" | grep -E "handshake|players ready|sentinel keeps" | sed "s/^/  $who: /"
done
echo "contact 1:10002 $(number_after bob 'UDP port ') 4 1" >&3
echo "contact 1:10001 $(number_after alice 'UDP port ') 4 1" >&4
wait_for "$install/alice.out" "contact 1:10002" "${host_pid[alice]}"
wait_for "$install/bob.out" "contact 1:10001" "${host_pid[bob]}"
presence_of alice >&3
presence_of bob >&4
echo "announce 1:10002" >&3
echo "announce 1:10001" >&4
for kind in 1 2 3; do
  wait_for "$install/alice.out" "2281 presence kind $kind from 1:10002" "${host_pid[alice]}"
  wait_for "$install/bob.out" "2281 presence kind $kind from 1:10001" "${host_pid[bob]}"
done
echo "presence save" >&3
echo "demo: each told the other its note, mini space and two mini-page items (2281)"

if [ "$x11" = 0 ]; then
  # Step 2: a chat to bob opens his window; he answers in it.
  echo
  echo "demo: step 2: alice's chat opens bob's chat window, and bob answers in it"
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
  sleep 0.5
  hall_shot alice 3 alice-minipage.png
  # Each chat history keeps both rows (their texts in base64).
  for f in "$install/alice/10001/MsgBox/10001-10002.chat.zv!" "$install/bob/10002/MsgBox/10002-10001.chat.zv!"; do
    for _ in $(seq 1 50); do [ "$(grep -o '<qelo:msgrow' "$f" 2>/dev/null | wc -l)" -ge 2 ] && break; sleep 0.1; done
    iconv -f GBK -t UTF-8 "$f" | sed 's/GB2312/UTF-8/' | xmllint --noout - &&
      echo "demo: ${f#"$install"/} passes xmllint, with $(grep -o '<qelo:msgrow' "$f" | wc -l) rows"
  done

  # Step 3: bob's card and a portal's bubble at alice's host.
  echo
  echo "demo: step 3: alice shows bob's presence card; the pointer passes over it and away"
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

  # Step 4: a download into her account folder and a service request.
  echo
  echo "demo: step 4: alice downloads film.bin through httptasks into her account folder"
  echo "download film http://127.0.0.1:$http_port/files/film.bin 10001/film.bin" >&3
  wait_for "$install/alice.out" "httptasks 200000 download film " "${host_pid[alice]}"
  out_of alice | grep "httptasks 200000 download film" | sed 's/^/  /'
  if cmp "$install/service/files/film.bin" "$install/alice/10001/film.bin"; then
    echo "demo: cmp: the downloaded file equals the served one ($(stat -c %s "$install/alice/10001/film.bin") bytes)"
  fi
  curl -s "http://127.0.0.1:$http_port/files/film.bin" | cmp - "$install/alice/10001/film.bin" &&
    echo "demo: curl of the same address gives the same bytes"
  echo "request 300200 demo-albums count=3" >&3
  wait_for "$install/alice.out" "DownloadGeneralClassAlbum_AlbumSerial ui16AlbumID=3 " "${host_pid[alice]}"
  out_of alice | grep -E "zvhost: request|200002" | sed 's/^/  /'

  # Step 5: a web clip into her dock.
  echo
  echo "demo: step 5: a web clip reaches alice's dock"
  cat >"$install/clip-page.html" <<'PAGE'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>新闻</title></head><body>
<p>今天的新闻: 城市的新图书馆开放了, 馆内有三十万册图书。</p>
<p>市民可以免费办理借书证。</p>
</body></html>
PAGE
  if command -v chromium >/dev/null 2>&1 && [ -x "$bin/browserclip" ] && [ -x "$bin/clipbridge" ]; then
    echo "demo: headless Chromium with the clip extension and clipbridge as its native host"
    "$here/../webclip/clipbridge/install-host.sh" "$install/alice/program" "$install/chromium" | sed 's/^/  /'
    ZV_KOBJ_NS="zvdesk-$$-alice" "$bin/browserclip" "$here/../webclip/extension" "$install/chromium" \
      "$install/clip-page.html" | sed 's/^/  /' || true
  else
    echo "demo: (no chromium here) the clip sender posts the page as the browser plug-in's PickHTML does"
    ZV_KOBJ_NS="zvdesk-$$-alice" "$bin/clipsender" page "http://news.example/library" "新闻" "$install/clip-page.html" |
      sed 's/^/  clipsender: /'
  fi
  wait_for "$install/alice.out" "zvhost: clip 1 " "${host_pid[alice]}"
  grep -a "zvhost: clip" "$install/alice.out" | sed 's/^/  /'

  # Step 6: hung; the watchdog kills it and its companions and starts it again.
  echo
  old=${host_pid[alice]}
  sentinel=$(number_after alice 'started sentinel (pid ')
  killed_http=$(number_after alice 'started httptasks (pid ')
  killed_hall=$(number_after alice 'started socialhall (pid ')
  echo "demo: step 6: alice's host (pid $old) stops answering (SIGSTOP); the watchdog (pid $sentinel) waits a minute"
  echo "demo: of silence, kills it, httptasks and socialhall and starts it again: about 75 s"
  ps -o pid,ppid,args -p "$old,$sentinel,$killed_http,$killed_hall" | sed 's/^/  /'
  exec 3>&-
  kill -STOP "$old"
  wait "$old" 2>/dev/null || true
  for _ in $(seq 1 1500); do
    if out_of alice | grep -q "zvhost: started again by the watchdog"; then break; fi
    sleep 0.1
  done
  restarted=$(ps -o pid=,args= --ppid "$sentinel" | awk -v p="$install/alice/program/zvhost" '$2 == p && $3 == "1" { print $1 }')
  for p in "$old" "$killed_http" "$killed_hall"; do
    if gone "$p"; then echo "demo: pid $p is gone"; else echo "demo: pid $p still runs"; fi
  done
  echo "demo: the host again: pid ${restarted:-?}, started by the watchdog"
  ps -o pid,ppid,args --ppid "$sentinel" | sed 's/^/  /'
  for c in socialhall httptasks; do
    for _ in $(seq 1 300); do
      [ "$(out_of alice | grep -c "zvhost: $c handshake")" -ge 2 ] && break
      sleep 0.1
    done
  done
  out_of alice | sed -n '/started again by the watchdog/,$p' | grep -E "watchdog|sentinel|handshake|signing|signed in" | sed 's/^/  /'
  for m in sns-out-there.txt doruvezoroz-out-there.txt; do
    [ -f "$install/alice/program/$m" ] && echo "demo: the new companions keep $m again"
  done

  # Step 7: both quit; every companion ends, no marker is left.
  echo
  echo "demo: step 7: both hosts quit (the restarted one on SIGTERM)"
  # Each as its handshake named it last: bob's, and the restarted host's.
  ended=""
  for c in socialhall httptasks sentinel; do ended="$ended bob-$c:$(number_after bob "$c handshake (pid ")"; done
  for c in socialhall httptasks sentinel; do ended="$ended alice-$c:$(number_after alice "$c handshake (pid ")"; done
  echo quit >&4
  exec 4>&-
  wait "${host_pid[bob]}" 2>/dev/null || true
  if [ -n "$restarted" ]; then kill -TERM "$restarted"; fi
  for named in "bob-host:${host_pid[bob]}" "alice-host:$restarted" $ended; do
    p=${named##*:}
    for _ in $(seq 1 300); do gone "$p" && break; sleep 0.1; done
    if gone "$p"; then echo "  ${named%%:*} (pid $p) ended"; else echo "  ${named%%:*} (pid $p) still runs"; fi
  done
  left=$(ls "$install"/alice/program/*-out-there.txt "$install"/bob/program/*-out-there.txt 2>/dev/null || true)
  if [ -z "$left" ]; then echo "demo: no marker file is left"; else echo "demo: markers left: $left"; fi
  out_of bob | grep -E "told to quit|ended with|clip dock unloaded" | sed 's/^/  bob: /'
fi

# Step 8: the chat window and the card on an X display, in one picture.
x11_desktop() {
  echo "demo: alice's host shows its windows on the X display $DISPLAY (ZV_DISPLAY=x11)"
  local name=alice-x11
  start_desk_host alice "$name" --display=x11
  exec 5>"$install/$name.in"
  wait_for "$install/$name.out" "zvhost: socialhall handshake (pid " "${host_pid[$name]}"
  printf '%s\n' "account 1:10001 alice" "signin server alice-demo" >&5
  wait_for "$install/$name.out" "players ready" "${host_pid[$name]}"
  printf '%s\n' "presence open" "companion socialhall slot 100000 1:10002 bob" >&5
  wait_for "$install/$name.out" "socialhall slot 200013 1:10002" "${host_pid[$name]}"
  echo "bubble card 1:10002 0 100,100,200,120 700 120" >&5
  wait_for "$install/$name.out" "bubble card 1:10002 tab 0 filled 1" "${host_pid[$name]}"
  import -window root "$install/alice/desktop/desktop.png"
  echo "demo: import -window root: $install/alice/desktop/desktop.png (chat window, card, shadows)"
  pause_at "alice's chat with bob and bob's card"
  if [ "$x11" = 1 ]; then
    printf '%s\n' "ptres 0 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a weibo.com 新浪微博 http://weibo.com/zvdemo" | say >&5
    echo "bubble portal 0 100,100,200,120 300 150" >&5
    wait_for "$install/$name.out" "bubble portal 0 shown at 300,150" "${host_pid[$name]}"
    import -window root "$install/alice/desktop/portal.png"
    echo "demo: import -window root: $install/alice/desktop/portal.png"
    pause_at "the bubble of a microblog portal alice follows"
  fi
  echo quit >&5
  exec 5>&-
  wait_for "$install/$name.out" "zvhost: stopped" "${host_pid[$name]}"
}

echo
if [ "$x11" = 1 ]; then
  printf '%s\n' quit >&3
  printf '%s\n' quit >&4
  exec 3>&- 4>&-
  wait_for "$install/alice.out" "zvhost: stopped" "${host_pid[alice]}"
  wait_for "$install/bob.out" "zvhost: stopped" "${host_pid[bob]}"
  x11_desktop
else
  echo "demo: step 8: under Xvfb with picom"
  if start_xdesktop "$bin"; then
    x11_desktop
    stop_xdesktop
  else
    echo "demo: (no Xvfb or picom here: step 8 is left out)"
  fi
fi
echo "demo: the desktop's pictures are in $install/alice/desktop and $install/bob/desktop; each program's"
echo "demo: output is in $install/NAME.out, the service's in $install/zvservice.out (the next run removes them)"
