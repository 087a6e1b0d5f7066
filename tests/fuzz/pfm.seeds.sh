#!/usr/bin/env bash
# Seeds of fuzz_pfm: colour and grey PFM files in both byte orders.
set -euo pipefail
out=$1
mkdir -p "$out"
convert -size 8x6 gradient:red-blue -endian LSB "$out/colour-le.pfm"
convert -size 8x6 gradient:red-blue -endian MSB "$out/colour-be.pfm"
# A 2 x 1 grey picture, little-endian: 0.5 and 2.0.
printf 'Pf\n2 1\n-1.0\n\x00\x00\x00\x3f\x00\x00\x00\x40' >"$out/grey-le.pfm"
