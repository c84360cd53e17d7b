#!/bin/sh
# Runs a fuzz target's test: empties its scratch corpus folder (the first
# corpus folder, where the run writes the inputs it finds), then runs the
# command with the scratch folder and those of the seed folders that exist
# (a seed folder made after the build was configured is read too).
#   fuzzrun.sh <scratch folder> [seed folder...] -- <command...>
set -e
work=$1
shift
seeds=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  if [ -d "$1" ]; then
    seeds="$seeds $1"
  fi
  shift
done
shift
rm -rf "$work"
mkdir -p "$work"
# No names of newly reached functions: each is looked up by the symbolizer,
# which reads the target's line tables, and says nothing a failure needs.
# The folders' names hold no blanks: they are paths in the checkout.
# shellcheck disable=SC2086
exec "$@" -print_funcs=0 "$work" $seeds
