#!/usr/bin/env bash
# The local run end to end on a virtual X display: the login screen comes
# up; the test account is typed in through injected keys, first with a
# wrong password, which the client refuses in a box with its text, then
# with its own; the character list follows, the second character is chosen
# by a click on its card and played with the Play button; the login server
# sees the play of that character, the game server sees the client come
# with it and tell its languages, sends the map, the client loads it, the
# world follows and the client shows the game view over it and stays
# connected, the character in the clothes the server gave it and the
# party's flag beside it, and the skills the server gave it on its skill
# bar; the movement keys and a click on the ground walk the
# character (the game server sees the moves), the right button held turns
# the camera and the wheel zooms it. Pictures of the login screen, of the character
# list (its buttons and cards) and of the game view are kept as the second, third
# and (when given) fourth arguments name, the refusal's box as the fifth
# names (by default uilogin_refused.png beside the login screen's); the
# pictures after walking, the click, mouse look and the wheel lie beside the
# game view's (uilogin_walk, _click, _look and _zoom.png), and so do the
# bags' (uilogin_inventory.png), with a stack's tip naming it
# (uilogin_item_tip.png), and the journal's (uilogin_book.png); a line typed
# into the chat reaches the game server, which reads on.
set -uo pipefail
client=$1
login_shot=$2
list_shot=$3
enter_shot=${4:-}
refused_shot=${5:-$(dirname "$login_shot")/uilogin_refused.png}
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
export REFUSED_SHOT="$refused_shot"
# The tunic the game server sends is dyed with colour 2 of material 1: the
# client turns the cloth's red to this cyan.
export DYED="rgb(0,255,239)"
# The account the local servers admit.
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$login_shot" "$list_shot" "$refused_shot"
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
      xdotool type --delay 60 "wrong$PASSWORD"
      xdotool key Return
      # The login library refuses the password at once and the box fades
      # in, but a loaded machine or a sanitizer build draws few frames a
      # second: look again until the box differs from the login screen
      # where its text lies.
      shown=
      for _ in $(seq 20); do
        sleep 2
        import -window "$window" "$REFUSED_SHOT" || continue
        shown=$(compare -metric AE -fuzz 10% "$LOGIN_SHOT" "$REFUSED_SHOT" null: 2>&1 |
          awk "\$1 > 20000 {print \"refusal shown\"}")
        [ -z "$shown" ] || break
        client_alive || break
      done
      # Once it is there, let its fade end for the picture.
      [ -z "$shown" ] || { sleep 2; import -window "$window" "$REFUSED_SHOT"; }
      [ -f "$REFUSED_SHOT" ] && echo "refusal taken"
      [ -z "$shown" ] || echo "$shown"
      grep -q "\"login\": " "$YV_LOCAL_REPORTS/login.out" && echo "wrong password reached the login server"
      # OK closes the box; the password box is typed into again.
      xdotool key Return
      sleep 2
      xdotool key ctrl+a BackSpace
      xdotool type --delay 60 "$PASSWORD"
      xdotool key Return
      if seen "\"login\": \"admitted\"" 60 login; then
        echo "logged in"
        # Textures load a few a frame, and frames are slow on a software
        # renderer; the cards flip up one after another.
        sleep 12
        import -window "$window" "$LIST_SHOT" && echo "character list taken"
        if [ "$(convert "$LIST_SHOT" -format %k info: 2>/dev/null)" = 1 ]; then
          echo "nothing drawn on the list"
        fi
        # The cards stand along the bottom of the list, the two characters
        # side by side about the middle, in name order; Play is on the
        # right. The login names no current character, so the play of the
        # one chosen goes to the login server.
        xdotool mousemove --window "$window" 592 668 click 1
        sleep 3
        xdotool mousemove --window "$window" 924 441 click 1
        seen "\"play\": \"Quiet Heron\"" 60 login && echo "played the second character"
        # The game server knows the played character by the id its connect
        # block carries, and sends the map once the client has told its
        # languages; once the client has loaded it, the world follows.
        if seen "\"connected\": true, \"character\": \"Quiet Heron\"" 60 game; then
          echo "game server reached"
          seen "\"languages\": " 60 game && echo "languages told"
          if seen "\"entered\": \|\"map_load_failed\": " 60 game; then
            grep -q "\"entered\": " "$YV_LOCAL_REPORTS/game.out" && echo "map loaded"
          fi
          # The loading screen fades within two seconds of the world, and
          # the character fades in once its textures are in: the picture
          # is taken once two in a row agree.
          sleep 5
          client_alive && echo "still running"
          # Once in the world the client sends nothing the server cannot
          # read and keeps its connection.
          grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$YV_LOCAL_REPORTS/game.out" ||
            echo "still in the world"
          import -window "$window" "$ENTER_SHOT" && echo "game view taken"
          # The pixels of the world in the game view near a colour (white
          # ones left out), above the skill bar and its icons and left of
          # the compass, whose rim blends through reds.
          near() {
            convert "$ENTER_SHOT" -crop 780x690+0+0 +repage -fill black -opaque white \
              -fuzz "$2" -fill white \
              -opaque "$1" -fill black +opaque white -format "%[fx:round(mean*w*h)]" info: \
              2>/dev/null || echo 0
          }
          for _ in $(seq 15); do
            sleep 2
            import -window "$window" "$YV_LOCAL_REPORTS/settle.png" || break
            changed=$(compare -metric AE -fuzz 2% "$ENTER_SHOT" "$YV_LOCAL_REPORTS/settle.png" null: 2>&1)
            cp "$YV_LOCAL_REPORTS/settle.png" "$ENTER_SHOT"
            [ "$changed" = 0 ] && break
          done
          # The clothes come with the item records of the server after the
          # character: on a slow build the picture can settle before them.
          for _ in $(seq 30); do
            [ "$(near "$DYED" 8%)" -gt 400 ] && break
            sleep 2
            import -window "$window" "$ENTER_SHOT" || break
          done
          if [ "$(convert "$ENTER_SHOT" -format %k info: 2>/dev/null)" = 1 ]; then
            echo "game view blank"
          fi
          # The red banner of the flag of the party, and the tunic of the
          # clothes the server dressed the character in, in its dye; the
          # undyed red cloth must not show.
          [ "$(near "rgb(190,40,35)" 12%)" -gt 40 ] && echo "flag shown"
          [ "$(near "$DYED" 8%)" -gt 400 ] && echo "clothes shown"
          [ "$(near "rgb(170,50,50)" 3%)" -lt 150 ] && echo "clothes dyed"
          # The skill bar low in the middle holds the skills the server put
          # on it: their icons are the only strong colours there, the empty
          # slots and the panel being grey and slate. Icons load a few a
          # frame: on a slow build they can come after the picture.
          bar_colours() {
            convert "$ENTER_SHOT" -crop 384x48+320+704 +repage -colorspace HSL -channel G \
              -separate +channel -threshold 60% -format "%[fx:round(mean*w*h)]" info: \
              2>/dev/null || echo 0
          }
          for _ in $(seq 10); do
            [ "$(bar_colours)" -gt 2000 ] && break
            sleep 2
            import -window "$window" "$ENTER_SHOT" || break
          done
          [ "$(bar_colours)" -gt 2000 ] && echo "skills on the bar"
          # Play: the movement keys walk the character, a click on the
          # ground walks it there, the right button held turns the camera
          # and the wheel zooms. Each step is seen by the game server or in
          # the picture after it, which differs from the one before.
          shots=$(dirname "$ENTER_SHOT")
          moved() {
            grep -c "\"moved\": $1" "$YV_LOCAL_REPORTS/game.out" 2>/dev/null
          }
          differs() {
            sleep 3
            import -window "$window" "$2" || return 1
            [ "$(compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 | cut -d" " -f1)" -gt 3000 ]
          }
          xdotool mousemove --window "$window" 512 300
          # Held until the server hears of the walk: a slow frame must not
          # see the press and the release at once.
          xdotool keydown w
          sleep 2
          seen "\"moved\": 60" 30 game && echo "walked with the keys"
          xdotool keyup w
          # Released, the keys tell the server where the character stopped:
          # no longer at the middle of the map, where the server put it.
          if seen "\"moved\": 70" 10 game; then
            grep "\"moved\": 70" "$YV_LOCAL_REPORTS/game.out" | tail -n 1 |
              grep -qv "\"point\": \[1536.0, 1536.0\]" && echo "left its place"
          fi
          # The client walks its character ahead of the server: the camera
          # following it, the picture after each walk differs from the one
          # before.
          sleep 3
          import -window "$window" "$shots/uilogin_walk.png"
          moved_on_screen() {
            [ "$(compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 | cut -d" " -f1)" -gt 3000 ]
          }
          moved_on_screen "$ENTER_SHOT" "$shots/uilogin_walk.png" && echo "walked on screen"
          # Where the walk ended depends on the frame rate: with the hill
          # behind it, the camera may come up close, and the character
          # itself fills the middle of the view; a click on it targets it
          # rather than walks. Other places of the ground, off to the
          # sides, are tried then.
          for place in "330 560" "150 450" "870 660"; do
            before=$(moved 61)
            xdotool mousemove --window "$window" $place click 1
            walked=
            for _ in $(seq 25); do
              [ "$(moved 61)" -gt "$before" ] && walked=1 && break
              sleep 0.2
            done
            [ -n "$walked" ] && echo "walked to the click" && break
          done
          sleep 3
          import -window "$window" "$shots/uilogin_click.png"
          moved_on_screen "$shots/uilogin_walk.png" "$shots/uilogin_click.png" &&
            echo "walked to the click on screen"
          xdotool mousemove --window "$window" 512 300 mousedown 3
          for _ in $(seq 10); do
            xdotool mousemove_relative -- 25 0
            sleep 0.1
          done
          xdotool mouseup 3
          differs "$shots/uilogin_click.png" "$shots/uilogin_look.png" && echo "camera turned"
          xdotool mousemove --window "$window" 512 300 click --repeat 6 --delay 100 5
          differs "$shots/uilogin_look.png" "$shots/uilogin_zoom.png" && echo "camera zoomed"
          # I opens the bags, centred in the view; a double click on the
          # journal in the backpack uses it, and the game server opens it.
          xdotool key i
          sleep 3
          import -window "$window" "$shots/uilogin_inventory.png"
          # The pointer on the stack of ore brings up its tip with its name
          # and count over the title of the backpack, above and right of the
          # pointer (looked at again while a slow frame has not drawn it).
          xdotool mousemove --window "$window" 430 545
          tip_area() {
            convert "$1" -crop 140x36+440+482 +repage "$2" 2>/dev/null
          }
          tip_area "$shots/uilogin_inventory.png" "$YV_LOCAL_REPORTS/tip_bare.png"
          for _ in 1 2 3 4 5; do
            sleep 2
            import -window "$window" "$shots/uilogin_item_tip.png"
            tip_area "$shots/uilogin_item_tip.png" "$YV_LOCAL_REPORTS/tip_shown.png"
            n=$(compare -metric AE -fuzz 15% "$YV_LOCAL_REPORTS/tip_bare.png" \
              "$YV_LOCAL_REPORTS/tip_shown.png" null: 2>&1 | cut -d" " -f1)
            [ "${n%.*}" -gt 150 ] 2>/dev/null && echo "item named" && break
          done
          xdotool mousemove --window "$window" 594 545 click --repeat 2 --delay 80 1
          seen "\"used\": 190" 10 game && echo "journal used"
          sleep 3
          import -window "$window" "$shots/uilogin_book.png"
          # The pages of the journal: parchment over much of the middle.
          pages=$(convert "$shots/uilogin_book.png" -fuzz 4% -fill white -opaque "rgb(222,205,170)" \
            -fill black +opaque white -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0)
          [ "$pages" -gt 50000 ] && echo "journal shown"
          grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$YV_LOCAL_REPORTS/game.out" ||
            echo "still in the world after moving"
          # The journal closed, Enter opens the chat line: a line to all
          # reaches the game server, and the client still reads what it
          # sends back (the line, and the second player talking).
          xdotool key Escape
          sleep 1
          xdotool key Return
          sleep 1
          xdotool type --delay 60 "!hello all"
          xdotool key Return
          seen "\"chat\": 3, \"text\": \"hello all\"" 10 game && echo "chat line sent"
          sleep 2
          grep -q "\"unknown\": \|\"error\": \|\"closed\": " "$YV_LOCAL_REPORTS/game.out" ||
            echo "still in the world after chatting"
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
grep -q '^refusal taken$' <<<"$out" || fail "no picture of the wrong password's refusal"
grep -q '^refusal shown$' <<<"$out" || fail "no box came up for the wrong password"
! grep -q '^wrong password reached the login server$' <<<"$out" ||
  fail "the wrong password was let through to the login server"
