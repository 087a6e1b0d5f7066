#!/usr/bin/env bash
# The run ends at once on a key, a click or SIGTERM, also while a picture is still
# decoding: the pictures are sequential arithmetic-coded JPEGs that repeat one scan
# hundreds of times, each refused after more than a second of work (once tens of
# seconds), so that a decode is in flight when the input comes 2 s after the
# start.  Each way out must end the run with exit code 0 within the bound (0.5 s;
# 1.5 s under the sanitizers, whose shutdown alone takes longer).
#   tests/shell/quick_exit_test.sh KANVO_BINARY WRITE_HOSTILE
set -euo pipefail
binary=$1
write_hostile=$2
case_name=quick-exit

source "$(dirname "$0")/../support/xvfb.sh"
private_work quick-exit
start_xvfb 1280x720
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
bound_ms=500
if [ -n "${ASAN_OPTIONS:-}${TSAN_OPTIONS:-}" ]; then bound_ms=1500; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

mkdir "$work/app" "$work/app/Pictures"
cp "$binary" "$work/app/kanvo"
"$write_hostile" arith-repeated-scans "$work/app/Pictures/scans1.jpg"
for i in 2 3 4 5 6; do cp "$work/app/Pictures/scans1.jpg" "$work/app/Pictures/scans$i.jpg"; done

now_ms() { date +%s%3N; }

# Runs the saver with the arguments after $1, does $1 two seconds later and
# checks how long the run takes to end.
check() {
  local how=$1
  shift
  "$work/app/kanvo" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  local pid=$!
  local deadline=$((SECONDS + 30))
  while ! window_tree | grep -q '"Kanvo"\|DIDOPreviewWindow'; do
    ((SECONDS < deadline)) || fail "no window appeared for $*"
    sleep 0.05
  done
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "the run $* ended by itself"
  local start
  start=$(now_ms)
  case $how in
  key) xdotool key a ;;
  click) xdotool mousemove 640 360 click 1 ;;
  sigterm) kill -TERM "$pid" ;;
  esac
  while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" != Z ]; do
    (($(now_ms) - start < 10000)) || fail "$how did not end $* within 10 s"
    sleep 0.01
  done
  local took=$(($(now_ms) - start))
  local code=0
  wait "$pid" || code=$?
  [ "$code" = 0 ] || fail "$how ended $* with exit code $code"
  echo "$how ends $*: $took ms"
  ((took <= bound_ms)) || fail "$how took $took ms to end $* (bound $bound_ms ms)"
}

check key /s
check click /s
check sigterm /s
check sigterm /c
xlogo -geometry 320x240+20+20 &
parent=
for _ in $(seq 100); do
  parent=$(window_tree | awk '$2 == "\"xlogo\":" { print $1; exit }')
  [ -n "$parent" ] && break
  sleep 0.1
done
[ -n "$parent" ] || fail "no parent window for the preview"
check sigterm /p "$((parent))"
echo "ok ($case_name)"
