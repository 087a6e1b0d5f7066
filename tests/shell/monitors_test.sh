#!/usr/bin/env bash
# The full-screen run on several monitors (Xorg with the dummy driver and openbox,
# see tests/support/display_bed.sh): every monitor is covered by a window of the
# saver's at its own rectangle and painted, with pictures of its own.
#   tests/shell/monitors_test.sh KANVO_BINARY CASE
# Cases:
#   two          two monitors, the primary on the right: both painted, a key in the
#                secondary's window ends the run with 0
#   three        three monitors of different sizes, the primary in the middle: each
#                painted and changing, each with another picture (three pictures of
#                three different hues), F1 shows the dialog on the primary only
#   mode         the settings' 1280 x 720 switches the primary only, and is undone
#                at the end, the primary back at its place
#   change       a monitor switched off and another resized during the run: the
#                rest stays covered at its new size
set -euo pipefail
binary=$1
case_name=$2
source "$(dirname "$0")/../support/xvfb.sh"
private_work monitors
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

mkdir "$work/app" "$work/app/Pictures"
cp "$binary" "$work/app/kanvo"
convert -size 600x400 gradient:red-darkred "$work/app/Pictures/red.png"
convert -size 600x400 gradient:lime-darkgreen "$work/app/Pictures/green.png"
convert -size 600x400 gradient:blue-navy "$work/app/Pictures/blue.png"

start_kanvo() {
  "$work/app/kanvo" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
# The saver's windows with their geometry: "ID WxH+X+Y", one a line.
kanvo_windows() { viewable_windows Kanvo; }
# Waits until the saver shows a window on each of the geometries given.
await_cover() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    local shown all=1
    shown=$(kanvo_windows)
    for g in "$@"; do grep -q " $g$" <<<"$shown" || all=0; done
    ((all)) && return
    sleep 0.2
  done
  fail "the saver does not cover $*: $(kanvo_windows | tr '\n' ';')"
}
crop() { convert "$1" -crop "$2" +repage "$3"; }
colours() { convert "$1" -format '%k' info:; }
# The channel (r, g or b) that is strongest on average in a picture.
hue() { convert "$1" -scale 1x1\! -format '%[fx:r>g&&r>b?1:(g>b?2:3)]' info:; }
shoot() { import -window root "$1"; }
# Each monitor geometry painted (more than 16 colours) in $1.
expect_painted() {
  local shot=$1
  shift
  for g in "$@"; do
    crop "$shot" "$g" "$work/part.png"
    local n
    n=$(colours "$work/part.png")
    [ "$n" -gt 16 ] || fail "monitor $g shows only $n colours"
  done
}

case $case_name in
two)
  bed_xorg -p 1 1280x720+0+0 1024x768+1280+0
  bed_wm openbox
  start_kanvo /s
  await_cover 1024x768+1280+0 1280x720+0+0
  sleep 3
  shoot "$work/a.png"
  expect_painted "$work/a.png" 1280x720+0+0 1024x768+1280+0
  secondary=$(kanvo_windows | awk '$2 == "1280x720+0+0" { print $1 }')
  [ -n "$secondary" ] || fail "no window on the secondary monitor"
  xdotool windowfocus --sync "$secondary" key a
  expect_exit 10 0 "a key in the secondary monitor's window did not end the run with 0"
  ;;
