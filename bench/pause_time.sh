#!/usr/bin/env bash
# How long a finished picture stays on screen, measured from outside: runs the
# saver under a private Xvfb with Duration 5, takes screenshots of the root window
# as fast as it can (xwd, about every 10-30 ms), and prints the longest time the
# screen stayed still, which is the pause (Zoom off and a fast Speed, so that the
# view and the bar have settled before it and nothing else holds still that long).
#   bench/pause_time.sh BUILD_DIR [MODE ...]     (modes: /s /c /p -root; default /s /c)
set -euo pipefail
build=$(cd "$1" && pwd)
shift
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(/s /c)
case_name=pause-time
source "$(dirname "$0")/../tests/support/xvfb.sh"
private_work pause-time
start_xvfb 1280x720
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW

mkdir "$work/app" "$work/app/Pictures"
cp "$build/app/kanvo" "$work/app/kanvo"
"$build/tools/kanvo-sample-picture" --size 1200x800 "$work/app/Pictures/a.png"
"$build/tools/kanvo-sample-picture" --size 1200x800 --variant 1 "$work/app/Pictures/b.png"
cat >"$work/app/kanvo.ini" <<'INI'
[Kanvo]
Speed=500
[Appreciation]
Duration=5
[Finish]
Zoom=0
HighQuality=0
INI

for mode in "${modes[@]}"; do
  args=("$mode")
  unset XSCREENSAVER_WINDOW
  if [ "$mode" = /p ] || [ "$mode" = -root ]; then
    xlogo -geometry 1280x720+0+0 &
    parent=""
    for _ in $(seq 100); do
      parent=$(window_tree | awk '$2 == "\"xlogo\":" { print $1; exit }')
      [ -n "$parent" ] && break
      sleep 0.1
    done
    if [ "$mode" = /p ]; then args=(/p "$((parent))"); else export XSCREENSAVER_WINDOW=$parent; fi
  fi
  "$work/app/kanvo" "${args[@]}" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  pid=$!
  end=$((SECONDS + 25))
  : >"$work/shots"
  while ((SECONDS < end)); do
    printf '%s %s\n' "$(date +%s.%N)" "$(xwd -root -silent | md5sum | cut -c1-16)" >>"$work/shots"
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "${parent:-}" ] && { pkill -x xlogo || true; parent=""; }
  awk -v mode="$mode" '
    { t[NR] = $1; h[NR] = $2 }
    END {
      best = 0; start = 1
      for (i = 2; i <= NR; i++) {
        if (h[i] != h[start]) {
          if (t[i] - t[start] > best) { best = t[i] - t[start]; from = start; to = i }
          start = i
        }
      }
      gap = (NR > 1) ? (t[NR] - t[1]) / (NR - 1) : 0
      printf "%-6s longest still screen: %.2f s (from %.2f s to %.2f s of the run; a screenshot every %.0f ms)\n",
             mode, best, t[from] - t[1], t[to] - t[1], gap * 1000
    }' "$work/shots"
done
