#!/usr/bin/env bash
# Seeds of fuzz_exif: APP1 payloads holding an orientation tag, in both byte
# orders and as SHORT and LONG values, behind a second tag.
set -euo pipefail
out=$1
mkdir -p "$out"
printf 'Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0' >"$out/ii-short.exif"
printf 'Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0' >"$out/mm-short.exif"
printf 'Exif\0\0II*\0\x08\0\0\0\x02\0\x0f\x01\x02\0\x04\0\0\0ab\0\0\x12\x01\x04\0\x01\0\0\0\x03\0\0\0\0\0\0\0' \
  >"$out/ii-long.exif"
