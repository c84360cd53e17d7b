#!/usr/bin/env bash
# A play-through of the local run on a virtual X display: log in, open the
# store from the character list, make a character in the free slot and
# enter the world with it, walk, then open each window of the game by its
# key or its button, do one thing in it and close it, and log out by the
# start menu. Each window's picture is kept beside the test's output as
# uiplay_<window>.png (the first argument after the client names the
# folder) and must differ from the picture of the world before it opened.
set -uo pipefail
client=$1
shots=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
mkdir -p "$shots"
rm -rf "$shots"/uiplay_*.png "$shots/uiplay_failed"
export YV_CLIENT="$client" YV_ROOT="$root" YV_LOCAL_REPORTS="$reports" YV_LOCAL_ONE_CHARACTER=1
export SHOTS="$shots" NAME="Fern Walker"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
# The windows, in the order they are opened.
windows="store vendor storage inventory skills quests map world_map party guild friends chat start_menu options"
# What is done in them, as the server hears it or the picture shows it.
actions="store vendor storage inventory quests map world_map chat"

out=$(timeout -k 5 840 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  . "$YV_ROOT/yv/ui/localrun.sh"
  R=$YV_LOCAL_REPORTS
  # The pointer rests on the sky, where no window opens, so that keys go
  # to the game view.
  rest() {
    xdotool mousemove --window "$window" 512 120
  }
  # A window opened by the command after its name: its picture, once
  # settled, against the one before.
  open_window() {
    local name=$1
    shift
    # A client gone ends the run here rather than at the time limit.
    client_alive || { echo "client gone before $name"; end_client; exit 0; }
    rest
    sleep 1
    import -window "$window" "$R/before.png"
    "$@"
    sleep 1
    settle "$SHOTS/uiplay_$name.png" 2
    local n
    n=$(differ "$R/before.png" "$SHOTS/uiplay_$name.png")
    echo "$name: $n pixels changed at $SECONDS s"
    [ "$n" -gt 3000 ] && echo "opened $name"
  }
  # Something done in the open window changes the picture (in the area
  # given) from the window'"'"'s own.
  acted() {
    sleep 1
    settle "$R/after_$1.png" 2
    local n
    n=$(differ "$SHOTS/uiplay_$1.png" "$R/after_$1.png" "${2:-}")
    echo "$1 action: $n pixels changed"
    [ "$n" -gt "${3:-500}" ]
  }
  key() {
    rest
    xdotool key "$@"
    sleep 1
  }
  run_local
  if find_window && log_in && seen "\"login\": \"admitted\"" 60 login; then
    echo "logged in"
    sleep 12
    settle "$R/list.png" 10
    # The store: left of Account at the top right of the list; "See all"
    # under its first column opens a category page; "Leave the store" at
    # the top right closes it.
    open_window store click 669 32 8
    seen "\"store\": \"items\"" 30 login && echo "store filled"
    click 86 421 4
    acted store && echo "store acted"
    click 1007 104 4
    settle "$R/list_again.png" 8
    [ "$(differ "$R/list.png" "$R/list_again.png")" -lt 20000 ] && echo "store closed"
    # The free slot right of the one character, Create, the chooser'"'"'s
    # Next, the state bar'"'"'s last tab (the name), Create.
    click 592 668 3
    click 924 483 6
    click 920 728 8
    seen "\"preview_dressed\": " 20 game && echo "preview dressed"
    click 610 32 6
    click 460 675 1
    xdotool type --delay 80 "$NAME"
    sleep 4
    click 920 730 1
    seen "\"created\": \"$NAME\"" 20 game && echo "character created"
    if seen "\"entered\": \"$NAME\"" 60 game; then
      echo "entered the world"
      sleep 8
      settle "$SHOTS/uiplay_world.png" 6
      # The gatekeeper stands between the camera and the player: a double
      # click on him talks (tried again where a slow frame splits it), and
      # his dialog opens low on the left, a line every 40 pixels.
      talk() {
        xdotool mousemove --window "$window" 512 500
        sleep 1
        local before
        before=$(seen_count "\"talked\": " game)
        for _ in 1 2 3; do
          xdotool click --repeat 2 --delay 40 1
          sleep 3
          [ "$(seen_count "\"talked\": " game)" -gt "$before" ] && return 0
        done
        return 1
      }
      talk && echo "talked"
      settle "$SHOTS/uiplay_dialog.png" 2
      # The merchant'"'"'s line, the second: his wares; a click on the second.
      open_window vendor click 140 516 3
      seen "\"wares\": " 10 game && echo "wares sent"
      click 320 210 1
      acted vendor && echo "vendor acted"
      # Leave, at its bottom left.
      click 293 683 2
      # The storage: his fourth line.
      talk
      open_window storage click 140 596 3
      seen "\"answered\": 5" 5 game && echo "storage acted"
      # Its close box, at the top right of its panel.
      click 623 137 2
      rest
      xdotool keydown w
      sleep 2
      seen "\"moved\": 60" 15 game && echo "walked"
      xdotool keyup w
      seen "\"moved\": 70" 10 game && echo "stopped"
      # The bags (I), centred in the view: a double click on the journal,
      # last in the first row of the backpack, uses it.
      open_window inventory key i
      xdotool mousemove --window "$window" 594 545 click --repeat 2 --delay 80 1
      seen "\"used\": 190" 10 game && echo "inventory acted"
      sleep 2
      import -window "$window" "$R/book.png"
      xdotool key Escape
      key i
      # The skills (K).
      open_window skills key k
      acted skills && echo "skills acted"
      key k
      # The quest log (L): a quest'"'"'s details.
      open_window quests key l
      click 366 210 1
      acted quests 370x120+320+265 && echo "quests acted"
      key l
      # The map window (U): the wheel over it zooms.
      open_window map key u
      xdotool mousemove --window "$window" 170 590 click --repeat 3 --delay 100 4
      acted map 320x320+14+432 && echo "map acted"
      key u
      # The world map (M): the wheel zooms it too.
      open_window world_map key m
      # Notches that come while the map still settles may be lost: the
      # wheel is tried a second time then.
      for _ in 1 2; do
        xdotool mousemove --window "$window" 512 400 click --repeat 3 --delay 100 4
        acted world_map && echo "world_map acted" && break
      done
      key m
      # The party (P): it spans the width of the screen about the middle;
      # its close box on the right.
      open_window party key p
      click 1008 394 2
      # The guild (G).
      open_window guild key g
      acted guild && echo "guild acted"
      key g
      # The friends (N).
      open_window friends key n
      acted friends && echo "friends acted"
      key n
      # The chat (Enter): a line typed and sent.
      open_window chat key Return
      xdotool type --delay 60 "hello there"
      xdotool key Return
      acted chat && echo "chat acted"
      # The options, by the start menu'"'"'s button at the bottom left.
      open_window start_menu click 20 747 2
      # The options fill the screen: a click on the first box ticks it,
      # and the start menu'"'"'s entry again closes them.
      open_window options click 60 701 3
      click 35 237 1
      acted options 40x520+15+220 20 && echo "options acted"
      # The options cover the start menu: Escape closes them.
      key Escape
      grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$R/game.out" || echo "still in the world"
      # Log out: the start menu'"'"'s lowest entry asks whether to quit, and
      # its Yes leaves the game server, then logs out to the login screen.
      # The servers hear of it: what comes after the lines so far.
      heard=$(wc -l <"$R/login.out")
      played=$(wc -l <"$R/game.out")
      click 20 747 2
      click 60 715 3
      import -window "$window" "$SHOTS/uiplay_quit.png"
      click 378 436 3
      for _ in $(seq 40); do
        tail -n +$((heard + 1)) "$R/login.out" | grep -q "\"logout\": true" &&
          echo "logged out" && break
        sleep 0.5
      done
      tail -n +$((played + 1)) "$R/game.out" | grep -q "\"id\": 9, " &&
        echo "left the game server"
      tail -n +$((heard + 1)) "$R/login.out" | sed "s/^/login server after the log-out: /"
      sleep 5
      import -window "$window" "$SHOTS/uiplay_logged_out.png"
    fi
  fi
  end_client
' 2>&1)
code=$?
out+=$'\n'$(cat "$reports/client.log" 2>/dev/null)
for report in "$reports"/*.out; do
  [ -f "$report" ] && out+=$'\n'$(sed "s/^/$(basename "$report" .out) server: /" "$report")
done
printf '%s\n' "$out"
# A failed run keeps its working pictures for a look.
fail() {
  echo "FAILED: $1"
  mkdir -p "$shots/uiplay_failed"
  cp "$reports"/*.png "$shots/uiplay_failed/" 2>/dev/null
  exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code"
! grep -q -e '--> Crash <--' <<<"$out" || fail "the client crashed"
grep -q '^logged in$' <<<"$out" || fail "the login server admitted no login"
grep -q '^entered the world$' <<<"$out" || fail "the new character did not enter the world"
grep -q '^talked$' <<<"$out" || fail "a double click on the gatekeeper did not talk to him"
for w in $windows; do
  grep -q "^opened $w\$" <<<"$out" || fail "the $w window did not open"
done
for w in $actions; do
  grep -q "^$w acted\$" <<<"$out" || fail "nothing was done in the $w window"
done
grep -q '^wares sent$' <<<"$out" || fail "the merchant's line brought no wares"
grep -q '^inventory acted$' <<<"$out" || fail "a double click on the journal in the bags did not use it"
grep -q '^options acted$' <<<"$out" || fail "a click on the first box of the options ticked nothing"
grep -q '^left the game server$' <<<"$out" || fail "the quit question's Yes did not leave the game server"
grep -q '^logged out$' <<<"$out" || fail "the login server heard nothing of the log-out"
echo "played through the local run; pictures in $shots/uiplay_*.png"
