#!/usr/bin/env bash
# Seeds of fuzz_hdr: Radiance files with run-length and flat scanlines.
set -euo pipefail
out=$1
mkdir -p "$out"
convert -size 16x12 gradient:red-blue "$out/rle.hdr"
convert -size 4x3 gradient:red-blue "$out/flat.hdr"
# A flat 4 x 1 scanline with a repeat marker, rows from the bottom.
printf '#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n+Y 1 +X 4\n\x80\x40\x20\x81\x01\x01\x01\x03' >"$out/repeat.hdr"
