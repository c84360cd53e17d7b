#!/usr/bin/env bash
# The map windows in the local run: the first character is played into the
# local world, whose exploration the game server sends; the floating map
# opens with U and the world map with M. The floating map shows the
# country around the player under its title (the map's name): the explored
# lake and land in colour, parchment where the player has not been. The
# world map shows the explored land east of the map on its parchment.
# Pictures of the game view before, of the floating map and of the world
# map are kept as the second, third and fourth arguments name.
set -uo pipefail
client=$1
enter_shot=$2
map_shot=$3
world_shot=$4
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
export ENTER_SHOT="$enter_shot" MAP_SHOT="$map_shot" WORLD_SHOT="$world_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$enter_shot" "$map_shot" "$world_shot"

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
        settle "$ENTER_SHOT" 30 && echo "game view taken"
        seen "\"explored\": " 10 game && echo "exploration sent"
        # Pixels of a picture'"'"'s area (width x height + x + y, scaled down
        # by the last argument in per cent) that pass a test of their
        # colour: the lake'"'"'s blue, the land'"'"'s green, the parchment.
        count() {
          convert "$1" -crop "$2" +repage -scale "$4%" -fx "$3 ? 1 : 0" \
            -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0
        }
        blue="b > r + 0.25 && b > g + 0.15"
        green="g > r + 0.1 && g > b + 0.15"
        parchment="r > 0.6 && r > g + 0.03 && g > b + 0.08"
        # The floating map opens in the middle of the view, 320 pixels
        # square, its title above it; the key goes to the game view under
        # the mouse.
        body=320x320+352+232
        xdotool mousemove --window "$window" 512 300
        xdotool key u
        sleep 4
        if settle "$MAP_SHOT" 20; then
          echo "map window taken"
          [ "$(count "$MAP_SHOT" "$body" "$blue" 100)" -gt 2000 ] && echo "map shows the lake"
          [ "$(count "$MAP_SHOT" "$body" "$green" 100)" -gt 2000 ] && echo "map shows the land"
          [ "$(count "$MAP_SHOT" "$body" "$parchment" 100)" -gt 10000 ] &&
            echo "map shows the parchment"
          # The title: "Map" and the map'"'"'s name, bright letters on the bar.
          title=$(convert "$MAP_SHOT" -crop 90x20+350+201 +repage -colorspace gray -threshold 60% \
            -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0)
          [ "$title" -gt 80 ] && echo "map titled"
        fi
        xdotool key u
        sleep 2
        xdotool key m
        sleep 4
        if settle "$WORLD_SHOT" 20; then
          echo "world map taken"
          # Explored: the lake and the land by the road east of the map;
          # the rest is parchment.
          all=1000x700+0+40
          [ "$(count "$WORLD_SHOT" "$all" "$blue" 25)" -gt 500 ] && echo "world map shows the lake"
          [ "$(count "$WORLD_SHOT" "$all" "$green" 25)" -gt 500 ] && echo "world map shows the land"
          [ "$(count "$WORLD_SHOT" "$all" "$parchment" 25)" -gt 10000 ] &&
            echo "world map shows the parchment"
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
grep -q '^game view taken$' <<<"$out" || fail "no picture of the game view"
grep -q '^exploration sent$' <<<"$out" || fail "the game server sent no exploration"
grep -q '^map window taken$' <<<"$out" || fail "no picture of the map window"
grep -q '^map titled$' <<<"$out" || fail "the map window has no title"
grep -q '^map shows the parchment$' <<<"$out" || fail "the map window shows no parchment"
grep -q '^map shows the lake$' <<<"$out" || fail "the map window shows no lake beside the player"
grep -q '^map shows the land$' <<<"$out" || fail "the map window shows no land beside the player"
grep -q '^world map taken$' <<<"$out" || fail "no picture of the world map"
grep -q '^world map shows the parchment$' <<<"$out" || fail "the world map shows no parchment"
grep -q '^world map shows the lake$' <<<"$out" || fail "the world map shows no explored lake"
grep -q '^world map shows the land$' <<<"$out" || fail "the world map shows no explored land"
grep -q '^still in the world$' <<<"$out" || fail "the game server could not read the client"
echo "opened the map window and the world map; pictures in $map_shot and $world_shot"
