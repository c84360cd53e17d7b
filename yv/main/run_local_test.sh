#!/usr/bin/env bash
# Runs the client against the scripted servers on a virtual X display: it
# must be greeted by the file server, get through the patcher to the login
# and end with code 0 within 40 seconds (a few on an idle machine; a busy
# one has needed thirty).
set -uo pipefail
client=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: skipped"
  exit 77
fi
# The display's own libraries keep blocks to the end.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
out=$(YV_CLIENT="$client" timeout -k 5 40 xvfb-run -a -s "-screen 0 800x600x24" \
  bash "$root/tools/run-local.sh" -nosound 2>&1)
code=$?
printf '%s\n' "$out"
fail() {
  echo "FAILED: $1"
  exit 1
}
[ "$code" -eq 0 ] || fail "exit code $code"
grep -q '^file server: {"accepted": true}$' <<<"$out" || fail "the file server saw no client"
grep -q '^Yolvane: the login client is up' <<<"$out" || fail "the client did not reach the login"
echo "reached the login"
