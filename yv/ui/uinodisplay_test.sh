#!/usr/bin/env bash
# The client started where no display answers: it must end at once with a
# failure code and say why on standard error, not end with 0 as if it ran.
set -uo pipefail
client=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run"
chmod 700 "$home/run"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u YV_HEADLESS \
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" \
  timeout -k 5 120 "$client" -windowed -nosound 2>"$home/stderr"
code=$?
cat "$home/stderr"
if [ "$code" = 124 ] || [ "$code" = 137 ]; then
  echo "FAILED: the client kept running without a display"
  exit 1
fi
if [ "$code" = 0 ]; then
  echo "FAILED: the client ended with code 0 without a display"
  exit 1
fi
grep -q "no display could be opened" "$home/stderr" || {
  echo "FAILED: the client did not say that no display could be opened"
  exit 1
}
! grep -q -e '--> Crash <--' "$home/stderr" || {
  echo "FAILED: the client crashed"
  exit 1
}
echo "no display: ended with code $code and said why"
