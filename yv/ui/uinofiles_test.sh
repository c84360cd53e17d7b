#!/usr/bin/env bash
# The installed client on a virtual X display with an empty archive and no
# file server that answers: it must not go on to a black window, but show
# the patcher's error in its window, and end with a failure code once OK is
# pressed. The picture of the error is kept as the second argument names.
set -uo pipefail
client=$1
shot=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -f "$shot"

# An installed copy in a folder of its own, with a home of its own and no
# archive: the start-up makes an empty one.
mkdir -p "$work/game" "$work/home/config/Quorlith" "$work/home/run"
chmod 700 "$work/home/run"
cp "$client" "$work/game/Yv.exe"
for lib in "$(dirname "$client")"/*.so; do
  cp "$lib" "$work/game/"
done
cp "$root/data/netkeys.cfg" "$work/game/"
printf 'K\tSoftware\\Quorlith\\Yolvane\nS\tSoftware\\Quorlith\\Yolvane\tPath\t%s\n' \
  "$work/game/Yv.exe" >"$work/home/config/Quorlith/registry"

# A loopback port nobody listens on: the file servers' names resolve, and
# every connect is refused.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

export WORK="$work" SHOT="$shot"
timeout -k 5 240 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" \
    XDG_CACHE_HOME="$WORK/home/cache" XDG_RUNTIME_DIR="$WORK/home/run" TMPDIR="$WORK/home" \
    YV_SERVER_HOST=127.0.0.1 YV_SERVER_PORTS="File='"$port"',Auth='"$port"'" \
    "$WORK/game/Yv.exe" -windowed -nosound >"$WORK/client.log" 2>&1 &
  client=$!
  window=
  for _ in $(seq 600); do
    # The client'"'"'s own window: another run may share the display.
    window=$(xdotool search --onlyvisible --pid "$client" --name "^Yolvane\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] && echo "window: Yolvane"
  # The error page comes once the file client has made no headway for a
  # while: its box is the one red of the window.
  # A capture can stall while the window is being remade: each look is
  # bounded, and the next one tries again.
  red() { timeout 10 convert "$1" -format "%[pixel:p{30,330}]" info: 2>/dev/null; }
  # Within a time of its own, however slow each look is.
  deadline=$((SECONDS + 150))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -n "$window" ] || break
    kill -0 "$client" 2>/dev/null || break
    # The window shown now, should the first have been remade.
    shown=$(xdotool search --onlyvisible --pid "$client" --name "^Yolvane\$" 2>/dev/null | head -n 1)
    [ -z "$shown" ] || window=$shown
    timeout 10 import -window "$window" "$SHOT" 2>/dev/null &&
      [ "$(red "$SHOT")" = "srgb(175,55,79)" ] && { echo "error shown"; break; }
    sleep 1
  done
  kill -0 "$client" 2>/dev/null && echo "waiting for OK"
  if [ -n "$window" ]; then
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key Return
  fi
  for _ in $(seq 300); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$client" 2>/dev/null; then
    echo "still running after OK"
    kill "$client"
  fi
  wait "$client"
  echo "client ended with code $?"
' >"$work/run.out" 2>&1
cat "$work/run.out"
cat "$work/client.log"

fail() {
  echo "FAILED: $1"
  exit 1
}
grep -q '^window: Yolvane$' "$work/run.out" || fail "no window opened"
grep -q '^error shown$' "$work/run.out" || fail "the patcher's error did not show"
grep -q '^waiting for OK$' "$work/run.out" || fail "the client ended before OK was pressed"
! grep -q '^still running after OK$' "$work/run.out" || fail "OK did not end the client"
code=$(sed -n 's/^client ended with code //p' "$work/run.out")
[ -n "$code" ] && [ "$code" != 0 ] || fail "the client ended with code ${code:-none} after the error"
grep -q "Yolvane cannot start: files it needs are missing" "$work/client.log" ||
  fail "the client did not say why it ended"
! grep -q -e '--> Crash <--' -e 'Assertion' "$work/client.log" || fail "the client crashed"
echo "no files and no file server: the patcher's error, and code $code after OK"
