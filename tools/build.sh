#!/usr/bin/env bash
# Configures and builds into build/ (or build-asan/ with YV_SANITIZE=1,
# build-tsan/ with YV_TSAN=1). Arguments name the targets to build (a test
# program's NAME_list target also lists its tests for CTest); none builds all.
# Environment: YV_SANITIZE=1 sanitizer build (clang), YV_TSAN=1 thread
# sanitizer build (clang; CI builds its target yv_threaded_tests),
# YV_WERROR=1 warnings are errors (default under CI), YV_LINE_INFO=1 debug
# information for lines only (as CI builds), YV_BENCH=1 benchmarks too, CXX
# to pick a compiler.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"

# The compiler cache lives outside the checkout and is keyed on paths below
# it, so that a clone in another folder hits the same entries.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/yv-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# Precompiled headers: the defines before them and the time macros in them
# are known to match; a fresh checkout's files are all new, which must not
# keep their results out of the cache.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

dir="$root/build"
args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${YV_SANITIZE:-0}" = 1 ]; then
  dir="$root/build-asan"
  args+=(-DYV_SANITIZE=ON -DCMAKE_CXX_COMPILER="${CXX:-clang++}" -DCMAKE_C_COMPILER="${CC:-clang}")
elif [ "${YV_TSAN:-0}" = 1 ]; then
  dir="$root/build-tsan"
  args+=(-DYV_TSAN=ON -DCMAKE_CXX_COMPILER="${CXX:-clang++}" -DCMAKE_C_COMPILER="${CC:-clang}")
else
  args+=(-DCMAKE_CXX_COMPILER="${CXX:-g++}" -DCMAKE_C_COMPILER="${CC:-gcc}")
fi
# Always passed, so that a value left in the CMake cache never lingers.
werror=${YV_WERROR:-${CI:-0}}
if [ "$werror" != 0 ] && [ "$werror" != false ]; then
  args+=(-DYV_WERROR=ON)
else
  args+=(-DYV_WERROR=OFF)
fi
if [ "${YV_LINE_INFO:-0}" = 1 ]; then
  args+=(-DYV_LINE_INFO=ON)
else
  args+=(-DYV_LINE_INFO=OFF)
fi
if [ "${YV_BENCH:-0}" = 1 ]; then
  args+=(-DYV_BENCH=ON)
else
  args+=(-DYV_BENCH=OFF)
fi
# Progress and errors go to stderr: callers read the build folder from stdout.
cmake -S "$root" -B "$dir" "${args[@]}" >&2
cmake --build "$dir" -- ${NINJA_ARGS:-} "$@" >&2
echo "$dir"
