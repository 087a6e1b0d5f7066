#!/usr/bin/env bash
# The saver's speed under Xvfb at 1920 x 1080 (SIZE=WxH for another size):
# bench/saver for SECONDS with the renderer SDL chooses, then with the software
# renderer forced, each beside the X server's share of one core.  PICTURES defaults to three 24-megapixel JPEGs made
# from the photographs in /work/shared/photos or the pictures given.
#   bench/saver_speed.sh BUILD_DIR [SECONDS] [PICTURES_FOLDER]
set -euo pipefail
build=$1
seconds=${2:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-speed-XXXXXX")
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

pictures=${3:-}
if [ -z "$pictures" ]; then
  pictures=$work/pictures
  mkdir "$pictures"
  n=0
  for source in "$(dirname "$0")"/../../shared/photos/*.png /work/shared/photos/*.png; do
    [ -f "$source" ] || continue
    n=$((n + 1))
    convert "$source" -resize '6000x4000!' -quality 92 "$pictures/photo$n.jpg"
    [ "$n" -ge 3 ] && break
  done
fi

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

Xvfb -displayfd 3 -screen 0 "${SIZE:-1920x1080}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
export XDG_RUNTIME_DIR=$work

for renderer in default software; do
  echo "== renderer: $renderer"
  before=$(cpu_ticks "$xvfb")
  start=$(date +%s.%N)
  if [ "$renderer" = software ]; then
    SDL_RENDER_DRIVER=software "$build/bench/saver" "$seconds" "$pictures" /s
  else
    "$build/bench/saver" "$seconds" "$pictures" /s
  fi
  end=$(date +%s.%N)
  after=$(cpu_ticks "$xvfb")
  awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "X server CPU        %.1f %% of one core\n", 100 * t / hz / (e - s) }'
done
