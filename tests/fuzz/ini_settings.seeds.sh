#!/usr/bin/env bash
# Seeds for the settings record target: seventeen bytes of values (four 32-bit
# numbers, one byte of flags) followed by an INI file from the round-trip seeds.
set -euo pipefail
out=${1:?usage: $0 OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
"$here/ini_roundtrip.seeds.sh" "$files"
mkdir -p "$out"
values='\x80\x07\x00\x00\x38\x04\x00\x00\x32\x00\x00\x00\x05\x00\x00\x00\x01'
for file in "$files"/*; do
  { printf "$values"; cat "$file"; } >"$out/$(basename "$file")"
done
{ printf '\xff\xff\xff\x7f\x00\x00\x00\x80\xff\xff\xff\xff\x00\x00\x00\x00\x07'; cat "$files/hand.ini"; } >"$out/extremes.ini"
