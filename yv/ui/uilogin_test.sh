#!/usr/bin/env bash
# The local run end to end on a virtual X display: the login screen comes
# up, the test account is typed in through injected keys, the character list
# follows, a character is played, the login server sees the play (or the
# game server request of the login's own character) and the game server
# sees the client come with that character and tell its languages, sends
# the map, the client loads it, the world follows and the client shows the
# game view over it and stays connected. Pictures of the login screen, of
# the character list and of the game view are kept as the second, third and
# (when given) fourth arguments name.
set -uo pipefail
client=$1
login_shot=$2
list_shot=$3
enter_shot=${4:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
# The display's own libraries keep blocks to the end.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports"
export LOGIN_SHOT="$login_shot" LIST_SHOT="$list_shot" ENTER_SHOT="${enter_shot:-$reports/enter.png}"
# The account the local servers admit.
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$login_shot" "$list_shot"
[ -z "$enter_shot" ] || rm -f "$enter_shot"

out=$(timeout -k 5 400 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  log=$YV_LOCAL_REPORTS/client.log
  bash "$YV_ROOT/tools/run-local.sh" -windowed -nosound >"$log" 2>&1 &
  runner=$!
  # A line of a server report, within the seconds given.
  seen() {
    for _ in $(seq $(($2 * 10))); do
      grep -q -- "$1" "$YV_LOCAL_REPORTS/$3.out" 2>/dev/null && return 0
      kill -0 "$runner" 2>/dev/null || return 1
      sleep 0.1
    done
    return 1
  }
  client_alive() {
    for pid in $(ps -o pid= --ppid "$runner"); do
      [ "$(ps -o comm= -p "$pid")" = Yv.exe ] && return 0
    done
    return 1
  }
  # The patcher window has the same title: the game window is the one left
  # once that has closed.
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
    echo "window: Yolvane"
    # The login screen comes up once its art has loaded: on a loaded
    # machine that can take far longer than the usual few seconds.
    drawn=
    for _ in $(seq 30); do
      sleep 2
      import -window "$window" "$LOGIN_SHOT" || continue
      if [ "$(convert "$LOGIN_SHOT" -format %k info: 2>/dev/null)" != 1 ]; then
        drawn=1
        break
      fi
      client_alive || break
    done
    [ -f "$LOGIN_SHOT" ] && echo "login screen taken"
    if [ -z "$drawn" ]; then
      echo "nothing drawn"
    else
      # Let it finish coming up before typing into it.
      sleep 3
      import -window "$window" "$LOGIN_SHOT"
      xdotool windowfocus --sync "$window" 2>/dev/null
      xdotool type --delay 60 "$ACCOUNT"
      xdotool key Tab
      xdotool type --delay 60 "$PASSWORD"
      xdotool key Return
      if seen "\"login\": \"admitted\"" 60 login; then
        echo "logged in"
        # Textures load a few a frame, and frames are slow on a software
        # renderer.
        sleep 10
        import -window "$window" "$LIST_SHOT" && echo "character list taken"
        if [ "$(convert "$LIST_SHOT" -format %k info: 2>/dev/null)" = 1 ]; then
          echo "nothing drawn on the list"
        fi
        xdotool key Return
        # A character other than the one the login named is asked for
        # first; that one goes straight to the game server request.
        seen "\"play\": \|\"game_server\": " 60 login && echo "played"
        # The game server knows the played character by the id its connect
        # block carries, and sends the map once the client has told its
        # languages; once the client has loaded it, the world follows.
        if seen "\"connected\": true, \"character\": \"" 60 game; then
          echo "game server reached"
          seen "\"languages\": " 60 game && echo "languages told"
          if seen "\"entered\": \|\"map_load_failed\": " 60 game; then
            grep -q "\"entered\": " "$YV_LOCAL_REPORTS/game.out" && echo "map loaded"
          fi
          # The loading screen fades within two seconds of the world.
          sleep 5
          client_alive && echo "still running"
          # Once in the world the client sends nothing the server cannot
          # read and keeps its connection.
          grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$YV_LOCAL_REPORTS/game.out" ||
            echo "still in the world"
          import -window "$window" "$ENTER_SHOT" && echo "game view taken"
          if [ "$(convert "$ENTER_SHOT" -format %k info: 2>/dev/null)" = 1 ]; then
            echo "game view blank"
          fi
        fi
      fi
    fi
  fi
  # The client runs until its window closes: end it (the runner waits on it
  # and then stops the servers).
  for pid in $(ps -o pid= --ppid "$runner"); do
    if [ "$(ps -o comm= -p "$pid")" = Yv.exe ]; then
      kill "$pid" 2>/dev/null
    fi
  done
  wait "$runner"
  echo "client ended with code $?"
' 2>&1)
code=$?
# The client's log, with the servers' reports at its end, read here so that
# a run the time limit ended still shows it (and then the reports so far).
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
grep -q '^window: Yolvane$' <<<"$out" || fail "the game window did not open"
grep -q '^login screen taken$' <<<"$out" || fail "no picture of the login screen"
# A window of one colour is a client that draws nothing: a failure, not a
# missing tool.
! grep -q '^nothing drawn$' <<<"$out" || fail "the login screen is a single colour"
grep -q '^logged in$' <<<"$out" || fail "the login server admitted no login"
grep -q '^character list taken$' <<<"$out" || fail "no picture of the character list"
! grep -q '^nothing drawn on the list$' <<<"$out" || fail "the character list is a single colour"
grep -q '^played$' <<<"$out" || fail "the login server saw no play request"
grep -q '^game server reached$' <<<"$out" ||
  fail "the game server saw no client come with the played character"
grep -q '^languages told$' <<<"$out" || fail "the client told the game server no languages"
grep -q '^map loaded$' <<<"$out" || fail "the client did not load the game server's map"
grep -q '^still running$' <<<"$out" || fail "the client ended after the game server's world"
grep -q '^still in the world$' <<<"$out" ||
  fail "the game server lost the client or could not read it once in the world"
grep -q '^game view taken$' <<<"$out" || fail "no picture of the game view"
! grep -q '^game view blank$' <<<"$out" || fail "the game view is a single colour"
echo "logged in, played and entered the game server's world;" \
  "pictures in $login_shot, $list_shot${enter_shot:+ and $enter_shot}"
