#!/usr/bin/env bash
# Checks that every layer includes only its own headers and those of the layers its
# library links (the DEPS of its kanvo_library call), and that each outside library
# is included by its one product folder.  Tests and benchmarks may include anything.
# Prints each offending include and exits 1 if there is any.
#   scripts/check-layers.sh [root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The folders that may include each outside library's headers.
declare -A owner=(
  [jpeglib.h]=picture [jerror.h]=picture [png.h]=picture [zlib.h]=picture
  [SDL]=present [X11]=present
  [ft2build.h]=ui [freetype]=ui [fontconfig]=ui
)
product_layers=(core raster picture os engine config present ui scene shell tools)

status=0
fail() {
  echo "layer check: $1" >&2
  status=1
}

for layer in "${product_layers[@]}"; do
  [ -d "$layer" ] || continue
  # The layers this folder's libraries link: every kanvo_<name> its CMake file names.
  allowed=" $layer "
  if [ -f "$layer/CMakeLists.txt" ]; then
    for dep in $(grep -v '^\s*#' "$layer/CMakeLists.txt" | grep -o 'kanvo_[a-z_]*' | sort -u); do
      allowed+="${dep#kanvo_} "
    done
  fi
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      number=${line%%:*}
      text=${line#*:}
      if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
        target=${BASH_REMATCH[1]}
        if [[ " ${product_layers[*]} " == *" $target "* && $allowed != *" $target "* ]]; then
          fail "$file:$number includes a header of '$target', which $layer/ does not link"
        fi
      elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\<\"]([^/\>\"]+) ]]; then
        header=${BASH_REMATCH[1]}
        key=$header
        [[ $header == SDL* ]] && key=SDL
        if [ -n "${owner[$key]:-}" ] && [ "${owner[$key]}" != "$layer" ]; then
          fail "$file:$number includes <$header>, which only ${owner[$key]}/ may include"
        fi
      fi
    done < <(grep -n '#[[:space:]]*include' "$file" || true)
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$status" -eq 0 ]; then
  echo "layer check: every include stays within its layer's links"
fi
exit "$status"
