#!/usr/bin/env bash
# Deleting a character in the local run: the test account logs in, the
# first character's card is chosen, the Delete button opens the dialog,
# the character's name is typed into it and confirmed. The login server
# sees the request and deletes the character, and the list loses its card;
# the other character stays and can still be played. Pictures of the list
# before and after are kept as the second and third arguments name.
set -uo pipefail
client=$1
before_shot=$2
after_shot=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo xdotool import convert compare; do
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
export BEFORE_SHOT="$before_shot" AFTER_SHOT="$after_shot"
export ACCOUNT PASSWORD
ACCOUNT=$(sed -n 's/^account=//p' "$root/tools/run-local.sh")
PASSWORD=$(sed -n 's/^password=//p' "$root/tools/run-local.sh")
rm -f "$before_shot" "$after_shot"

out=$(timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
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
  # Pixels of a picture'"'"'s area (width x height + x + y) that differ
  # between two pictures.
  differ() {
    convert "$1" -crop "$3" +repage "$YV_LOCAL_REPORTS/a.png" &&
      convert "$2" -crop "$3" +repage "$YV_LOCAL_REPORTS/b.png" &&
      compare -metric AE -fuzz 6% "$YV_LOCAL_REPORTS/a.png" "$YV_LOCAL_REPORTS/b.png" null: 2>&1 |
      cut -d" " -f1 | cut -d. -f1 || echo 0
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
      # The first card (the first character of the account), then Delete
      # under the Play and Create buttons on the right.
      xdotool mousemove --window "$window" 432 668 click 1
      sleep 3
      settle "$BEFORE_SHOT" 10
      xdotool mousemove --window "$window" 965 520 click 1
      sleep 3
      # The dialog in the middle: its prompt, the edit box the name is
      # typed into, and its Delete button, which comes alive with the
      # right name.
      xdotool mousemove --window "$window" 512 370 click 1
      sleep 1
      xdotool type --delay 80 "Brisk Otter"
      sleep 1
      xdotool mousemove --window "$window" 557 407 click 1
      if seen "\"delete\": \"Brisk Otter\", \"result\": \"deleted\"" 10 login; then
        echo "character deleted"
        sleep 3
        if settle "$AFTER_SHOT" 10; then
          echo "list taken"
          # The card of the deleted character gives way to the card that
          # creates one; the card of the other character stays as it was.
          [ "$(differ "$BEFORE_SHOT" "$AFTER_SHOT" 80x80+408+628)" -gt 2000 ] &&
            [ "$(differ "$BEFORE_SHOT" "$AFTER_SHOT" 72x72+540+632)" -lt 200 ] &&
            echo "card gone"
        fi
        # The other character is still there to play.
        xdotool mousemove --window "$window" 576 668 click 1
        sleep 3
        xdotool mousemove --window "$window" 924 441 click 1
        seen "\"play\": \"Quiet Heron\"" 20 login && echo "other character played"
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
grep -q '^character deleted$' <<<"$out" || fail "the login server deleted no character"
grep -q '^list taken$' <<<"$out" || fail "no picture of the list after the delete"
grep -q '^card gone$' <<<"$out" || fail "the deleted character's card stayed in the list"
grep -q '^other character played$' <<<"$out" || fail "the other character could not be played"
echo "deleted a character; pictures in $before_shot and $after_shot"
