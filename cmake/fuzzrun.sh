#!/bin/sh
# Runs a fuzz target's test: empties its scratch corpus folder (the first
# corpus folder, where the run writes the inputs it finds), then runs the
# command. The seed folders after it are only read.
#   fuzzrun.sh <scratch folder> <command...>
set -e
work=$1
shift
rm -rf "$work"
mkdir -p "$work"
exec "$@"
