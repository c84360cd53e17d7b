#!/bin/sh
# Writes the token decoder target's seeds with the project's shader
# assembler (tools/shasm): small vertex and pixel shaders of each version
# the device takes, behind the byte that picks the highest pixel shader.
#   tokseeds.sh <shasm> <seed folder>
set -e
shasm=$1
out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
seed() {  # name, control byte, shader text
  printf '%b' "$3" > "$tmp/in.asm"
  "$shasm" -a "$tmp/in.asm" "$tmp/out.bin"
  { printf "\\$(printf %03o "$2")"; cat "$tmp/out.bin"; } > "$out/gen-$1"
}
seed vs11 0 'vs_1_1\ndcl_position v0\ndcl_texcoord v1\nm4x4 oPos, v0, c0\nmov oT0, v1\n'
seed ps11 0 'ps_1_1\ntex t0\nmov r0, t0\n'
seed ps14 2 'ps_1_4\ntexld r0, t0\nmov r0, r0\n'
seed ps20 3 'ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n'
