#!/usr/bin/env bash
# Runs the client windowed against the scripted servers on a virtual X
# display: it must be greeted by the file server, start the game UI and open
# its window; a picture of the display is kept as the second argument names.
set -uo pipefail
client=$1
shot=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xvfb-run xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
# The display's own libraries keep blocks to the end.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT
export YV_CLIENT="$client" YV_ROOT="$root" YV_SHOT="$shot" YV_LOCAL_REPORTS="$reports"
rm -f "$shot"
out=$(timeout -k 5 300 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  log=$YV_LOCAL_REPORTS/client.log
  bash "$YV_ROOT/tools/run-local.sh" -windowed -nosound >"$log" 2>&1 &
  runner=$!
  # The patcher window has the same title: the game window is the one left
  # once that has closed.
  found=
  for _ in $(seq 1500); do
    windows=$(xwininfo -root -tree 2>/dev/null | grep "\"Yolvane\"")
    if [ "$(grep -c . <<<"$windows")" = 1 ] && grep -q " 1024x768+" <<<"$windows"; then
      found=$(awk "{print \$1}" <<<"$windows")
      break
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$found" ]; then
    echo "window: Yolvane"
    # Some passes drawn.
    sleep 5
    import -window "$found" "$YV_SHOT" && echo "picture taken"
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
grep -q '^file server: {"accepted": true}$' <<<"$out" || fail "the file server saw no client"
grep -q '^window: Yolvane$' <<<"$out" || fail "the game window did not open"
grep -q '^picture taken$' <<<"$out" || fail "no picture of the display"
! grep -q -e '--> Crash <--' <<<"$out" || fail "the client crashed"
[ -s "$shot" ] || fail "the picture is empty"
echo "the game window opened; picture in $shot"
