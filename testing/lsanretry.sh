#!/bin/sh
# Runs one test process of the sanitizer build, and runs it once more when
# the leak checker itself crashed: its stop-the-world tracer now and then
# dies on what the OpenGL driver leaves half done ("Tracer caught signal
# 11", "LeakSanitizer has encountered a fatal error") after every case has
# passed. That is no leak and no fault of ours, and no suppression reaches
# it. A failed case, a leak report or any other failure is never run again.
out=$(mktemp "${TMPDIR:-/tmp}/lsanretry.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
"$@" >"$out" 2>&1
rc=$?
cat "$out"
if [ "$rc" -ne 0 ] &&
   grep -q "LeakSanitizer has encountered a fatal error" "$out" &&
   ! grep -q -e "detected memory leaks" -e "\[  FAILED  \]" "$out"; then
  echo "== the leak checker crashed after the cases passed; running again"
  "$@"
  rc=$?
fi
exit "$rc"
