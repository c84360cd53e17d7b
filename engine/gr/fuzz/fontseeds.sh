#!/bin/sh
# Writes the font range target's seeds with the range generator the build
# uses (tools/fontgen): small ranges of Greek letters from DejaVu Sans, at
# two sizes, behind the target's control bytes.
#   fontseeds.sh <fontgen> <seed folder>
set -e
fontgen=$1
out=$2
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
# name, control, n (range [U+03B1, U+03B1 + n + 1)), pixels, line height, cell width
while read -r name control n pixels line cell; do
  term=$(printf '0x%X' $((0x3B1 + n + 1)))
  "$fontgen" "$font" "$pixels" "$line" "$cell" 0x3B1 "$term" "$tmp/range.fnr" >/dev/null
  { printf "\\$(printf %03o "$control")\\$(printf %03o "$n")"; cat "$tmp/range.fnr"; } > "$out/gen-$name"
done <<'LIST'
greek-4-18px 0 3 18 21 18
greek-2-auto 1 1 18 21 18
greek-6-9px 1 5 9 11 9
LIST
