#!/usr/bin/env bash
# Runs the display tests of a test program (the window layer's unless a
# filter is given) on a virtual X display.
set -euo pipefail
program=$1
filter=${2:-WinDisplay*}
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: display tests skipped"
  exit 77
fi
# The display's own libraries (X11, D-Bus) keep blocks to the end; leaks of
# the layer itself are checked by the headless tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec xvfb-run -a -s "-screen 0 800x600x24" env YV_WIN_DISPLAY_TEST=1 \
  "$program" --gtest_filter="$filter"
