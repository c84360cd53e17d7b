#!/usr/bin/env bash
# Runs the client against local servers on the loopback: a file server that
# greets it as current (so the patcher goes on without a download), a login
# server that sends the message of the day, admits the test account below
# and lists its two characters,
# and a game server (testing/peers/localgame.py) that the played character
# is sent to and that sends it a map and a small world. The account service
# is the login library shipped with the client, set up with the same
# account. The client runs as an installed copy in a folder of its own, with
# a home of its own and an archive holding the generated art, texts,
# composite data and models the login screen, the character list, the
# loading screen and the game view need, so nothing of the user's is
# touched. Arguments go to the client; the servers' reports follow
# its end on standard error, and the client's exit code is the script's.
# YV_CLIENT names a built client to run in place of building one (the
# archive tool is taken from the same build folder). YV_LOCAL_REPORTS names
# a folder for the servers' reports (file.out, login.out, game.out), to be
# followed while the client runs. YV_LOCAL_ONE_CHARACTER=1 lists one
# character, leaving a slot free for the creation wizard.
set -euo pipefail

# The test account: settings of the local servers, never of the client.
account=tester@local.test
password=lantern42

root=$(cd "$(dirname "$0")/.." && pwd)
client=${YV_CLIENT:-}
if [ -z "$client" ]; then
  client="$(bash "$root/tools/build.sh" | tail -n 1)/yv/main/yv"
fi
build=$(cd "$(dirname "$client")/../.." && pwd)
arcput="$build/tools/arcput/yv_arcput"
python=/usr/bin/python3
peers="$root/testing/peers"

# The generated data is made once per build folder, and again when a
# generator or a table the texts are read from changes.
data="$build/localdata"
if [ ! -f "$data/done" ] ||
  [ -n "$(find "$root/tools" -name '*.py' -newer "$data/done" | head -n 1)" ] ||
  [ "$root/yv/const/consttables.txt" -nt "$data/done" ] ||
  [ "$root/yv/const/programmer/constaddress.cpp" -nt "$data/done" ]; then
  rm -rf "$data"
  "$python" "$root/tools/localdata.py" "$data" >&2
  touch "$data/done"
fi
# The textures of the map the game server sends, by the names its lists
# give: the client finds them beside the program.
mapart="$build/localmapart"
if [ ! -f "$mapart/done" ] || [ "$root/tools/mapfixture/mapfixture.py" -nt "$mapart/done" ]; then
  rm -rf "$mapart"
  mkdir -p "$mapart"
  "$python" - "$root/tools/mapfixture" "$mapart" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[1])
import mapfixture
for name, data in mapfixture.env_files().items():
    with open(os.path.join(sys.argv[2], name), "wb") as f:
        f.write(data)
PY
  touch "$mapart/done"
fi

work=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
reports=${YV_LOCAL_REPORTS:-$work}
mkdir -p "$reports"

# A copy named as the installed program, recorded as installed, is the
# installed copy: the start-up patches it rather than installing it anew.
mkdir -p "$work/game" "$work/home/config/Quorlith" "$work/home/run"
chmod 700 "$work/home/run"
cp "$client" "$work/game/Yv.exe"
# The login library and the path finder load from the program's folder, and
# so do the network keys: without them no handshake can be made, and the
# login servers take the same file.
for lib in "$(dirname "$client")"/*.so; do
  cp "$lib" "$work/game/"
done
cp "$root/data/netkeys.cfg" "$work/game/"
# The map the game server sends, as shipped: a hill in a lake under a sky,
# 3,072 units square.
map_file=900001
mkdir -p "$work/maps"
"$python" "$root/tools/mapfixture/mapfixture.py" --env --stage strip -o "$work/maps/$map_file"
cp "$mapart/"*.dds "$work/game/"
"$arcput" "$work/game/Yv.dat" "$data/files" "$work/maps" --stream 2 "$data/models" >/dev/null
printf 'K\tSoftware\\Quorlith\\Yolvane\nS\tSoftware\\Quorlith\\Yolvane\tPath\t%s\n' \
  "$work/game/Yv.exe" >"$work/home/config/Quorlith/registry"
# A few skill templates in the player's template folder (the user data
# folder is the home's game folder here), for the template windows.
mkdir -p "$work/home/Yolvane/Templates"
cp -r "$data/templates/." "$work/home/Yolvane/Templates/"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" TMPDIR="$work/home"

# What the account service issues to the test account, new each run.
user_id=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
token=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
printf 'account=%s\npassword=%s\ngame_accounts=%s\nuser_id=%s\ntoken=%s\n' \
  "$account" "$password" "$account" "$user_id" "$token" >"$work/portal.cfg"
export YV_PORTAL_SETTINGS="$work/portal.cfg"

# The build's own program file id: the client needs no newer program.
program=$(sed -n 's/.*DOWNLOAD_PROGRAM_FILE_ID = \([0-9]*\).*/\1/p' "$root/yv/download/download.h")
# The servers wait as long as a player may sit at a window.
echo '{"timeout": 3600, "steps": [{"op": "accept"}, {"op": "connect_bytes"},
                 {"op": "hello", "dep": 0, "program": '"$program"'}, {"op": "expect_close"}]}' \
  >"$work/file.json"
