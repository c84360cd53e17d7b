#!/usr/bin/env bash
# The tournament window in the local run: the first character is played
# into the local world, the player double-clicks the gatekeeper standing
# behind him, and picks "Show me the tournaments." from his dialog. The
# tournament window opens on the realm's tournaments; the Lantern Cup is
# selected and View opens its parties page, for the instance the player's
# party is registered in, which the client asks the game server for.
# Pictures of the list and of the parties page are kept as the second and
# third arguments name.
set -uo pipefail
client=$1
list_shot=$2
parties_shot=$3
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
export LIST_SHOT="$list_shot" PARTIES_SHOT="$parties_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$list_shot" "$parties_shot"

out=$(timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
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
  # Pixels of a picture'"'"'s area (width x height + x + y) that pass a
  # test of their colour.
  count() {
    convert "$1" -crop "$2" +repage -fx "$3 ? 1 : 0" \
      -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0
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
        seen "\"tournaments\": " 10 game && echo "tournaments sent"
        sleep 5
        settle "$YV_LOCAL_REPORTS/enter.png" 20
        # The gatekeeper stands between the camera and the player. A single
        # click on a friend only selects him; a double click talks. The
        # client reads the two presses as one double click only when it
        # takes them within the double-click time, which a slow frame of
        # the software renderer can outlast: the player tries again.
        xdotool mousemove --window "$window" 512 500
        sleep 1
        for _ in 1 2 3; do
          xdotool click --repeat 2 --delay 40 1
          seen "\"talked\": " 4 game && break
        done
        gold="r > g + 0.05 && g > b + 0.05 && r > 0.25"
        dark="r < 0.12 && g < 0.12 && b < 0.14"
        bright="r > 0.6 && g > 0.6 && b > 0.6"
        colour="max(r, max(g, b)) - min(r, min(g, b)) > 0.3"
        if seen "\"talked\": " 1 game; then
          echo "talked to the gatekeeper"
          sleep 3
          settle "$YV_LOCAL_REPORTS/dialog.png" 10
          # The dialog opens low on the left; its fifth line.
          xdotool mousemove --window "$window" 140 656 click 1
          if seen "\"answered\": 6" 10 game; then
            echo "asked for the tournaments"
            sleep 2
            if settle "$LIST_SHOT" 10; then
              echo "tournament list taken"
              # The window opens in the middle, its list on a dark panel,
              # the first row selected on a golden bar.
              [ "$(count "$LIST_SHOT" 540x26+240+130 "$gold")" -gt 3000 ] && echo "a row selected"
              [ "$(count "$LIST_SHOT" 500x300+256+244 "$dark")" -gt 120000 ] && echo "list on its panel"
              # The skill bar low in the middle stays in sight: the first
              # skills'"'"' coloured icons show.
              [ "$(count "$LIST_SHOT" 270x36+322+716 "$colour")" -gt 2000 ] && echo "skill bar clear"
            fi
            # The first row (the Lantern Cup), then View.
            xdotool mousemove --window "$window" 506 146 click 1
            sleep 1
            xdotool mousemove --window "$window" 608 679 click 1
            if seen "\"tournament_parties\": \[1, 2," 10 game; then
              echo "parties asked for"
              sleep 2
              if settle "$PARTIES_SHOT" 10; then
                echo "parties page taken"
                # The bar of the list gone, the numbers of the parties down the
                # first column of both groups.
                [ "$(count "$PARTIES_SHOT" 540x26+240+130 "$gold")" -lt 1000 ] && echo "list left"
                [ "$(count "$PARTIES_SHOT" 30x340+250+226 "$bright")" -gt 40 ] && echo "parties listed"
              fi
            fi
          fi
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
grep -q '^tournaments sent$' <<<"$out" || fail "the game server sent no tournaments"
grep -q '^talked to the gatekeeper$' <<<"$out" || fail "a double click on the gatekeeper did not talk to him"
grep -q '^asked for the tournaments$' <<<"$out" || fail "the dialog's tournament line was not answered"
grep -q '^tournament list taken$' <<<"$out" || fail "no picture of the tournament window"
grep -q '^list on its panel$' <<<"$out" || fail "the tournament window did not open"
grep -q '^a row selected$' <<<"$out" || fail "the tournament list shows no selected row"
grep -q '^skill bar clear$' <<<"$out" || fail "the tournament window covers the skill bar"
grep -q '^parties asked for$' <<<"$out" || fail "View did not ask for the registered instance's parties"
grep -q '^parties page taken$' <<<"$out" || fail "no picture of the parties page"
grep -q '^list left$' <<<"$out" || fail "the tournament list stayed in front"
grep -q '^parties listed$' <<<"$out" || fail "the parties page lists no parties"
grep -q '^still in the world$' <<<"$out" || fail "the game server could not read the client"
echo "opened the tournament window and its parties page; pictures in $list_shot and $parties_shot"
