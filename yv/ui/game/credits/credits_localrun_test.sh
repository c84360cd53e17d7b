#!/usr/bin/env bash
# The credits in the local run: the first character is played into the
# local world, the chat is opened
# with its button and "/credits" is sent: the credits window opens over
# the middle of the game view with its chapter selector, and the second
# chapter chosen there lists its names. Pictures of the game view with the
# chat open and of the credits are kept as the second and third arguments
# name.
set -uo pipefail
client=$1
chat_shot=$2
credits_shot=$3
root=$(cd "$(dirname "$0")/../../../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports"
export CHAT_SHOT="$chat_shot" CREDITS_SHOT="$credits_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$chat_shot" "$credits_shot"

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
  # Until two pictures in a row agree (at most the seconds given).
  settle() {
    import -window "$window" "$1" || return 1
    for _ in $(seq $(($2 / 2))); do
      sleep 2
      import -window "$window" "$YV_LOCAL_REPORTS/settle.png" || return 1
      changed=$(compare -metric AE -fuzz 2% "$1" "$YV_LOCAL_REPORTS/settle.png" null: 2>&1 | cut -d" " -f1)
      cp "$YV_LOCAL_REPORTS/settle.png" "$1"
      [ "$changed" = 0 ] && break
    done
    return 0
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
      # The first card, then Play.
      xdotool mousemove --window "$window" 432 668 click 1
      sleep 3
      xdotool mousemove --window "$window" 924 441 click 1
      if seen "\"entered\": " 90 game; then
        echo "entered the world"
        sleep 5
        sleep 2
        # The chat opens with the button low on the left; its message
        # line takes the command.
        xdotool mousemove --window "$window" 34 645 click 1
        sleep 2
        settle "$CHAT_SHOT" 10 && echo "chat taken"
        xdotool type --delay 60 "/credits"
        xdotool key Return
        sleep 3
        if settle "$CREDITS_SHOT" 20; then
          echo "credits taken"
          # The window over the middle changes a good part of the view.
          changed=$(compare -metric AE -fuzz 5% "$CHAT_SHOT" "$CREDITS_SHOT" null: 2>&1 | cut -d" " -f1)
          [ "${changed:-0}" -gt 40000 ] && echo "credits shown"
          # The second chapter from the selector at the top: its names
          # are light letters on the window'"'"'s dark page.
          xdotool mousemove --window "$window" 500 131 click 1
          sleep 2
          xdotool mousemove --window "$window" 338 156 click 1
          sleep 3
          settle "$CREDITS_SHOT" 20
          light=$(convert "$CREDITS_SHOT" -crop 440x420+290+160 +repage -colorspace gray \
            -threshold 70% -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0)
          [ "$light" -gt 300 ] && echo "names listed"
        fi
        grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$YV_LOCAL_REPORTS/game.out" ||
          echo "still in the world"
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
grep -q '^entered the world$' <<<"$out" || fail "the character did not enter the world"
grep -q '^chat taken$' <<<"$out" || fail "no picture of the open chat"
grep -q '^credits taken$' <<<"$out" || fail "no picture of the credits"
grep -q '^credits shown$' <<<"$out" || fail "the credits window did not open"
grep -q '^names listed$' <<<"$out" || fail "the chosen chapter lists no names"
grep -q '^still in the world$' <<<"$out" || fail "the game server could not read the client"
echo "opened the credits; pictures in $chat_shot and $credits_shot"
