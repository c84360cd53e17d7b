#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# apt-get runs only when something is missing.
set -euo pipefail

packages=(
  g++ clang libclang-rt-dev cmake ninja-build pkg-config python3
  ccache mold
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  libsquish-dev python3-pil imagemagick libjpeg-dev libjpeg-turbo-progs
  python3-shapely python3-networkx
  libssl-dev openssl
  libsdl2-dev xvfb xauth xdotool
  libfreetype-dev fonts-dejavu-core
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 glslang-tools
  lame mpg123 libmpg123-dev sox ffmpeg
)
# The benchmarks' peers, only for a build with benchmarks (YV_BENCH=1).
if [ "${YV_BENCH:-0}" = 1 ]; then
  packages+=(libdeflate-dev libisal-dev libstb-dev libmeshoptimizer-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
