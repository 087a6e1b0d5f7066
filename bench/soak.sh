#!/usr/bin/env bash
# The saver's memory over hours: `kanvo /s` under a private Xvfb at 1920 x 1080 on
# a folder of large pictures, its memory read from /proc every 30 s, the curve
# printed as a table and the ratio RSS(end) / RSS(10 min).  PICTURES is a folder of
# photographs added to the four generated ones (two 24-megapixel JPEGs, two
# 12-megapixel PNGs).  The saver runs from a copy of the binary in a temporary
# folder, with its own HOME, XDG folders and runtime folder (the instance lock), so
# nothing of the user's is read or written.
#   bench/soak.sh BUILD_DIR SECONDS [PICTURES]
# Columns: minute; RSS; its anonymous part; of that, the main heap ([heap], the
# main thread's arena) and the other anonymous mappings (the worker threads'
# arenas, thread stacks, large blocks of their own); the file-backed and shared
# parts of RSS (libraries, shared-memory images); the number of anonymous mappings
# of 1 MiB or more; threads; the X server's RSS (pixmaps, windows and other
# resources the saver leaves in the server grow it).  MALLOC_ARENA_MAX and the other glibc tunables are
# passed on to the saver as they are set.  SOAK_SAMPLES=FILE keeps the raw samples;
# SOAK_HEAPTRACK=FILE runs the saver under heaptrack, which writes FILE.zst (read
# it with heaptrack_print; the figures above then include heaptrack's own).
set -euo pipefail
build=$1
seconds=$2
photos=${3:-}
interval=30
binary=$build/app/kanvo
[ -x "$binary" ] || { echo "soak: no saver at $binary" >&2; exit 2; }
[ -x "$build/tools/kanvo-sample-picture" ] || { echo "soak: no $build/tools/kanvo-sample-picture" >&2; exit 2; }
[ -z "$photos" ] || [ -d "$photos" ] || { echo "soak: $photos is not a folder" >&2; exit 2; }
if [ -n "${SOAK_HEAPTRACK:-}" ] && ! command -v heaptrack >/dev/null; then
  echo "soak: SOAK_HEAPTRACK needs heaptrack (Debian package heaptrack)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-soak-XXXXXX")
