#!/usr/bin/env bash
# Sets up the machine, builds Kanvo and runs its main job without a screen:
# kanvo-render paints the pictures of Pictures/ stroke by stroke, as the saver
# does, and writes the frames as PNG files into frames/ (replacing the frames an
# earlier run left there; other files stay).  An empty Pictures folder
# is first filled with sample photographs from Debian's wallpaper package
# plasma-workspace-wallpapers (94 MB, downloaded once into .cache/).  Arguments go
# to kanvo-render (see kanvo-render --help); later ones win over the defaults here.
# With a display and no arguments it starts the saver instead (below).
#   scripts/run.sh [--pictures K] [--size WxH] [--video time-lapse.mp4] ...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
pictures=$root/Pictures
frames=$root/frames
cache=$root/.cache/wallpapers

# The package's photographs (its other wallpapers are drawings and renderings).
photographs=(BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Grey OneStandsOut Path summer_1am)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

has_pictures() {
  find "$pictures" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' -o -iname '*.bmp' \
    -o -iname '*.tga' -o -iname '*.dds' -o -iname '*.hdr' -o -iname '*.ppm' -o -iname '*.pfm' -o -iname '*.dib' \
    -o -iname '*.jpe' \) -print -quit 2>/dev/null | grep -q .
}

fetch_photographs() {
  if [ ! -f "$cache/unpacked" ]; then
    echo "Downloading sample photographs (plasma-workspace-wallpapers, 94 MB, once)..." >&2
    rm -rf "$cache"
    mkdir -p "$cache"
    if ! (cd "$cache" && apt-get download plasma-workspace-wallpapers >&2 2>/dev/null); then
      as_root apt-get update -q >&2
      (cd "$cache" && apt-get download plasma-workspace-wallpapers >&2)
    fi
    local deb
    deb=$(find "$cache" -maxdepth 1 -name 'plasma-workspace-wallpapers_*.deb' -print -quit)
    dpkg -x "$deb" "$cache/unpacked.d"
    rm -f "$deb"
    touch "$cache/unpacked"
  fi
  mkdir -p "$pictures"
  local name folder largest
  for name in "${photographs[@]}"; do
    folder=$cache/unpacked.d/usr/share/wallpapers/$name/contents/images
    [ -d "$folder" ] || continue
    # One file per photograph: its largest size.
    largest=$(ls -S "$folder" | head -n 1)
    [ -n "$largest" ] && cp "$folder/$largest" "$pictures/$name.${largest##*.}"
  done
  echo "Pictures: $(ls "$pictures" | wc -l) photographs in $pictures" >&2
}

# On a machine with a display, and without arguments: the saver itself, in its
# configuration mode (the animation in a window), over the same Pictures folder.
if [ $# -eq 0 ] && [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1; then
  "$root/scripts/setup.sh" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target kanvo >&2
  if ! has_pictures; then
    fetch_photographs
  fi
  # The saver takes its pictures from the Pictures folder beside its binary (a
  # folder of its own there is left as it is).
  if [ -L "$build/app/Pictures" ] || [ ! -e "$build/app/Pictures" ]; then
    ln -sfn "$pictures" "$build/app/Pictures"
  fi
  exec "$build/app/kanvo"
fi

"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kanvo-render >&2

if ! has_pictures; then
  fetch_photographs
fi
exec "$build/tools/kanvo-render" --pictures-dir "$pictures" --out "$frames" "$@"
