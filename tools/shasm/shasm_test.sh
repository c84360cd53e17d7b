#!/bin/sh
# shasm end to end: text -> words -> text -> the same words, the words as
# little-endian bytes, and a refused input failing with its line.
set -eu
shasm=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n' > "$dir/a.asm"
"$shasm" -a "$dir/a.asm" "$dir/a.bin"
# 0xFFFE0101, dcl (3 words), m4x4 (4 words), 0x0000FFFF
[ "$(od -An -tx4 -v "$dir/a.bin" | tr -s ' \n' ' ')" = \
  " fffe0101 0000001f 80000000 900f0000 00000014 c00f0000 90e40000 a0e40000 0000ffff " ]
"$shasm" -d "$dir/a.bin" > "$dir/b.asm"
"$shasm" -a "$dir/b.asm" "$dir/b.bin"
cmp "$dir/a.bin" "$dir/b.bin"
printf 'vs_1_1\nmov r0, q1\n' > "$dir/bad.asm"
if "$shasm" -a "$dir/bad.asm" "$dir/bad.bin" 2> "$dir/err"; then exit 1; fi
grep -q 'line 2: bad source' "$dir/err"
[ ! -e "$dir/bad.bin" ]
printf '\001\002\003' > "$dir/odd.bin"
if "$shasm" -d "$dir/odd.bin" 2> /dev/null; then exit 1; fi
echo ok