xvfb=
kanvo=
wrapper=
cleanup() {
  set +e
  if [ -n "$kanvo" ]; then
    kill "$kanvo" 2>/dev/null
    if [ -n "$wrapper" ]; then wait "$wrapper"; else wait "$kanvo"; fi
  fi 2>/dev/null
  if [ -n "$xvfb" ]; then kill "$xvfb" && wait "$xvfb"; fi 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/app/Pictures" "$work/home" "$work/config" "$work/data" "$work/cache"
mkdir -m 700 "$work/runtime"
cp "$binary" "$work/app/kanvo"
pictures=$work/app/Pictures
for variant in 0 1 2 3; do
  if [ "$variant" -lt 2 ]; then
    "$build/tools/kanvo-sample-picture" --size 6000x4000 --variant "$variant" "$work/sample.png"
    convert "$work/sample.png" -quality 92 "$pictures/sample$variant.jpg"
    rm "$work/sample.png"
  else
    "$build/tools/kanvo-sample-picture" --size 4000x3000 --variant "$variant" "$pictures/sample$variant.png"
  fi
done
if [ -n "$photos" ]; then
  n=0
  for photo in "$photos"/*; do
    [ -f "$photo" ] || continue
    n=$((n + 1))
    ln -s "$(realpath "$photo")" "$pictures/photo$n-$(basename "$photo")"
  done
fi

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "soak: Xvfb did not start: $(cat "$work/xvfb.err")" >&2; exit 2; }

DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
unset XSCREENSAVER_WINDOW XDG_PICTURES_DIR
if [ -n "${SOAK_HEAPTRACK:-}" ]; then
  heaptrack -o "$SOAK_HEAPTRACK" "$work/app/kanvo" /s >"$work/kanvo.out" 2>"$work/kanvo.err" &
  wrapper=$!
  for _ in $(seq 100); do
    kanvo=$(pgrep -P "$wrapper" -x kanvo || true)
    [ -n "$kanvo" ] && break
    sleep 0.1
  done
  [ -n "$kanvo" ] || { echo "soak: the saver did not start under heaptrack" >&2; cat "$work/kanvo.err" >&2; exit 2; }
else
  "$work/app/kanvo" /s >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo=$!
fi

# One sample: seconds, RSS, anonymous RSS, [heap] RSS, other anonymous RSS (kB),
# anonymous mappings of 1 MiB or more, threads, file RSS, shared RSS, the X
# server's RSS (kB).
sample() {
  local status smaps
  status=$(cat "/proc/$kanvo/status" 2>/dev/null) || return 1
  smaps=$(cat "/proc/$kanvo/smaps" 2>/dev/null) || return 1
  local rss anon threads file shmem server
  rss=$(awk '/^VmRSS:/ { print $2 }' <<<"$status")
  anon=$(awk '/^RssAnon:/ { print $2 }' <<<"$status")
  threads=$(awk '/^Threads:/ { print $2 }' <<<"$status")
  file=$(awk '/^RssFile:/ { print $2 }' <<<"$status")
  shmem=$(awk '/^RssShmem:/ { print $2 }' <<<"$status")
  server=$(awk '/^VmRSS:/ { print $2 }' "/proc/$xvfb/status" 2>/dev/null || echo 0)
  # A mapping's header line has an address range; an anonymous one names no file.
  awk -v t="$1" -v rss="$rss" -v anon="$anon" -v threads="$threads" -v file="$file" -v shmem="$shmem" \
    -v server="$server" '
    /^[0-9a-f]+-[0-9a-f]+ / { kind = ($6 == "[heap]") ? "heap" : ($6 == "" ? "anon" : "other"); next }
    /^Size:/ { if (kind == "anon" && $2 >= 1024) big++ }
    /^Rss:/ { if (kind == "heap") heap += $2; else if (kind == "anon") other += $2 }
    END { printf "%d %d %d %d %d %d %d %d %d %d\n", t, rss, anon, heap, other, big, threads, file, shmem, server }
  ' <<<"$smaps"
}

samples=$work/samples
: >"$samples"
start=$SECONDS
next=$interval
while :; do
  elapsed=$((SECONDS - start))
  if ((elapsed >= next || elapsed >= seconds)); then
    sample "$elapsed" >>"$samples" || break
    next=$((next + interval))
  fi
  ((elapsed >= seconds)) && break
  kill -0 "$kanvo" 2>/dev/null || break
  sleep 1
done

cpu=$(awk '{ print $14 + $15 }' "/proc/$kanvo/stat" 2>/dev/null || echo 0)
ran=$((SECONDS - start))
alive=yes
kill -0 "$kanvo" 2>/dev/null || alive=no
[ "$alive" = yes ] && kill -TERM "$kanvo"
code=0
if [ -n "$wrapper" ]; then
  # heaptrack's script ends with the saver's exit code once its output is written.
  wait "$wrapper" || code=$?
else
  wait "$kanvo" || code=$?
fi
[ "$alive" = yes ] || echo "soak: the saver ended by itself after $((SECONDS - start)) s (exit $code)" >&2
kanvo=
[ -n "${SOAK_SAMPLES:-}" ] && cp "$samples" "$SOAK_SAMPLES"

echo "kanvo /s, 1920x1080 Xvfb, $(find "$pictures" -mindepth 1 | wc -l) pictures, $((SECONDS - start)) s, exit code $code"
awk -v hz="$(getconf CLK_TCK)" -v cpu="$cpu" -v ran="$ran" '
  {
    t[NR] = $1; rss[NR] = $2; anon[NR] = $3; heap[NR] = $4; other[NR] = $5; big[NR] = $6; thr[NR] = $7
    file[NR] = $8; shm[NR] = $9; server[NR] = $10
  }
  END {
    printf "%6s %8s %8s %8s %8s %8s %8s %5s %7s %8s\n", "minute", "RSS MiB", "anon", "heap", "other", "file", "shared",
      "maps", "threads", "X server"
    for (i = 1; i <= NR; i++)
      printf "%6.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %5d %7d %8.1f\n", t[i] / 60, rss[i] / 1024, anon[i] / 1024,
        heap[i] / 1024, other[i] / 1024, file[i] / 1024, shm[i] / 1024, big[i], thr[i], server[i] / 1024
    if (NR == 0) exit
    # The sample nearest to 10 minutes (the last one in a shorter run).
    ten = NR
    for (i = 1; i <= NR; i++) if (t[i] >= 600) { ten = i; break }
    lo = hi = rss[1]
    for (i = 1; i <= NR; i++) { if (rss[i] < lo) lo = rss[i]; if (rss[i] > hi) hi = rss[i] }
    printf "RSS min %.1f MiB, max %.1f MiB; process CPU %.1f %% of one core\n", lo / 1024, hi / 1024,
      100 * cpu / hz / (ran > 0 ? ran : 1)
    printf "RSS(end) / RSS(%.0f min) = %.1f / %.1f MiB = %.3f\n", t[ten] / 60, rss[NR] / 1024, rss[ten] / 1024,
      rss[NR] / rss[ten]
  }
' "$samples"
if [ -s "$work/kanvo.err" ]; then
  echo "saver's standard error (last lines):"
  tail -n 5 "$work/kanvo.err" | sed 's/^/  /'
fi
