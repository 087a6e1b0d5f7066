#!/usr/bin/env bash
# How soon `kanvo /s` shows its first painted frame and how much it holds once it
# runs: under a private Xvfb at 1920 x 1080 with a 24-megapixel JPEG as the only
# picture, the time from the start to the first screenshot that is not black
# (screenshots with xwd as fast as they come, every 20 ms or so, compared with
# the black screen before the start), then after 10 s
# the resident memory and the threads of the process.  Once with the renderer the
# saver chooses, once with SDL_RENDER_DRIVER=software for comparison.
#   bench/first_frame.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
case_name=first-frame
source "$(dirname "$0")/../tests/support/xvfb.sh"
private_work first-frame
start_xvfb 1920x1080
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$work/app" "$work/app/Pictures"
cp "$build/app/kanvo" "$work/app/kanvo"
"$build/tools/kanvo-sample-picture" --size 6000x4000 "$work/photo.png"
convert "$work/photo.png" ppm:- | cjpeg -quality 92 >"$work/app/Pictures/photo.jpg"
echo "picture: $(identify -format '%wx%h' "$work/app/Pictures/photo.jpg"), $(($(stat -c %s "$work/app/Pictures/photo.jpg") / 1024)) KiB"

for renderer in chosen software; do
  if [ "$renderer" = software ]; then export SDL_RENDER_DRIVER=software; else unset SDL_RENDER_DRIVER; fi
  sync
  black=$(xwd -root -silent | md5sum)
  start=$(date +%s%N)
  "$work/app/kanvo" /s >/dev/null 2>"$work/kanvo.err" &
  pid=$!
  shown=
  while [ -z "$shown" ]; do
    if [ "$(xwd -root -silent | md5sum)" != "$black" ]; then shown=$(($(date +%s%N) - start)); fi
    (($(date +%s%N) - start < 20000000000)) || break
  done
  sleep 10
  rss=$(awk '/VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status")
  threads=$(ls "/proc/$pid/task" | wc -l)
  kill -TERM "$pid"
  wait "$pid" || true
  printf '%-9s first painted frame after %s s; after 10 s: %s MiB resident, %s threads\n' "$renderer" \
    "$(awk -v n="${shown:-0}" 'BEGIN { printf "%.2f", n / 1e9 }')" "$rss" "$threads"
done