# Two characters of different professions, sexes and levels: the login
# server lists them and the game server takes the one played.
# Characters created in the client's wizard are kept in created.jsonl.
settings='"timeout": 3600, "created_file": "'"$work/created.jsonl"'", "characters": [
   {"name": "Brisk Otter", "profession": 1, "sex": 0, "level": 20, "chapter": 1,
    "face": 3, "hair_color": 2, "hair_style": 4, "skin": 1, "body": 5},
   {"name": "Quiet Heron", "profession": 2, "sex": 1, "level": 7, "chapter": 1,
    "face": 1, "hair_color": 5, "hair_style": 2, "skin": 3, "body": 3}]'
# YV_LOCAL_ONE_CHARACTER=1 lists the first alone: the other slot is free
# for a character made in the client's creation wizard.
if [ "${YV_LOCAL_ONE_CHARACTER:-0}" = 1 ]; then
  settings="${settings%%\},*}}]"
fi

# Each server prints "port N" first (the game server "error ..." when its
# address is taken). A loaded machine can take many seconds to start a
# Python server: wait while the server lives, up to a minute.
port_of() {
  for _ in $(seq 1200); do
    if read -r word port 2>/dev/null <"$1"; then
      case $word in
        port) echo "$port"; return 0 ;;
        error) return 1 ;;
      esac
    fi
    kill -0 "$2" 2>/dev/null || break
    sleep 0.05
  done
  echo "run-local: a local server did not start:" >&2
  cat "$1" >&2
  return 1
}

# The client reaches a game server at the address the login server names
# and at the port number it reached its file server on, as against real
# servers. The game server takes that number on another loopback address;
# when it is taken there, both start again on another.
game_host=127.0.0.2
for attempt in 1 2 3 4 5; do
  "$python" "$peers/filepeer.py" <"$work/file.json" >"$reports/file.out" 2>&1 &
  file_pid=$!
  pids+=($file_pid)
  file_port=$(port_of "$reports/file.out" "$file_pid")
  echo "{\"listen\": [\"$game_host\", $file_port], \"map_file\": $map_file, $settings}" \
    >"$work/game.json"
  "$python" "$peers/localgame.py" "$root/data/netkeys.cfg" "$peers/netkeys_private.cfg" \
    <"$work/game.json" >"$reports/game.out" 2>&1 &
  game_pid=$!
  pids+=($game_pid)
  if port_of "$reports/game.out" "$game_pid" >/dev/null; then
    break
  fi
  kill "$file_pid" 2>/dev/null || true
  wait "$file_pid" "$game_pid" 2>/dev/null || true
  pids=("${pids[@]:0:${#pids[@]}-2}")
  if [ "$attempt" = 5 ]; then
    echo "run-local: no port was free on both loopback addresses:" >&2
    cat "$reports/game.out" >&2
    exit 1
  fi
done

cat >"$work/login.json" <<EOF
{"user_id": "$user_id", "token": "$token", "game_host": "$game_host", "game": $file_port,
 "motd": "$data/motd", $settings}
EOF
"$python" "$peers/localpeer.py" "$root/data/netkeys.cfg" "$peers/netkeys_private.cfg" \
  <"$work/login.json" >"$reports/login.out" 2>&1 &
login_pid=$!
pids+=($login_pid)
login_port=$(port_of "$reports/login.out" "$login_pid")

code=0
YV_SERVER_HOST=127.0.0.1 YV_SERVER_PORTS="File=$file_port,Auth=$login_port" \
  "$work/game/Yv.exe" "$@" || code=$?
# The servers end once the client's connections close.
sleep 0.2
sed -n '2,$s/^/file server: /p' "$reports/file.out" >&2
sed -n '2,$s/^/login server: /p' "$reports/login.out" >&2
sed -n '2,$s/^/game server: /p' "$reports/game.out" >&2
exit $code