three)
  bed_xorg -p 1 1280x720+0+0 1920x1080+1280+0 1024x768+3200+0
  bed_wm openbox
  printf '[Kanvo]\nSpeed=1000\n[Appreciation]\nDuration=1000\n[Finish]\nZoom=0\n' >"$work/app/kanvo.ini"
  start_kanvo /s
  geometries=(1920x1080+1280+0 1280x720+0+0 1024x768+3200+0)
  await_cover "${geometries[@]}"
  sleep 1
  shoot "$work/a.png"
  sleep 1
  shoot "$work/b.png"
  expect_painted "$work/b.png" "${geometries[@]}"
  hues=
  for g in "${geometries[@]}"; do
    crop "$work/a.png" "$g" "$work/pa.png"
    crop "$work/b.png" "$g" "$work/pb.png"
    [ "$(compare -metric AE "$work/pa.png" "$work/pb.png" null: 2>&1 || true)" != 0 ] ||
      fail "monitor $g did not change while painting"
  done
  # Painted through and settled in the long pause: every monitor holds still.
  sleep 8
  shoot "$work/c.png"
  for g in "${geometries[@]}"; do
    crop "$work/c.png" "$g" "$work/pc.png"
    hues="$hues$(hue "$work/pc.png")"
  done
  [ "$(echo "$hues" | grep -o . | sort -u | wc -l)" = 3 ] || fail "the monitors do not show three pictures (hues $hues)"
  xdotool key F1
  sleep 1
  shoot "$work/d.png"
  # The dialog (at 20, 20 of the primary) changed the primary's top left only.
  crop "$work/c.png" 360x390+1300+20 "$work/before.png"
  crop "$work/d.png" 360x390+1300+20 "$work/after.png"
  [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)" -gt 1000 ] ||
    fail "F1 showed no dialog on the primary monitor"
  for g in 1280x720+0+0 1024x768+3200+0; do
    crop "$work/c.png" "$g" "$work/before.png"
    crop "$work/d.png" "$g" "$work/after.png"
    [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)" = 0 ] ||
      fail "F1 changed monitor $g too"
  done
  xdotool key Escape
  expect_exit 10 0 "Escape did not end the run with 0"
  ;;
mode)
  bed_xorg -p 1 1024x768+0+0 1920x1080+1024+0
  bed_wm openbox
  xrandr --newmode 1280x720 $(cvt 1280 720 60 | sed -n 's/^Modeline "[^"]*"//p')
  xrandr --addmode DUMMY1 1280x720
  printf '[Screen]\nWidth=1280\nHeight=720\n' >"$work/app/kanvo.ini"
  start_kanvo /s
  deadline=$((SECONDS + 30))
  until xrandr --listmonitors | grep -Eq 'DUMMY1 1280/[0-9]+x720'; do
    ((SECONDS < deadline)) || fail "the primary was not switched to 1280 x 720: $(xrandr --listmonitors)"
    sleep 0.2
  done
  xrandr --listmonitors | grep -Eq 'DUMMY0 1024/[0-9]+x768/[0-9]+\+0\+0' || fail "the other monitor was switched too"
  await_cover 1024x768+0+0
  sleep 2
  shoot "$work/a.png"
  expect_painted "$work/a.png" 1024x768+0+0
  xdotool key a
  expect_exit 10 0 "a key did not end the run with 0"
  sleep 0.5
  xrandr --listmonitors | grep -Eq 'DUMMY1 1920/[0-9]+x1080/[0-9]+\+1024\+0' ||
    fail "the primary's mode was not given back: $(xrandr --listmonitors)"
  ;;
change)
  bed_xorg -p 0 1280x720+0+0 1024x768+1280+0 800x600+2304+0
  bed_wm openbox
  xrandr --addmode DUMMY1 800x600
  start_kanvo /s
  await_cover 1280x720+0+0 1024x768+1280+0 800x600+2304+0
  sleep 1
  xrandr --output DUMMY2 --off
  xrandr --output DUMMY1 --mode 800x600
  await_cover 1280x720+0+0 800x600+1280+0
  sleep 2
  [ "$(kanvo_windows | wc -l)" = 2 ] || fail "not one window a monitor after the change: $(kanvo_windows | tr '\n' ';')"
  shoot "$work/a.png"
  expect_painted "$work/a.png" 1280x720+0+0 800x600+1280+0
  running || fail "the run ended at the display change"
  kill -TERM "$kanvo_pid"
  expect_exit 10 0 "SIGTERM did not end the run with 0"
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "ok ($case_name)"
