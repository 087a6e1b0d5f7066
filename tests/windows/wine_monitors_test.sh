#!/usr/bin/env bash
# kanvo.scr /s under Wine on several monitors: Xorg with the dummy driver and
# openbox (tests/support/display_bed.sh, as root), a Wine server of the bed's own
# (Wine keeps the monitor list of the X server its server started with).  Every
# monitor is covered by a window of the saver's at its own rectangle and painted;
# Wine's virtual screen starts at the primary monitor, so a primary that is not
# leftmost puts the others at negative coordinates.
#   tests/windows/wine_monitors_test.sh BUILD_DIR [CASE...]
# Cases (default: all of them):
#   two      two monitors, the primary on the right: both painted and changing, a
#            key in the secondary monitor's window ends the run with 0
#   three    three monitors of different sizes, the primary in the middle: each
#            painted and changing, Escape ends the run with 0
#   change   three monitors, the primary in the middle; one switched off and
#            another resized during the run: the rest stays covered at its new
#            size and painted
set -euo pipefail
build=$(cd "$1" && pwd)
shift
cases=("$@")
((${#cases[@]})) || cases=(two three change)
export WINEPREFIX=${WINEPREFIX:-$build/../wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/../support/xvfb.sh"
case_name=setup
cleanup_extra() { wineserver -k 2>/dev/null || true; }
private_work wine-monitors

app=$work/app
make_app() {
  rm -rf "$app"
  mkdir -p "$app/Pictures"
  cp "$build/app/kanvo.scr" "$app/"
  convert -size 600x400 gradient:red-darkred "$app/Pictures/red.png"
  convert -size 600x400 gradient:lime-darkgreen "$app/Pictures/green.png"
  convert -size 600x400 gradient:blue-navy "$app/Pictures/blue.png"
}

start_kanvo() {
  wine "$(winepath -w "$app/kanvo.scr")" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
# The saver's mapped windows with their geometry on the X screen: "ID WxH+X+Y".
kanvo_windows() { viewable_windows Kanvo; }
# Waits until the saver shows a window on each of the geometries given (Wine's
# first start of a program in a new server takes seconds).
await_cover() {
  local deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    local shown all=1
    shown=$(kanvo_windows)
    for g in "$@"; do grep -q " $g$" <<<"$shown" || all=0; done
    ((all)) && return
    running || fail "the saver ended before it covered $*"
    sleep 0.2
  done
  fail "the saver does not cover $*: $(kanvo_windows | tr '\n' ';')"
}
shoot() { import -window root "$1"; }
crop() { convert "$1" -crop "$2" +repage "$3"; }
# Each monitor geometry painted (more than 16 colours) in both screenshots, and
# changed from the first to the second.
expect_painting() {
  local a=$1 b=$2
  shift 2
  for g in "$@"; do
    crop "$a" "$g" "$work/pa.png"
    crop "$b" "$g" "$work/pb.png"
    local n
    for part in pa pb; do
      n=$(convert "$work/$part.png" -format '%k' info:)
      [ "$n" -gt 16 ] || fail "monitor $g shows only $n colours"
    done
    [ "$(compare -metric AE "$work/pa.png" "$work/pb.png" null: 2>&1 || true)" != 0 ] ||
      fail "monitor $g did not change while painting"
  done
}
# A bed of its own for a case, with this server's own Wine server.
start_bed() {
  bed_xorg "$@"
  bed_wm openbox
  # Wine reads the monitors from the server as they stand once RandR has been
  # asked for its monitor list (without it Wine 8 saw one monitor here).
  xrandr --listmonitors >/dev/null
  make_app
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
}
stop_bed() {
  wineserver -k 2>/dev/null || true
  bed_stop
}

for case_name in "${cases[@]}"; do
  start=$SECONDS
  case $case_name in
    two)
      start_bed -p 1 1280x720+0+0 1024x768+1280+0
      start_kanvo /s
      geometries=(1024x768+1280+0 1280x720+0+0)
      await_cover "${geometries[@]}"
      sleep 3
      shoot "$work/a.png"
      sleep 2
      shoot "$work/b.png"
      expect_painting "$work/a.png" "$work/b.png" "${geometries[@]}"
      secondary=$(kanvo_windows | awk '$2 == "1280x720+0+0" { print $1 }')
      [ -n "$secondary" ] || fail "no window on the secondary monitor"
      xdotool windowfocus --sync "$secondary" key a
      expect_exit 15 0 "a key in the secondary monitor's window did not end the run with 0"
      ;;
    three)
      start_bed -p 1 1280x720+0+0 1920x1080+1280+0 1024x768+3200+0
      start_kanvo /s
      geometries=(1920x1080+1280+0 1280x720+0+0 1024x768+3200+0)
      await_cover "${geometries[@]}"
      sleep 3
      shoot "$work/a.png"
      sleep 2
      shoot "$work/b.png"
      [ -n "${KANVO_WINE_MONITORS_SHOT:-}" ] && cp "$work/b.png" "$KANVO_WINE_MONITORS_SHOT"
      expect_painting "$work/a.png" "$work/b.png" "${geometries[@]}"
      xdotool key Escape
      expect_exit 15 0 "Escape did not end the run with 0"
      ;;
    change)
      start_bed -p 1 1280x720+0+0 1920x1080+1280+0 1024x768+3200+0
      xrandr --addmode DUMMY0 bed-1024x768
      start_kanvo /s
      await_cover 1920x1080+1280+0 1280x720+0+0 1024x768+3200+0
      sleep 2
      xrandr --output DUMMY2 --off
      xrandr --output DUMMY0 --mode bed-1024x768
      geometries=(1920x1080+1280+0 1024x768+0+0)
      await_cover "${geometries[@]}"
      sleep 2
      [ "$(kanvo_windows | wc -l)" = 2 ] || fail "not one window a monitor after the change: $(kanvo_windows | tr '\n' ';')"
      shoot "$work/a.png"
      sleep 2
      shoot "$work/b.png"
      expect_painting "$work/a.png" "$work/b.png" "${geometries[@]}"
      running || fail "the run ended at the display change"
      xdotool key a
      expect_exit 15 0 "a key did not end the run with 0 after the change"
      ;;
    *)
      fail "unknown case"
      ;;
  esac
  stop_bed
  echo "PASS ($case_name) in $((SECONDS - start)) s"
done
