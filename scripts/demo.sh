#!/usr/bin/env bash
# The demo: fresh install folders with program folders made from the build,
# the service stand-in on loopback and host stand-ins against it, in eight
# steps numbered as the README numbers them (the eighth, the desktop, is
# demo-desktop.sh). It says what happens and leaves the folders for a
# person to look at.
set -euo pipefail
bin=$(cd "${1:?usage: demo.sh BIN_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
accounts="$here/../service/demo-accounts.txt"
# free_udp_port, make_install, show_log, wait_for and the folders' keeping.
source "$here/demo-common.sh"
# A test's run (ZV_DEMO_REMOVE=1) leaves a person's folders alone and
# removes its own after a run that passed.
if [ "${ZV_DEMO_REMOVE:-0}" != 1 ]; then remove_old_runs zvdemo; fi
install=$(mktemp -d "${TMPDIR:-/tmp}/zvdemo-XXXXXX")
hold_folder "$install"
program="$install/program"

pids=()
cleanup() {
  local status=$?
  trap '' INT TERM
  end_programs "$install" "${pids[@]}"
  if [ "${ZV_DEMO_REMOVE:-0}" = 1 ] && [ "$status" = 0 ]; then
    exec 9>&-
    rm -rf -- "$install"
  fi
  exit_report "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$program"
cp "$bin"/zvservice "$program"/
echo "demo: install folder $install"
echo "demo: starting the service stand-in on a free port of 127.0.0.1 with the demo accounts alice (1:10001) and bob (1:10002)"
"$program/zvservice" --port 0 --run-ms 150000 --accounts "$accounts" >"$install/zvservice.out" 2>&1 &
service=$!
pids+=("$service")
wait_for "$install/zvservice.out" "listening on" "$service"
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$install/zvservice.out" | head -n 1)
echo "demo: the service stand-in listens on 127.0.0.1:$port"
make_install "$install"

echo
step 1 "the host stand-in runs for 3 seconds: it starts the core, runs its passes and stops it"
free_udp_port
bounded "the host stand-in of 3 seconds" "$program/zvhost" --program-folder "$program" --run-ms 3000 \
  --udp-port "$free_port" | sed 's/^/  /' || true
show_log "$program"
if [ -f "$install/SysEnv.db" ]; then
  echo "demo: the core made the system database $install/SysEnv.db from its template"
fi

# Two accounts, each in a host stand-in of its own (own install folder and
# UDP port), take commands through a pipe: the account, the sign-in at the
# service stand-in through the local linker, the other as a contact reached
# through the server relay, chat, sign-out.
echo
step 2 "alice and bob sign in at the service stand-in, add each other, chat through its server relay"
echo "demo: and tell each other their presence"
declare -A host_pid
start_host() {  # name udp-port [run: the files' suffix]
  make_install "$install/$1"
  local io="$install/$1${3:-}"
  mkfifo "$io.in"
  "$install/$1/program/zvhost" --program-folder "$install/$1/program" --udp-port "$2" --commands --quiet \
    <"$io.in" >"$io.out" 2>&1 &
  pids+=("$!")
  host_pid[$1${3:-}]=$!
}
free_udp_port
start_host alice "$free_port"
exec 3>"$install/alice.in"
free_udp_port
start_host bob "$free_port"
exec 4>"$install/bob.in"
wait_for "$install/alice.out" "ready for commands" "${host_pid[alice]}"
wait_for "$install/bob.out" "ready for commands" "${host_pid[bob]}"
udp_port() { sed -n 's/.*core threads running, UDP port \([0-9]*\).*/\1/p' "$install/$1.out"; }
# The texts are the system's own GBK bytes.
say() { iconv -f UTF-8 -t GBK; }

# Each also sets its presence: note, mini-space configuration, user
# document, a mini page, a recommended address and a shortcut of each kind.
presence_items() {  # name
  printf '%s\n' "minipage 0 1 $1 的小页" "recommurl http://$1.example/ $1 推荐的网址" \
    "shortcut recomm 1 http://video.example/$1 $1 推荐的电影" "shortcut recent 2 http://game.example/$1 $1 玩过的游戏" | say
}
presence_of() {  # name ranks
  printf '%s\n' "presence open" "note own $1 的说明: 周末去爬山" "minispace own 1002 3 255 7 1 2 3 4 5 0" \
    "userdoc own $2" | say
  presence_items "$1"
}
# Each signs in through its local linker with its test password (never
# shown), then adds the other as a contact.
echo "account 1:10001 alice" >&3
echo "signin server alice-demo" >&3
echo "account 1:10002 bob" >&4
echo "signin server bob-demo" >&4
wait_for "$install/alice.out" "signed in at the server" "${host_pid[alice]}"
wait_for "$install/bob.out" "signed in at the server" "${host_pid[bob]}"
echo "contact 1:10002 $(udp_port bob) 4 1" >&3
echo "contact 1:10001 $(udp_port alice) 4 1" >&4
wait_for "$install/alice.out" "contact 1:10002" "${host_pid[alice]}"
wait_for "$install/bob.out" "contact 1:10001" "${host_pid[bob]}"
presence_of alice "3 1200 2 45" >&3
presence_of bob "5 900 1 30" >&4
echo "chat 1:10002 short 你好, bob! 周末有空吗?" | say >&3
wait_for "$install/bob.out" "2236 chat from 1:10001" "${host_pid[bob]}"
echo "chat 1:10001 middle Hi alice, 有空。Saturday afternoon at the usual place? 周六下午老地方见。" | say >&4
wait_for "$install/alice.out" "2236 chat from 1:10002" "${host_pid[alice]}"
# Each announces its presence to the other, which asks for what is newer
# than its copy and is told (2281) of each kind stored but the user document.
echo "announce 1:10002" >&3
echo "announce 1:10001" >&4
for kind in 1 2 3 9 50 51; do
  wait_for "$install/bob.out" "2281 presence kind $kind from 1:10001" "${host_pid[bob]}"
  wait_for "$install/alice.out" "2281 presence kind $kind from 1:10002" "${host_pid[alice]}"
done
echo "presence show" >&3
echo "presence show" >&4
wait_for "$install/alice.out" "1:10002 user document" "${host_pid[alice]}"
wait_for "$install/bob.out" "1:10001 user document" "${host_pid[bob]}"
echo "presence save" >&3
echo "presence save" >&4
echo "signout" >&3
echo "signout" >&4
wait_for "$install/alice.out" "2229 account panel" "${host_pid[alice]}"
wait_for "$install/bob.out" "2229 account panel" "${host_pid[bob]}"
echo "quit" >&3
echo "quit" >&4
exec 3>&- 4>&-
wait_for "$install/alice.out" "zvhost: stopped" "${host_pid[alice]}"
wait_for "$install/bob.out" "zvhost: stopped" "${host_pid[bob]}"
# These hosts have no hall in their program folders (it comes in step 7):
# each tells that a chat did not reach it, on purpose.
echo "demo: these hosts run without the hall (socialhall) on purpose: each says that a chat \"did not reach"
echo "  socialhall\", and the chat reached the host all the same (2236)"
for who in alice bob; do
  echo "demo: what the host stand-in of $who said (2224: the sign-in splash and the account panel; 2236: a chat"
  echo "  message reached its main form; 2281: a contact's presence item was stored; 2229: signed out):"
  iconv -f GBK -t UTF-8 "$install/$who.out" |
    grep -E "2224|2236|2281 presence kind [0-9]+ from|did not reach socialhall|2229|presence saved" | sed 's/^/  /'
  echo "  (all it said: $install/$who.out)"
done

# Started again in the same installs and signed in: each has its contact
# from its link list and the chat rows from the contact's chat history;
# then bob turns offline and keeps his contact.
echo
echo "demo: alice and bob start again in the same installs and sign in: their contacts and chat rows are there"
again() {  # name udp-port account password contact
  mkfifo "$install/$1.again"
  "$install/$1/program/zvhost" --program-folder "$install/$1/program" --udp-port "$2" --commands --quiet \
    <"$install/$1.again" >"$install/$1.again.out" 2>&1 &
  pids+=("$!")
  host_pid[$1]=$!
}
free_udp_port
again alice "$free_port"
exec 3>"$install/alice.again"
free_udp_port
again bob "$free_port"
exec 4>"$install/bob.again"
echo "account 1:10001 alice" >&3
echo "signin server alice-demo" >&3
echo "account 1:10002 bob" >&4
echo "signin server bob-demo" >&4
wait_for "$install/alice.again.out" "signed in at the server" "${host_pid[alice]}"
wait_for "$install/bob.again.out" "signed in at the server" "${host_pid[bob]}"
printf '%s\n' "contacts" "history 1:10002" quit >&3
printf '%s\n' "contacts" "history 1:10001" offline >&4
wait_for "$install/bob.again.out" "2277 account panel" "${host_pid[bob]}"
printf '%s\n' "contacts" quit >&4
exec 3>&- 4>&-
wait_for "$install/alice.again.out" "zvhost: stopped" "${host_pid[alice]}"
wait_for "$install/bob.again.out" "zvhost: stopped" "${host_pid[bob]}"
for who in alice bob; do
  echo "demo: $who (2277: turned offline):"
  iconv -f GBK -t UTF-8 "$install/$who.again.out" | grep -E "contacts|history|2224|2277" | sed 's/^/  /'
done
# Both restart: each shows the other's note, configuration and user
# document as its contacts' presence document kept them, before any
# presence package; then each gives its list items again (the documents
# keep no list items) and announces: only those travel again.
echo
step 3 "alice and bob start again: what their contacts' presence kept, and only what was not kept travels again"
free_udp_port
start_host alice "$free_port" -2
exec 3>"$install/alice-2.in"
free_udp_port
start_host bob "$free_port" -2
exec 4>"$install/bob-2.in"
wait_for "$install/alice-2.out" "ready for commands" "${host_pid[alice-2]}"
wait_for "$install/bob-2.out" "ready for commands" "${host_pid[bob-2]}"
printf '%s\n' "account 1:10001 alice" "signin server alice-demo" >&3
printf '%s\n' "account 1:10002 bob" "signin server bob-demo" >&4
wait_for "$install/alice-2.out" "signed in at the server" "${host_pid[alice-2]}"
wait_for "$install/bob-2.out" "signed in at the server" "${host_pid[bob-2]}"
printf '%s\n' "contact 1:10002 $(udp_port bob-2) 4 1" "presence open" "presence show" >&3
printf '%s\n' "contact 1:10001 $(udp_port alice-2) 4 1" "presence open" "presence show" >&4
wait_for "$install/alice-2.out" "1:10002 user document" "${host_pid[alice-2]}"
wait_for "$install/bob-2.out" "1:10001 user document" "${host_pid[bob-2]}"
presence_items alice >&3
presence_items bob >&4
echo "announce 1:10002" >&3
echo "announce 1:10001" >&4
for kind in 2 9 50 51; do
  wait_for "$install/bob-2.out" "2281 presence kind $kind from 1:10001" "${host_pid[bob-2]}"
  wait_for "$install/alice-2.out" "2281 presence kind $kind from 1:10002" "${host_pid[alice-2]}"
done
echo "quit" >&3
echo "quit" >&4
exec 3>&- 4>&-
wait_for "$install/alice-2.out" "zvhost: stopped" "${host_pid[alice-2]}"
wait_for "$install/bob-2.out" "zvhost: stopped" "${host_pid[bob-2]}"
for who in alice bob; do
  echo "demo: what $who's host stand-in said after the restart:"
  iconv -f GBK -t UTF-8 "$install/$who-2.out" | grep -E "1:1000[12] (note|mini space|user document)|2281" | sed 's/^/  /'
  grep -q "2281 presence kind [13] " "$install/$who-2.out" || echo "demo: $who was told of no note or configuration again"
done
for f in "$install"/alice/10001/LinkList.prsn.zv! "$install"/bob/10002/LinkList.prsn.zv!; do
  iconv -f GBK -t UTF-8 "$f" | sed 's/GB2312/UTF-8/' | xmllint --noout - && echo "demo: ${f#"$install"/} passes xmllint"
done

# Two fresh installs, nothing set by hand: alice and bob learn each other
# from the server's address list (2286: a contact new to the list; 2231:
# the addresses told to the contact list), reach each other by their
# keep-alives (2226) and chat directly, without the server relay.
echo
step 4 "alice and bob in fresh installs learn each other from the server, reach each other and chat directly"
service_lines=$(wc -l <"$install/zvservice.out")
free_udp_port
start_host reach-alice "$free_port"
exec 3>"$install/reach-alice.in"
free_udp_port
start_host reach-bob "$free_port"
exec 4>"$install/reach-bob.in"
wait_for "$install/reach-alice.out" "ready for commands" "${host_pid[reach-alice]}"
wait_for "$install/reach-bob.out" "ready for commands" "${host_pid[reach-bob]}"
printf '%s\n' "account 1:10001 alice" "signin server alice-demo" >&3
printf '%s\n' "account 1:10002 bob" "signin server bob-demo" >&4
wait_for "$install/reach-alice.out" "2226 contact list: 1:10002 reachable" "${host_pid[reach-alice]}"
wait_for "$install/reach-bob.out" "2226 contact list: 1:10001 reachable" "${host_pid[reach-bob]}"
# Until the watch has seen the road open, chat would still take the
# server relay: ask for the contact's link until its flag is off.
direct_road() {  # input-fd output-file contact
  local end=$((SECONDS + wait_s))
  while [ "$SECONDS" -le "$end" ]; do
    echo "link $3" >&"$1"
    pause 0.2
    if grep -q "link $3: .*server relay 0" "$2"; then return 0; fi
  done
  fail "$3 stayed behind the server relay for $wait_s s (\"link $3: ... server relay 0\" in $2)"
}
direct_road 3 "$install/reach-alice.out" 1:10002
direct_road 4 "$install/reach-bob.out" 1:10001
echo "chat 1:10002 short 直接发给你, bob" | say >&3
wait_for "$install/reach-bob.out" "2236 chat from 1:10001" "${host_pid[reach-bob]}"
echo "chat 1:10001 middle 收到了, alice. No server in between this time, 这次没有经过服务器。" | say >&4
wait_for "$install/reach-alice.out" "2236 chat from 1:10002" "${host_pid[reach-alice]}"
printf '%s\n' signout quit >&3
printf '%s\n' signout quit >&4
exec 3>&- 4>&-
wait_for "$install/reach-alice.out" "zvhost: stopped" "${host_pid[reach-alice]}"
wait_for "$install/reach-bob.out" "zvhost: stopped" "${host_pid[reach-bob]}"
for who in alice bob; do
  echo "demo: what $who's host stand-in said (link: the contact's link mode and server-relay flag):"
  iconv -f GBK -t UTF-8 "$install/reach-$who.out" | grep -E "2286|2231|2226|2236|chat to" | sed 's/^/  /'
  grep "link 1:" "$install/reach-$who.out" | tail -n 1 | sed 's/^/  /'
done
if tail -n +"$((service_lines + 1))" "$install/zvservice.out" | grep -qE "server relay .*\(64030[123]\)"; then
  echo "demo: a chat went through the server relay"
else
  echo "demo: no chat went through the server relay"
fi

kill "$service" 2>/dev/null || true
wait_gone "$service" "the service stand-in"
echo "demo: the service stand-in's log: $install/zvservice.out ($(wc -l <"$install/zvservice.out") lines," \
  "$(grep -c ' sign-in ' "$install/zvservice.out" || true) of them about sign-ins)"

# What the sign-ins of step 2 made: alice's own row, the recent accounts,
# each signed-in account's databases (from the templates) and the system
# database of its install folder.
echo
step 5 "the databases and documents a sign-in makes, and a start without the SQLite agent"
echo "demo: the own row the first sign-in wrote into alice's AccountEnv.db (service class, number):"
sqlite3 "$install/alice/10001/AccountEnv.db" "SELECT ServiceClass, ZVID FROM ACCOUNT_RES WHERE ZVID = 10001" | sed 's/^/  /'
iconv -f GBK -t UTF-8 "$install/alice/SysHistory.cfg.zv!" | sed 's/GB2312/UTF-8/' | xmllint --noout - &&
  echo "demo: alice's SysHistory.cfg.zv! (the recent accounts) passes xmllint"

# Each signed-in account's databases, made from the templates, and the
# system database of its install folder.
for who in alice:10001 bob:10002; do
  name=${who%%:*}
  for db in "$install/$name/SysEnv.db" "$install/$name/${who##*:}"/*.db; do
    echo "demo: ${db#"$install"/} holds the tables: $(sqlite3 "$db" .tables | tr -s ' \n' ' ')"
  done
done

# The presence-cast documents: one host sets the own and two contacts'
# notes, mini-space configurations and user documents and saves them; a
# second host on the same install folder loads and shows them, and saves
# again without a change: the same bytes.
echo "demo: presence documents set by one host and read back by the next"
make_install "$install/carol"
free_udp_port
carol_port=$free_port
# The two contacts' addresses: ports nothing has bound.
free_udp_port
bob_addr=$free_port
free_udp_port
alice_addr=$free_port
presence_host() {  # commands on standard input
  iconv -f UTF-8 -t GBK | bounded "carol's host" "$install/carol/program/zvhost" --program-folder "$install/carol/program" \
    --udp-port "$carol_port" --commands --quiet 2>&1 | iconv -f GBK -t UTF-8 | grep -E "note|mini space|user document|presence" | sed 's/^/  /'
}
contacts="account 1:10021 carol
contact 1:10002 $bob_addr 4 1
contact 1:10001 $alice_addr 4 1
presence open"
printf '%s\n' "$contacts" "note own 今天天气很好, 欢迎来访 & <留言>" "note 1:10002 周末去爬山" "note 1:10001 \"引号\" 测试" \
  "minispace own 1002 3 1193046 7 1 2 3 4 5 0" "minispace 1:10002 1001 -1 16645629 1000 0 0 5 0 0 0" \
  "userdoc own 4464 123 5 -9" "userdoc 1:10001 7 700 8 800" "presence save" quit | presence_host
cp "$install/carol/10021/LinkList.prsn.zv!" "$install/carol/first-save"
printf '%s\n' "$contacts" "presence show" "presence save" quit | presence_host
for f in "Account.prsn.zv!" "LinkList.prsn.zv!"; do
  iconv -f GBK -t UTF-8 "$install/carol/10021/$f" | sed 's/GB2312/UTF-8/' | xmllint --noout - && echo "demo: $f passes xmllint"
done
cmp -s "$install/carol/first-save" "$install/carol/10021/LinkList.prsn.zv!" && echo "demo: the second save wrote the same bytes"

# The portal casts: one host follows a portal of each of the five portal
# types and adds casts of the six kinds (every field the documents keep,
# Chinese texts), saves the six documents and stops; a second host on the
# same install folder follows the same portals, opens the six stores and
# prints the casts, which must equal what the first one printed before its
# save (the id's digest recomputed, the film's picture size empty).
echo "demo: portal casts saved by one host and read back by the next"
make_install "$install/dave"
free_udp_port
dave_port=$free_port
ptcast_host() {  # commands on standard input, into the file
  iconv -f UTF-8 -t GBK | bounded "dave's host" "$install/dave/program/zvhost" --program-folder "$install/dave/program" \
    --udp-port "$dave_port" --commands --quiet 2>&1 | iconv -f GBK -t UTF-8 >"$1"
}
portals="account 1:10031 dave
ptres 0 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a weibo.com 新浪微博 http://weibo.com/zvdemo
ptres 1 1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b movie.douban.com 豆瓣电影 http://movie.douban.com/
ptres 2 2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c v.ku6.com 酷6视频 http://v.ku6.com/
ptres 3 3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d www.nuomi.com 糯米团购 http://www.nuomi.com/
ptres 4 4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e unknown/rss 博客订阅 http://blog.example/rss"
printf '%s\n' "$portals" "ptcast open" \
  "ptcast add 2 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a mb-1 今天天气很好, 欢迎来访" \
  "ptcast add 2 0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a mb-2 周末去爬山" \
  "ptcast add 1 1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b rank-1 本周电影排行" \
  "ptcast add 3 1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b film-1 让子弹飞" \
  "ptcast add 5 2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c video-1 热门视频 & <推荐>" \
  "ptcast add 6 3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d deal-1 双人套餐八五折" \
  "ptcast add 7 4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e4e entry-1 \"引号\" 测试" \
  "ptcast show" "ptcast save" quit | ptcast_host "$install/dave/first.out"
printf '%s\n' "$portals" "ptcast open" "ptcast show" quit | ptcast_host "$install/dave/second.out"
# (the long lines cut at a blank after 200 bytes)
grep -E "portal casts|^zvhost: cast [0-9]" "$install/dave/first.out" | sed -E 's/^(.{200}[^ ]*) .*/\1 .../; s/^/  /'
grep -E "portal casts|^zvhost: head " "$install/dave/second.out" | sed 's/^/  /'
if cmp -s <(grep "^zvhost: cast [0-9]" "$install/dave/first.out") <(grep "^zvhost: cast [0-9]" "$install/dave/second.out") &&
  [ -n "$(grep "^zvhost: cast [0-9]" "$install/dave/second.out")" ]; then
  echo "demo: the second host printed every cast as the first one had it"
else
  echo "demo: the casts differ:"
  diff <(grep "^zvhost: cast [0-9]" "$install/dave/first.out") <(grep "^zvhost: cast [0-9]" "$install/dave/second.out") | sed 's/^/  /' || true
fi
for f in MicroBlog Movie RankList Video GroupBuy RSS; do
  iconv -f GBK -t UTF-8 "$install/dave/10031/$f.ptcast.zv!" | sed 's/GB2312/UTF-8/' | xmllint --noout - &&
    echo "demo: $f.ptcast.zv! passes xmllint"
done

# The same start in a program folder without the SQLite agent: the core
# refuses to start and says why in its log.
broken="$install/without-agent"
make_install "$broken"
rm -f "$broken/program/libsqlagent.so"
echo "demo: the host stand-in again, in a program folder without the SQLite agent"
free_udp_port
bounded "the host without the agent" "$broken/program/zvhost" --program-folder "$broken/program" --run-ms 1000 \
  --udp-port "$free_port" | sed 's/^/  /' || true
show_log "$broken/program"

# The page parser on two saved pages, each mapped read-only: a blog feed of
# 40 items gives its first 30 as rows, a microblog page its owner and the
# messages carried in its script pagelets.
pages="$here/demo-pages"
echo
step 6 "the page parser on saved pages, and web clips"
echo "demo: the page parser reads a feed and a microblog page"
# (its first three titles: the other rows are alike)
"$program/zvhost" --program-folder "$program" --parse rows unknown/rss "$pages/feed.xml" |
  grep -E '^(zvhost|rows)|title:' | awk '/title:/ && ++t > 3 { if (t == 4) print "  (the other titles alike)"; next } { print }' |
  sed 's/^/  /'
"$program/zvhost" --program-folder "$program" --parse portal weibo.com "$pages/weibo.html" \
  --parse rows weibo.com "$pages/weibo.html" | sed 's/^/  /'

# Then saved pages of a film site, in one run: a list of 25 films (it keeps
# 20; two are shown), the page count of a video list, a film's details, and
# a page without a list.
echo "demo: the page parser reads saved pages of the video and film sites"
"$program/zvhost" --program-folder "$program" --parse list douban.list "$pages/douban-list.html" \
  --parse pages qiyi.list "$pages/qiyi-list.html" --parse detail douban.detail "$pages/douban-subject.html" \
  --parse list douban.list "$pages/no-list.html" |
  awk '/^shortcut 2$/ { skip = 1; print "(shortcuts 2 to 19 left out)" } /^shortcuts:/ { skip = 0 } !skip' | sed 's/^/  /'

# Then a game list of 170 games (it keeps 160; the count is shown), and a
# film list that the site writes with single quotes, read from its
# read-only mapping.
echo "demo: the page parser reads a game list and a film list"
"$program/zvhost" --program-folder "$program" --parse list 7k7k.list.160 "$pages/7k7k-list.html" |
  grep -E '^(zvhost|shortcuts)' | sed 's/^/  /'
"$program/zvhost" --program-folder "$program" --parse list xso.list "$pages/xso-list.html" |
  awk '/^shortcut 1$/ { skip = 1; print "(shortcuts 1 to 3 left out)" } /^shortcuts:/ { skip = 0 } !skip' | sed 's/^/  /'

# A host of an install on a free UDP port, its commands read from PIPE (held
# open as fd 5), its output into OUT; its pid in $host. VAR=value words go
# into its environment.
pipe_host() {  # install pipe out [VAR=value ...]
  local folder=$1 pipe=$2 out=$3
  shift 3
  free_udp_port
  mkfifo "$pipe"
  env "$@" "$folder/program/zvhost" --program-folder "$folder/program" --udp-port "$free_port" --commands --quiet \
    <"$pipe" >"$out" 2>&1 &
  host=$!
  pids+=("$host")
  exec 5>"$pipe"
}

# Web clips: a host takes clips through its dock; clipsender, the browser's
# side, posts a page and then a selection from another process. Both name
# the same kernel-object namespace (they live in different folders).
echo "demo: web clips from another process reach the host's dock"
make_install "$install/erin"
clipns="demo-clip-$$"
pipe_host "$install/erin" "$install/erin.in" "$install/erin.out" ZV_KOBJ_NS="$clipns"
erin=$host
wait_for "$install/erin.out" "ready for commands" "$erin"
echo clipdock >&5
if wait_for "$install/erin.out" "clip dock registered" "$erin"; then
  write_clip_page "$install/clip-page.html"
  printf '城市的新图书馆开放了' >"$install/clip-sel.txt"
  ZV_KOBJ_NS="$clipns" "$bin/clipsender" page "http://news.example/library" "新闻" "$install/clip-page.html" | sed 's/^/  clipsender: /'
  wait_for "$install/erin.out" "zvhost: clip 1" "$erin"
  ZV_KOBJ_NS="$clipns" "$bin/clipsender" sel "http://news.example/library" "新闻" "$install/clip-sel.txt" \
    "$install/clip-page.html" | sed 's/^/  clipsender: /'
  wait_for "$install/erin.out" "zvhost: clip 3" "$erin"
  # The same page in headless Chromium: the extension reads it and hands it
  # to clipbridge, its native host in erin's program folder.
  if command -v chromium >/dev/null 2>&1 && [ -x "$bin/browserclip" ]; then
    echo "demo: headless Chromium clips the page and a selection through the extension and clipbridge"
    cp "$bin/clipbridge" "$install/erin/program"/
    "$here/../webclip/clipbridge/install-host.sh" "$install/erin/program" "$install/chromium" | sed 's/^/  /'
    ZV_KOBJ_NS="$clipns" bounded "headless Chromium" "$bin/browserclip" "$here/../webclip/extension" \
      "$install/chromium" "$install/clip-page.html" | sed 's/^/  /' || true
    four_clips() { [ "$(grep -c "zvhost: clip 1 " "$install/erin.out")" -ge 4 ]; }
    wait_until "$wait_s" "the browser's two clips in $install/erin.out" four_clips
  else
    echo "demo: (chromium is not installed: the clip through the browser is left out)"
  fi
fi
echo quit >&5
exec 5>&-
wait_gone "$erin" "erin's host"
clip_legend
grep -E "clip dock|zvhost: clip" "$install/erin.out" | sed 's/^/  /'

# A service request: a host with the HTTP task program and its agent asks
# the service stand-in's HTTP side for three album rows and prints the
# answer records it gets back.
echo
step 7 "the companions beside a host: httptasks, then the hall"
echo "demo: a service request through the HTTP task program and its agent"
make_install "$install/erin"
cp "$bin"/httptasks "$install/erin/program"/
"$program/zvservice" --port 0 --http-port 0 --run-ms 60000 >"$install/zvservice-http.out" 2>&1 &
http_service=$!
wait_for "$install/zvservice-http.out" "http on" "$http_service"
http_port=$(sed -n 's/.*http on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$install/zvservice-http.out" | head -n 1)
printf 'sns_web_base_url=http://127.0.0.1:%s/compress_sns/\n' "$http_port" >"$install/erin/program/zvsettings.ini"
pipe_host "$install/erin" "$install/erin-request.in" "$install/erin-request.out"
erin=$host
echo "account 1:10041 erin" >&5
if wait_for "$install/erin-request.out" "zvhost: httptasks handshake (pid " "$erin"; then
  echo "request 300200 demo-albums count=3" >&5
  wait_for "$install/erin-request.out" "DownloadGeneralClassAlbum_AlbumSerial ui16AlbumID=3 " "$erin" || true
fi
echo quit >&5
exec 5>&-
wait_gone "$erin" "erin's host"
grep -E "zvhost: request|200002" "$install/erin-request.out" | sed 's/^/  /'
kill "$http_service" 2>/dev/null || true
wait_gone "$http_service" "the service stand-in with its HTTP side"

# The hall program: a host starts socialhall with "1", sees its handshake
# and its marker file, opens a chat with bob (the hall tells the window
# opened and asks for its data), closes all chats, and ends it with the quit
# message; then a start in an install without the skin tells the skinned
# box's text and ends.
echo "demo: the hall program beside a host"
make_install "$install/hall"
cp "$bin"/socialhall "$install/hall/program"/
pipe_host "$install/hall" "$install/hall.in" "$install/hall.out"
hall_host=$host
marker="$install/hall/program/sns-out-there.txt"
if wait_for "$install/hall.out" "zvhost: socialhall handshake (pid " "$hall_host"; then
  echo companions >&5
  if [ -f "$marker" ]; then marker_seen="the marker sns-out-there.txt was there while it ran"; fi
  echo "companion socialhall slot 100000 1:10002 bob" >&5
  wait_for "$install/hall.out" "socialhall slot 200013 1:10002" "$hall_host" || true
  echo "companion socialhall closeall" >&5
  wait_for "$install/hall.out" "socialhall slot 200000 1:10002 state 0" "$hall_host" || true
  echo "companion socialhall quit" >&5
  # The hall removes its marker as it ends.
  wait_until "$wait_s" "the hall to remove its marker $marker" no_file "$marker"
  marker_seen="${marker_seen:-no marker was seen}, and is gone"
fi
echo quit >&5
exec 5>&-
wait_gone "$hall_host" "the hall's host"
echo "demo: what the host said (100000: it opened a chat; 200000: the hall tells a window opened, state 1, or"
echo "  closed, 0; 200004 to 200013: the new window asks for its contact's data, one code a kind):"
grep -E "socialhall|marker" "$install/hall.out" | sed 's/^/  /'
echo "demo: ${marker_seen:-the marker was not seen}"
rm -rf "$install/hall/GlobalSkin"
echo "demo: socialhall started without its skin shows its skinned box (caption: text) and ends:"
bounded "socialhall without its skin" "$install/hall/program/socialhall" 1 2>&1 | grep -v -E "^-+$|Suppressions|count +bytes|libfontconfig|^$" | sed 's/^/  /'
echo "demo: (\"注意\", take note: \"the system's skin file is missing, install MV again\"; MV is the client's own"
echo "  name for itself, its host program MV.exe: here zvhost and its install folder)"

# A chat window: the host opens a chat with bob and hands the hall a row
# from him; the hall's desktop picture stays in the install folder as
# socialhall-1.png.
echo "demo: a chat window of the hall"
make_install "$install/chat"
cp "$bin"/socialhall "$install/chat/program"/
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
zeros() { if [ "$1" -gt 0 ]; then printf '%*s' $(($1 * 2)) '' | tr ' ' 0; fi; }
gbkhex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n'; }
# A chat row of 4172 bytes: the envelope of its text and its time.
text=$(gbkhex "<f>8</f><fsz>10</fsz><fcl>8404992</fcl><body>你好 alice, 周末一起去爬山吗?</body>")
chat_row="$(le32 0)$text$(zeros $((4097 - ${#text} / 2)))$(zeros 3)$(zeros 16)$(zeros 16)"
chat_row="$chat_row$(le32 1765872000)$(le32 8)$(le32 8404992)$(le32 10)$(zeros 20)"
pipe_host "$install/chat" "$install/chat.in" "$install/chat/host.out" ZV_PICTURES="$install/chat"
chat_host=$host
if wait_for "$install/chat/host.out" "zvhost: socialhall handshake (pid " "$chat_host"; then
  echo "companion socialhall slot 100000 1:7 bob" >&5
  wait_for "$install/chat/host.out" "socialhall slot 200013 1:7" "$chat_host" || true
  echo "companion socialhall slot 100001 1:7 bob $chat_row" >&5
  wait_for "$install/chat/host.out" "socialhall slot 100001 written" "$chat_host" || true
  echo "desk socialhall shot" >&5
  wait_until "$wait_s" "the hall's picture $install/chat/socialhall-1.png" picture_whole "$install/chat/socialhall-1.png"
  echo "companion socialhall quit" >&5
  wait_until "$wait_s" "the hall to remove its marker" no_file "$install/chat/program/sns-out-there.txt"
fi
echo quit >&5
exec 5>&-
wait_gone "$chat_host" "the chat window's host"
echo "demo: the host opened the chat (100000) and handed the hall bob's row (100001):"
grep -E "socialhall slot (100000|100001|200000)" "$install/chat/host.out" | sed 's/^/  /'
if [ -f "$install/chat/socialhall-1.png" ]; then
  echo "  the hall's desktop with the chat window: $install/chat/socialhall-1.png"
fi

# The desktop: both hosts with every companion, in pictures.
echo
current_step="8 (the desktop: its step and reason are above)"
"$here/demo-desktop.sh" "$bin"
current_step=""

if [ "${ZV_DEMO_REMOVE:-0}" = 1 ]; then
  echo "demo: done; its folders go as it ends"
else
  echo "demo: done; the folders stay in $install (the next run removes them)"
fi
