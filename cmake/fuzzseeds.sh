#!/bin/sh
# Writes the generated seeds of every fuzz target (files gen-* in the
# target's checked-in seed folder), made by the program's own writers: each
# target runs once with YV_FUZZ_WRITE_SEEDS. Hand-made edge cases and kept
# failures in the same folders stay. The seeds that the build's own tools
# write come from engine/gr/fuzz/fontseeds.sh (font ranges) and
# platform/d3d9/fuzz/tokseeds.sh (shader tokens); those of the project's
# Python writers from engine/gr/fuzz/grseeds.py (materials, cloth) and
# net/services/fuzz/netkeysseeds.py (network keys). Run after a sanitizer build:
#   sh cmake/fuzzseeds.sh [build-asan] [target...]
set -e
build=${1:-build-asan}
[ $# -gt 0 ] && shift
list="$build/fuzz-seeds.txt"
[ -f "$list" ] || { echo "no $list: build with YV_SANITIZE=1 first" >&2; exit 1; }
while read -r name binary seeds; do
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  mkdir -p "$seeds"
  before=$(ls "$seeds" | grep -c '^gen-' || true)
  YV_FUZZ_WRITE_SEEDS="$seeds" "$binary" -runs=0 >/dev/null 2>&1 || { echo "$name: failed" >&2; exit 1; }
  after=$(ls "$seeds" | grep -c '^gen-' || true)
  echo "$name: $after generated seeds (were $before)"
  rmdir "$seeds" 2>/dev/null || true
done < "$list"
