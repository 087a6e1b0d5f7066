#!/usr/bin/env bash
# Seeds of fuzz_netpbm: PPM and PGM, binary and text, 8 and 16-bit samples.
set -euo pipefail
out=$1
mkdir -p "$out"
g=(-size 16x12 gradient:red-blue)
convert "${g[@]}" "$out/binary.ppm"
convert "${g[@]}" -compress none "$out/text.ppm"
convert "${g[@]}" -depth 16 "$out/binary16.ppm"
convert "${g[@]}" "$out/binary.pgm"
convert "${g[@]}" -compress none "$out/text.pgm"
printf 'P3\n# a comment\n2 1\n7\n0 1 2 3 4 7\n' >"$out/small.ppm"
