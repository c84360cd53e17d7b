#!/usr/bin/env bash
# Builds everything and runs every test. Extra arguments go to ctest
# (for example: tools/test.sh -R Heap).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(bash "$root/tools/build.sh" | tail -n 1)
cd "$dir"
ctest --output-on-failure -j "$(nproc)" "$@"
