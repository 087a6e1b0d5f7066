#!/usr/bin/env bash
# Seeds of fuzz_dds: uncompressed and DXT1/DXT3/DXT5 surfaces.
set -euo pipefail
out=$1
mkdir -p "$out"
g=(-size 16x12 gradient:red-blue)
convert "${g[@]}" -define dds:compression=none -define dds:mipmaps=0 "$out/rgb.dds"
convert "${g[@]}" -alpha set -define dds:compression=none -define dds:mipmaps=0 "$out/argb.dds"
for c in dxt1 dxt3 dxt5; do
  convert "${g[@]}" -alpha set -define dds:compression=$c -define dds:mipmaps=0 "$out/$c.dds"
done
