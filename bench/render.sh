#!/usr/bin/env bash
# kanvo-render now against kanvo-render of BASELINE (by default the revision
# before its frames were composed only when written and written on threads of
# their own), in the same run, on the photographs of Pictures/ (scripts/run.sh
# fetches them): whole-process times, medians of ROUNDS runs taken in turn, with
# the outputs compared byte for byte.
#   - the README's main job: kanvo-render with scripts/run.sh's defaults
#     (1280 x 720, two pictures, every 100th frame), goal <= 0.5 x today's time;
#   - a run without video at 1920 x 1080 (one picture), goal <= 0.2 x;
#   - --video at 1920 x 1080 (800 frames), goal <= 1.3 x ffmpeg alone on the same
#     frames (caught by a stand-in ffmpeg, then given to ffmpeg from a file with
#     the same arguments); ffmpeg's own peak memory at 1280 x 720 and 1920 x 1080;
#   - the PNG writer on a 1920 x 1080 frame (build/bench/png_write).
# The baseline is built once into build-render-baseline/ beside the build folder.
#   bench/render.sh [BUILD_DIR] [ROUNDS]      (BASELINE=REV to compare another)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
baseline=${BASELINE:-e0dd127dcf3db51b1856786ddc44f4ae98295863}
pictures=$root/Pictures
jobs=${JOBS:-8}

if ! find "$pictures" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.png' \) -print -quit 2>/dev/null | grep -q .; then
  echo "render bench: no pictures in $pictures (scripts/run.sh fetches the sample photographs)" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "render bench: needs ffmpeg" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "render bench: needs GNU time (/usr/bin/time, package time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-render-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j "$jobs" --target kanvo-render bench_png_write >&2
new=$build/tools/kanvo-render
base_dir=$(dirname "$build")/build-render-baseline
if [ ! -x "$base_dir/build/tools/kanvo-render" ] || [ "$(cat "$base_dir/revision" 2>/dev/null)" != "$baseline" ]; then
  echo "Building kanvo-render of $baseline into $base_dir ..." >&2
  rm -rf "$base_dir"
  mkdir -p "$base_dir/src"
  git -C "$root" archive "$baseline" | tar -x -C "$base_dir/src"
  cmake -S "$base_dir/src" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$base_dir/build" -j "$jobs" --target kanvo-render >&2
  echo "$baseline" >"$base_dir/revision"
fi
old=$base_dir/build/tools/kanvo-render

# A stand-in for ffmpeg: records its arguments and the frames it is sent.
mkdir "$work/fake"
cat >"$work/fake/ffmpeg" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" > "$FAKE_OUT.args"
exec cat > "$FAKE_OUT.frames"
EOF
chmod +x "$work/fake/ffmpeg"

# timed NAME COMMAND...: runs it, keeping its seconds and peak memory (KiB).
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" ||
    { echo "render bench: $name failed:" >&2; tail -n 5 "$work/$name.err" >&2; exit 1; }
  read -r seconds kib <"$work/$name.time"
  echo "$seconds" >>"$work/$name.seconds"
  echo "$kib" >>"$work/$name.kib"
}
median() { sort -g "$work/$1.$2" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
same() { if diff -rq "$1" "$2" >/dev/null; then echo "identical"; else echo "DIFFERENT"; fi; }

main_args=(--pictures-dir "$pictures" --seed 1)
hd_args=(--size 1920x1080 --pictures 1 --pictures-dir "$pictures" --seed 1)
video_args=(--size 1920x1080 --frames 800 --every 0 --pictures-dir "$pictures" --seed 1)

echo "Rounds: $rounds; the machine: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  echo "round $round of $rounds ..." >&2
  for who in old new; do
    exe=${!who}
    rm -rf "$work/main-$who" "$work/hd-$who"
    timed "main-$who" "$exe" "${main_args[@]}" --out "$work/main-$who"
    timed "hd-$who" "$exe" "${hd_args[@]}" --out "$work/hd-$who"
    timed "video-$who" "$exe" "${video_args[@]}" --out "$work/v-$who" --video "$work/video-$who.mp4"
  done
  if [ "$round" -eq 1 ]; then
    main_same=$(same "$work/main-old" "$work/main-new")
    hd_same=$(same "$work/hd-old" "$work/hd-new")
    hd_frame=$(find "$work/hd-new" -name 'frame-*.png' | sort | awk '{ f[NR] = $0 } END { print f[int((NR + 1) / 2)] }')
    cp "$hd_frame" "$work/frame-1080p.png"
    # The frames that go to the video (every 4th), compared as PNG files.
    for who in old new; do
      "${!who}" --size 320x180 --frames 800 --every 4 --pictures-dir "$pictures" --seed 1 \
        --out "$work/vf-$who" >/dev/null 2>&1
    done
    video_same=$(same "$work/vf-old" "$work/vf-new")
    # The frames as ffmpeg gets them, for ffmpeg alone.
    for size in 1280x720 1920x1080; do
      FAKE_OUT=$work/raw-$size PATH=$work/fake:$PATH "$new" "${video_args[@]}" --size "$size" \
        --out "$work/v-fake" --video "$work/fake.mp4" >/dev/null 2>&1
    done
  fi
  for size in 1280x720 1920x1080; do
    mapfile -t ffmpeg_args <"$work/raw-$size.args"
    unset 'ffmpeg_args[-1]'
    timed "ffmpeg-$size" ffmpeg "${ffmpeg_args[@]}" "file:$work/alone.mp4" <"$work/raw-$size.frames"
  done
done

main_old=$(median main-old seconds) main_new=$(median main-new seconds)
hd_old=$(median hd-old seconds) hd_new=$(median hd-new seconds)
video_old=$(median video-old seconds) video_new=$(median video-new seconds)
alone=$(median ffmpeg-1920x1080 seconds)
frames_main=$(find "$work/main-new" -name '*.png' | wc -l)
echo "main job (scripts/run.sh's kanvo-render: 1280x720, two pictures, every 100th frame, $frames_main files):"
echo "  today $main_old s, now $main_new s: $(ratio "$main_new" "$main_old") x (goal <= 0.5 x); frames $main_same"
echo "no video, 1920x1080, one picture, every 100th frame:"
echo "  today $hd_old s, now $hd_new s: $(ratio "$hd_new" "$hd_old") x (goal <= 0.2 x); frames $hd_same"
echo "--video, 1920x1080, 800 frames (200 to the video):"
echo "  today $video_old s, now $video_new s; ffmpeg alone on the same frames $alone s:" \
  "$(ratio "$video_new" "$alone") x ffmpeg alone (goal <= 1.3 x); video frames (as PNG, 320x180) $video_same"
echo "  ffmpeg's own peak memory: $(mib "$(median ffmpeg-1280x720 kib)") MiB at 1280x720," \
  "$(mib "$(median ffmpeg-1920x1080 kib)") MiB at 1920x1080 (goal <= 300 MiB)"
"$build/bench/png_write" "$work/frame-1080p.png" "$rounds"
