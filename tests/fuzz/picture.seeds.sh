#!/usr/bin/env bash
# Seeds of fuzz_picture: the seeds of every reader's target, and PNG and JPEG
# files of the kinds the loader reads (palette, grey, alpha, 16-bit, interlaced;
# baseline, progressive, grey, CMYK, with an EXIF orientation).
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
for kind in bmp tga netpbm pfm hdr dds; do
  "$here/$kind.seeds.sh" "$out"
done
g=(-size 16x12 gradient:red-blue)
convert "${g[@]}" -depth 8 PNG24:"$out/rgb.png"
convert "${g[@]}" PNG8:"$out/palette.png"
convert "${g[@]}" -type grayscale -depth 8 "$out/grey.png"
convert "${g[@]}" -alpha set -channel A -evaluate set 50% PNG32:"$out/alpha.png"
convert "${g[@]}" -depth 16 PNG48:"$out/rgb16.png"
convert "${g[@]}" -depth 8 -interlace PNG PNG24:"$out/interlaced.png"
convert "${g[@]}" -quality 80 "$out/baseline.jpg"
convert -size 40x30 gradient:red-blue -interlace JPEG "$out/progressive.jpg"
convert "${g[@]}" -type grayscale "$out/grey.jpg"
convert "${g[@]}" -colorspace CMYK "$out/cmyk.jpg"
# The baseline JPEG with an APP1 block (orientation 6) after its SOI marker.
{
  head -c 2 "$out/baseline.jpg"
  printf '\xff\xe1\x00\x24'
  printf 'Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0'
  tail -c +3 "$out/baseline.jpg"
} >"$out/oriented.jpg"
