#!/usr/bin/env bash
# Builds the client and runs it. Arguments go to the client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(bash "$root/tools/build.sh" | tail -n 1)
exec "$dir/yv/main/yv" "$@"
