#!/usr/bin/env bash
# The local run on a virtual X display with the game server gone at the
# moment a character is played. In the first run the game server has ended
# before the play: the client must give up its connect attempts, leave the
# loading screen for the character list under the error box. In the second run the game server hangs (it
# takes the connection and never answers): the window is closed with Alt+F4
# while the loading screen waits, and the client must end in order, without
# a crash report. Pictures of what follows the first play are kept as the
# second argument names.
set -uo pipefail
client=$1
error_shot=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" ERROR_SHOT="$error_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$error_shot"

# One run: $1 is "gone" (the game server ended before the play) or "hung"
# (the game server stopped, so that the connect waits).
run() {
  local mode=$1
  mkdir -p "$reports/$mode"
  YV_LOCAL_REPORTS="$reports/$mode" MODE=$mode timeout -k 5 300 \
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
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
  # The runner'"'"'s children by their program: the client and the game server.
  child() {
    for pid in $(ps -o pid= --ppid "$runner"); do
      ps -o args= -p "$pid" | grep -q -- "$1" && echo "$pid"
    done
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
  game=$(child localgame.py)
  client=$(child Yv.exe)
  if [ -n "$window" ] && [ -n "$game" ]; then
    echo "window: Yolvane"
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
      sleep 10
      import -window "$window" "$YV_LOCAL_REPORTS/list.png"
      if [ "$MODE" = gone ]; then
        kill "$game"
        wait "$game" 2>/dev/null
      else
        kill -STOP "$game"
      fi
      xdotool key Return
      seen "\"play\": \|\"game_server\": " 60 login && echo "played"
      if [ "$MODE" = gone ]; then
        # The connect and its two retries fail at once: the loading screen
        # must give way to the character list under the error box.
        sleep 10
        import -window "$window" "$ERROR_SHOT" && echo "error taken"
        # The character list is back under the box: the band above its
        # scene has the colour it had before the play (the loading screen
        # shows its sky there).
        band() { convert "$1" -format "%[pixel:p{512,30}]" info: 2>/dev/null; }
        [ -n "$(band "$YV_LOCAL_REPORTS/list.png")" ] &&
          [ "$(band "$YV_LOCAL_REPORTS/list.png")" = "$(band "$ERROR_SHOT")" ] &&
          echo "character list back"
      else
        # The connection is taken and never answered: the loading screen
        # waits. Alt+F4 closes the window in that wait.
        sleep 6
        kill -0 "$client" 2>/dev/null && echo "waiting"
        xdotool windowfocus --sync "$window" 2>/dev/null
        xdotool key alt+F4
        for _ in $(seq 300); do
          kill -0 "$client" 2>/dev/null || break
          sleep 0.1
        done
        kill -0 "$client" 2>/dev/null || echo "closed"
      fi
    fi
  fi
  # A stopped server takes no signal but the one that continues it.
  [ -n "$game" ] && kill -CONT "$game" 2>/dev/null
  [ -n "$client" ] && kill "$client" 2>/dev/null
  wait "$runner"
  echo "client ended with code $?"
' 2>&1
  echo "run ended with code $?"
  cat "$reports/$mode/client.log" 2>/dev/null
}

# Under a heavy load the virtual display has now and then refused the
# client's first connection ("no display could be opened"): that run says
# nothing of the client, so it is made once more on a new display.
run_on_display() {
  local out
  out=$(run "$1")
  if grep -q "no display could be opened" <<<"$out"; then
    echo "== the virtual display did not answer; running again"
    out=$(run "$1")
  fi
  printf '%s\n' "$out"
}

fail() {
  echo "FAILED: $1"
  exit 1
}
gone=$(run_on_display gone)
printf '%s\n' "$gone"
grep -q '^window: Yolvane$' <<<"$gone" || fail "the game window did not open"
grep -q '^logged in$' <<<"$gone" || fail "the login server admitted no login"
grep -q '^played$' <<<"$gone" || fail "the login server saw no play request"
grep -q '^character list back$' <<<"$gone" ||
  fail "the loading screen stayed after the game server could not be reached"
! grep -q -e '--> Crash <--' <<<"$gone" || fail "the client crashed"

hung=$(run_on_display hung)
printf '%s\n' "$hung"
grep -q '^played$' <<<"$hung" || fail "the login server saw no play request (hung server)"
grep -q '^waiting$' <<<"$hung" || fail "the client ended before Alt+F4"
grep -q '^closed$' <<<"$hung" || fail "Alt+F4 did not end the client"
! grep -q -e '--> Crash <--' -e 'Assertion' <<<"$hung" || fail "the client crashed at Alt+F4"
grep -q '^client ended with code 0$' <<<"$hung" || fail "the client did not end in order at Alt+F4"
echo "game server gone: back to the character list; hung: Alt+F4 ended the client in order"
