#!/usr/bin/env bash
# A character made in the creation wizard of the local run and played: the
# local servers list one character, leaving a slot free; the test logs in,
# picks the free slot's card and Create, takes a world character in the
# chooser, jumps by the state bar's last tab to the name page, types a name
# and presses Create. The game server sees the preview's profession answered
# and its clothes put on (the body page, by its tab, shows them) and the new
# character made, the login server its play, and the game server
# the client come back with it into the world, where the game view shows.
# The pictures of the wizard's first page, of the game view and of the body
# page are kept as the second, third and fourth arguments name.
set -uo pipefail
client=$1
wizard_shot=$2
enter_shot=$3
body_shot=$4
root=$(cd "$(dirname "$0")/../../../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports" YV_LOCAL_ONE_CHARACTER=1
export WIZARD_SHOT="$wizard_shot" ENTER_SHOT="$enter_shot" BODY_SHOT="$body_shot" NAME="Fern Walker"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$wizard_shot" "$enter_shot" "$body_shot"

out=$(timeout -k 5 400 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  log=$YV_LOCAL_REPORTS/client.log
  bash "$YV_ROOT/tools/run-local.sh" -windowed -nosound >"$log" 2>&1 &
  runner=$!
  seen() {
    for _ in $(seq $(($2 * 10))); do
      grep -q -- "$1" "$YV_LOCAL_REPORTS/$3.out" 2>/dev/null && return 0
      kill -0 "$runner" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep "$3"
  }
  window=
  for _ in $(seq 1500); do
    windows=$(xwininfo -root -tree 2>/dev/null | grep "\"Yolvane\"")
    if [ "$(grep -c . <<<"$windows")" = 1 ] && grep -q " 1024x768+" <<<"$windows"; then
      window=$(awk "{print \$1}" <<<"$windows")
      break
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$window" ]; then
    # The login screen, once drawn and settled.
    for _ in $(seq 30); do
      sleep 2
      import -window "$window" "$YV_LOCAL_REPORTS/login.png" || continue
      [ "$(convert "$YV_LOCAL_REPORTS/login.png" -format %k info: 2>/dev/null)" != 1 ] && break
    done
    sleep 3
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool type --delay 60 "$ACCOUNT"
    xdotool key Tab
    xdotool type --delay 60 "$PASSWORD"
    xdotool key Return
    if seen "\"login\": \"admitted\"" 60 login; then
      echo "logged in"
      sleep 12
      # The free slot is the card right of the one character; Create is
      # below Play on the right; Next is the chooser'"'"'s bottom right button.
      click 592 668 3
      click 924 483 6
      click 920 728 8
      seen "\"creating\": true" 60 game && echo "creation connection"
      seen "\"preview\": 95" 30 game && echo "profession asked"
      import -window "$window" "$WIZARD_SHOT" && echo "wizard taken"
      seen "\"preview_dressed\": " 30 game && echo "preview dressed"
      # The state bar'"'"'s fifth tab: the body page, the preview in its clothes.
      click 578 32 8
      import -window "$window" "$BODY_SHOT" && echo "body taken"
      # The state bar'"'"'s last tab, the name entry, then Create where Next was.
      click 610 32 6
      click 460 675 1
      xdotool type --delay 80 "$NAME"
      sleep 4
      click 920 730 1
      seen "\"created\": \"$NAME\"" 60 game && echo "character created"
      seen "\"play\": \"$NAME\"" 60 login && echo "character played"
      if seen "\"entered\": \"$NAME\"" 90 game; then
        echo "entered the world"
        sleep 10
        import -window "$window" "$ENTER_SHOT" && echo "game view taken"
        grep -q "\"unknown\": \|\"error\": " "$YV_LOCAL_REPORTS/game.out" || echo "still in the world"
      fi
    fi
  fi
  for pid in $(ps -o pid= --ppid "$runner"); do
    [ "$(ps -o comm= -p "$pid")" = Yv.exe ] && kill "$pid" 2>/dev/null
  done
  wait "$runner"
  echo "client ended with code $?"
' 2>&1)
code=$?
out+=$'\n'$(cat "$YV_LOCAL_REPORTS/client.log" 2>/dev/null)
if [ "$code" -ne 0 ]; then
  for report in "$YV_LOCAL_REPORTS"/*.out; do
    [ -f "$report" ] && out+=$'\n'$(sed "s/^/$(basename "$report" .out) server so far: /" "$report")
  done
fi
printf '%s\n' "$out"
fail() {
  echo "FAILED: $1"
  exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code"
! grep -q -e '--> Crash <--' <<<"$out" || fail "the client crashed"
grep -q '^logged in$' <<<"$out" || fail "the login server admitted no login"
grep -q '^creation connection$' <<<"$out" ||
  fail "the game server saw no connection for a new character after the chooser"
grep -q '^profession asked$' <<<"$out" || fail "the wizard asked the game server for no preview"
grep -q '^wizard taken$' <<<"$out" || fail "no picture of the wizard"
grep -q '^preview dressed$' <<<"$out" || fail "the game server put no clothes on the preview"
grep -q '^body taken$' <<<"$out" || fail "no picture of the body page"
grep -q '^character created$' <<<"$out" || fail "the game server made no character of the name"
grep -q '^character played$' <<<"$out" || fail "the login server saw no play of the new character"
grep -q '^entered the world$' <<<"$out" || fail "the new character did not enter the world"
grep -q '^game view taken$' <<<"$out" || fail "no picture of the game view"
grep -q '^still in the world$' <<<"$out" || fail "the game server could not read the client"
echo "made $NAME in the wizard and played it; pictures in $wizard_shot, $body_shot and $enter_shot"
