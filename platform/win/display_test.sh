#!/usr/bin/env bash
# Runs the window layer's display tests on a virtual X display.
set -euo pipefail
program=$1
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is not installed: display tests skipped"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 800x600x24" env YV_WIN_DISPLAY_TEST=1 \
  "$program" --gtest_filter='WinDisplay*'