grep -q '^played the second character$' <<<"$out" ||
  fail "the login server saw no play of the character chosen by its card"
grep -q '^game server reached$' <<<"$out" ||
  fail "the game server saw no client come with the character chosen by its card"
grep -q '^languages told$' <<<"$out" || fail "the client told the game server no languages"
grep -q '^map loaded$' <<<"$out" || fail "the client did not load the game server's map"
grep -q '^still running$' <<<"$out" || fail "the client ended after the game server's world"
grep -q '^still in the world$' <<<"$out" ||
  fail "the game server lost the client or could not read it once in the world"
grep -q '^game view taken$' <<<"$out" || fail "no picture of the game view"
! grep -q '^game view blank$' <<<"$out" || fail "the game view is a single colour"
grep -q '^flag shown$' <<<"$out" || fail "the party's flag the server set is not in the game view"
grep -q '^clothes shown$' <<<"$out" ||
  fail "the character does not wear the server's clothes in the colour of their dye"
grep -q '^clothes dyed$' <<<"$out" || fail "the clothes show their undyed cloth"
grep -q '^skills on the bar$' <<<"$out" ||
  fail "the skill bar shows none of the skills the game server put on it"
grep -q '^walked with the keys$' <<<"$out" || fail "the movement keys sent the game server no move"
grep -q '^walked to the click$' <<<"$out" || fail "a click on the ground sent the game server no move"
grep -q '^left its place$' <<<"$out" ||
  fail "the character stood where the server put it after walking with the keys"
grep -q '^walked on screen$' <<<"$out" || fail "the character did not move on screen with the keys"
grep -q '^walked to the click on screen$' <<<"$out" ||
  fail "the character did not move on screen to the click"
grep -q '^camera turned$' <<<"$out" || fail "mouse look did not turn the camera"
grep -q '^camera zoomed$' <<<"$out" || fail "the wheel did not zoom the camera"
grep -q '^item named$' <<<"$out" || fail "the tip of a stack in the bags shows no name"
grep -q '^journal used$' <<<"$out" || fail "a double click on the journal in the bags did not use it"
grep -q '^journal shown$' <<<"$out" || fail "the journal did not open when used"
grep -q '^still in the world after moving$' <<<"$out" ||
  fail "the game server lost the client or could not read its moves"
grep -q '^chat line sent$' <<<"$out" || fail "a chat line typed in the game view reached no game server"
grep -q '^still in the world after chatting$' <<<"$out" ||
  fail "the game connection ended after a chat line"
echo "refused a wrong password, logged in, played the second character and entered the" \
  "game server's world; pictures in $login_shot, $refused_shot, $list_shot${enter_shot:+ and $enter_shot}"
