#!/usr/bin/env bash
# Seeds of fuzz_bmp: small BMP files of every header and depth the reader knows.
set -euo pipefail
out=$1
mkdir -p "$out"
g=(-size 16x12 gradient:red-blue)
convert "${g[@]}" BMP3:"$out/rgb24.bmp"
convert "${g[@]}" BMP2:"$out/core24.bmp"
convert "${g[@]}" -type palette BMP3:"$out/palette8.bmp"
convert "${g[@]}" -colors 16 -type palette BMP3:"$out/palette4.bmp"
convert "${g[@]}" -monochrome BMP3:"$out/mono1.bmp"
convert "${g[@]}" -type palette -compress RLE BMP3:"$out/rle8.bmp"
convert "${g[@]}" -define bmp:subtype=RGB565 BMP:"$out/fields16.bmp"
convert "${g[@]}" -alpha set -channel A -evaluate set 50% BMP:"$out/alpha32.bmp"
