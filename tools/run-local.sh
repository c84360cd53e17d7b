#!/usr/bin/env bash
# Runs the client against the scripted servers on 127.0.0.1: a file server
# that greets it as current (so the patcher goes on without a download) and
# a login server. The client runs as an installed copy in a folder of its
# own, with a home of its own, so nothing of the user's is touched. Arguments
# go to the client; the servers' reports follow its end on standard error,
# and the client's exit code is the script's.
# YV_CLIENT names a built client to run in place of building one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
client=${YV_CLIENT:-}
if [ -z "$client" ]; then
  client="$(bash "$root/tools/build.sh" | tail -n 1)/yv/main/yv"
fi
python=/usr/bin/python3
peers="$root/testing/peers"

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

# A copy named as the installed program, recorded as installed, is the
# installed copy: the start-up patches it rather than installing it anew.
mkdir -p "$work/game" "$work/home/config/Quorlith" "$work/home/run"
chmod 700 "$work/home/run"
cp "$client" "$work/game/Yv.exe"
printf 'K\tSoftware\\Quorlith\\Yolvane\nS\tSoftware\\Quorlith\\Yolvane\tPath\t%s\n' \
  "$work/game/Yv.exe" >"$work/home/config/Quorlith/registry"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" TMPDIR="$work/home"

# The build's own program file id: the client needs no newer program.
program=$(sed -n 's/.*DOWNLOAD_PROGRAM_FILE_ID = \([0-9]*\).*/\1/p' "$root/yv/download/download.h")
# The servers wait as long as a player may sit at a window.
echo '{"timeout": 3600, "steps": [{"op": "accept"}, {"op": "connect_bytes"},
                 {"op": "hello", "dep": 0, "program": '"$program"'}, {"op": "expect_close"}]}' \
  >"$work/file.json"
echo '{"timeout": 3600, "server": "login", "steps": [{"op": "accept"}, {"op": "expect_close"}]}' >"$work/login.json"

"$python" "$peers/filepeer.py" <"$work/file.json" >"$work/file.out" 2>&1 &
pids+=($!)
"$python" "$peers/gcpeer.py" "$root/data/netkeys.cfg" "$peers/netkeys_private.cfg" \
  <"$work/login.json" >"$work/login.out" 2>&1 &
pids+=($!)

# Each server prints "port N" first.
port_of() {
  for _ in $(seq 100); do
    if read -r word port <"$1" 2>/dev/null && [ "$word" = port ]; then
      echo "$port"
      return 0
    fi
    sleep 0.05
  done
  echo "run-local: a scripted server did not start:" >&2
  cat "$1" >&2
  return 1
}
file_port=$(port_of "$work/file.out")
login_port=$(port_of "$work/login.out")

code=0
YV_SERVER_HOST=127.0.0.1 YV_SERVER_PORTS="File=$file_port,Auth=$login_port" \
  "$work/game/Yv.exe" "$@" || code=$?
# The servers end once the client's connections close.
sleep 0.2
sed -n '2,$s/^/file server: /p' "$work/file.out" >&2
sed -n '2,$s/^/login server: /p' "$work/login.out" >&2
exit $code
