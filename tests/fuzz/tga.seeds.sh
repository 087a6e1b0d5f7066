#!/usr/bin/env bash
# Seeds of fuzz_tga: true-colour, colour-mapped and grey TGA files, plain and
# run-length encoded.
set -euo pipefail
out=$1
mkdir -p "$out"
g=(-size 16x12 gradient:red-blue)
convert "${g[@]}" "$out/rgb24.tga"
convert "${g[@]}" -compress RLE "$out/rle24.tga"
convert "${g[@]}" -type palette "$out/mapped.tga"
convert "${g[@]}" -type palette -compress RLE "$out/rle-mapped.tga"
convert "${g[@]}" -type grayscale "$out/grey.tga"
convert "${g[@]}" -alpha set -channel A -evaluate set 50% -compress RLE "$out/rle32.tga"
