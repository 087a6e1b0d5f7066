#!/usr/bin/env bash
# The Windows saver under Wine inside a private Xvfb server: what a person would
# see of kanvo.scr. All cases share one server and one Wine prefix (a Wine
# server serves one display), run one after the other, each bounded in time.
# The saver is copied into a temporary folder beside a Pictures folder with a
# Japanese name among its pictures, all of them of the screen's shape (the
# painting then reaches every corner of the screen); everything started is ended
# at the end.
#   tests/windows/wine_test.sh BUILD_DIR [CASE...]
#   tests/windows/wine_test.sh --list       (the cases, one a line)
# Cases: paints ends-key ends-click second-instance preview preview-colon
# preview-paints preview-no-window config-escape config-parent config-parent-escape
# config-parent-ok config-parent-cancel config-parent-fail config-ok no-pictures
# (default: all of them).
set -euo pipefail
all_cases=(paints ends-key ends-click second-instance preview preview-colon preview-paints preview-no-window config-escape
  config-parent config-parent-escape config-parent-ok config-parent-cancel config-parent-fail config-ok no-pictures)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${all_cases[@]}"
  exit 0
fi
build=$(cd "$1" && pwd)
shift
cases=("$@")
((${#cases[@]})) || cases=("${all_cases[@]}")
export WINEPREFIX=${WINEPREFIX:-$build/../wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/../support/xvfb.sh"
case_name=setup
cleanup_extra() { wineserver -k 2>/dev/null || true; }
private_work wine
start_xvfb 1024x768
# A desktop of one colour that neither the saver nor its pictures show: where the
# saver's window leaves the screen uncovered, this colour shows.
desktop='#3a6ea5'
xsetroot -solid "$desktop"
# This display's own Wine server and services, their output kept apart.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

app=$work/app
mkdir -p "$app/Pictures"
cp "$build/app/kanvo.scr" "$app/"
convert -size 640x480 gradient:orange-navy -swirl 200 "$app/Pictures/swirl.png"
convert -size 640x480 radial-gradient:yellow-darkgreen "$app/Pictures/写真.jpg"
scr=$(winepath -w "$app/kanvo.scr")

start_kanvo() {
  wine "$scr" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
stop_kanvo() {
  kill "$kanvo_pid" 2>/dev/null || true
  wait_exit 10
}
# The full-screen run's window, once one covers the whole screen (up to 30 s):
# sets window to its id.
window=
await_cover() {
  local screen shown
  screen=$(xdpyinfo | awk '/dimensions:/ { size = $2 } END { print size }')+0+0
  for _ in $(seq 300); do
    shown=$(viewable_windows Kanvo)
    window=$(awk -v g="$screen" '$2 == g { print $1; exit }' <<<"$shown")
    [ -n "$window" ] && return
    running || fail "the saver ended before its window covered the screen"
    sleep 0.1
  done
  fail "no window of the saver covers the screen ($screen): $(tr '\n' ';' <<<"$shown")"
}
# Each corner (48 x 48 pixels) of a screenshot is painted: at most a tenth of it
# is black or the desktop's colour.
expect_painted_corners() {
  local shot=$1 w h corner colour differing
  w=$(identify -format '%w' "$shot")
  h=$(identify -format '%h' "$shot")
  for corner in +0+0 +$((w - 48))+0 +0+$((h - 48)) +$((w - 48))+$((h - 48)); do
    convert "$shot" -crop "48x48$corner" +repage "$work/corner.png"
    for colour in black "$desktop"; do
      differing=$(compare -metric AE "$work/corner.png" -size 48x48 "xc:$colour" null: 2>&1 || true)
      differing=${differing%%[. ]*}
      ((differing >= 48 * 48 * 9 / 10)) ||
        fail "the screen's corner at $corner shows $((48 * 48 - differing)) of 2304 pixels $colour in $(basename "$shot")"
    done
  done
}
screenshot() { import -window root "$1"; }
# The number of distinct colours of a picture.
colours() { identify -format '%k' "$1"; }

for case_name in "${cases[@]}"; do
  start=$SECONDS
  rm -f "$app/kanvo.ini"
  case $case_name in
    paints)
      # The window covers the screen, every corner of it is painted, and the
      # painting goes on.
      start_kanvo /s
      await_cover
      sleep 8
      screenshot "$work/a.png"
      sleep 3
      screenshot "$work/b.png"
      for shot in a b; do
        (($(colours "$work/$shot.png") > 16)) || fail "screenshot $shot is nearly one colour"
        expect_painted_corners "$work/$shot.png"
      done
      changed=$(compare -metric AE "$work/a.png" "$work/b.png" /dev/null 2>&1 || true)
      ((${changed%%.*} > 1000)) || fail "two screenshots three seconds apart differ in ${changed} pixels only"
      stop_kanvo
      ;;
    no-pictures)
      # No picture in the folder: the sample pictures are painted, and a key ends
      # the run normally.
      mkdir "$work/away"
      mv "$app/Pictures"/* "$work/away/"
      start_kanvo /s
      window=$(find_window Kanvo)
      sleep 6
      screenshot "$work/a.png"
      sleep 3
      screenshot "$work/b.png"
      mv "$work/away"/* "$app/Pictures/"
      rmdir "$work/away"
      for shot in a b; do
        (($(colours "$work/$shot.png") > 16)) || fail "screenshot $shot is nearly one colour"
      done
      changed=$(compare -metric AE "$work/a.png" "$work/b.png" /dev/null 2>&1 || true)
      ((${changed%%.*} > 1000)) || fail "two screenshots three seconds apart differ in ${changed} pixels only"
      xdotool windowfocus --sync "$window" key Escape
      wait_exit 15
      [ "$exit_code" = 0 ] || fail "Escape ended the run without pictures with exit code $exit_code"
      ;;
    ends-key | ends-click)
      # Moving the mouse over the window, its right and middle buttons and its
      # wheel leave the run going; then a key (a letter) or a left click in the
      # window ends it with 0.
      start_kanvo /s
      await_cover
      sleep 2
      xdotool mousemove --window "$window" 100 100 sleep 0.3 mousemove --window "$window" 700 500 sleep 0.3 \
        mousemove_relative 40 30 sleep 0.3 click 3 sleep 0.3 click 2 sleep 0.3 click 4 sleep 0.3 click 5
      sleep 2
      running || fail "moving the mouse, its right or middle button or its wheel ended the run"
      if [ "$case_name" = ends-key ]; then
        xdotool windowfocus --sync "$window" key a
      else
        xdotool mousemove --window "$window" 512 384 click 1
      fi
      wait_exit 15
      [ "$exit_code" = 0 ] || fail "a ${case_name#ends-} in the window did not end the run with 0 (exit: $exit_code)"
      ;;
    second-instance)
      # A second /s while the first runs ends with 1 at once, showing nothing,
      # and the first goes on. Wine, failing to start a process, also ends it with
      # 1, but before it has loaded the program: its loader's trace of the
      # second kanvo.scr tells the saver's own 1 from that (which is tried again).
      start_kanvo /s
      first=$kanvo_pid
      await_cover
      sleep 2
      second=
      for attempt in 1 2 3; do
        set +e
        WINEDEBUG=+loaddll timeout 20 wine "$scr" /s >/dev/null 2>"$work/second.err"
        second=$?
        set -e
        grep -q 'loaddll.*Loaded L".*kanvo\.scr" at' "$work/second.err" && break
        echo "  Wine did not start the second instance (exit $second, attempt $attempt)"
        second="not started"
      done
      [ "$second" = 1 ] || fail "a second /s exited with $second, not 1"
      [ "$(viewable_windows Kanvo | wc -l)" = 1 ] || fail "the second instance showed a window"
      running || fail "the first instance ended"
      stop_kanvo
      ;;
    preview | preview-colon | preview-paints)
      # "/p N" and "/p:N", the two forms Windows passes, in the host's window;
      # and what the preview shows, in a window Wine puts on the screen (the
      # host's comment says why).
      form=()
      [ "$case_name" = preview-colon ] && form=(colon)
      [ "$case_name" = preview-paints ] && form=(desktop)
      timeout 60 wine "$build/tests/kanvo-preview-host.exe" "$scr" "${form[@]}" >"$work/host.out" 2>&1 ||
        fail "$(cat "$work/host.out")"
      sed 's/^/  /' "$work/host.out"
      ;;
    preview-no-window)
      # "/p" alone: window 0, a failure reported on standard error only (no box
      # that would wait for an answer) and a non-zero exit code.
      start_kanvo /p
      wait_exit 20
      [ "$exit_code" != "still running" ] || fail "/p without a window did not end"
      ((exit_code != 0)) || fail "/p without a window ended with exit code 0"
      grep -q "preview window" "$work/kanvo.err" || fail "no report of the missing window"
      # A handle that names no window: the report names it.
      start_kanvo /p:12345
      wait_exit 20
      [ "$exit_code" != "still running" ] && ((exit_code != 0)) || fail "/p:12345 did not fail (exit: $exit_code)"
      grep -q "no such window: 12345" "$work/kanvo.err" || fail "the report does not name the window"
      ;;
    config-escape)
      # Started from a shell, no window is in the foreground: no parent.
      start_kanvo /c
      window=$(find_window Kanvo)
      [ -n "$window" ] || fail "no window of the configuration mode"
      geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
      [ "$geometry" = 800x600 ] || fail "the configuration window is $geometry, not 800x600"
      sleep 4
      screenshot "$work/config.png"
      [ -n "${KANVO_CONFIG_SHOT:-}" ] && cp "$work/config.png" "$KANVO_CONFIG_SHOT"
      xdotool windowfocus --sync "$window" key Escape
      wait_exit 15
      [ "$exit_code" = 0 ] || fail "Escape ended the configuration mode with exit code $exit_code"
      [ ! -e "$app/kanvo.ini" ] || fail "Escape wrote the settings file"
      ;;
    config-parent | config-parent-*)
      # "/c:N" for the host's window while another window is in front, ended by
      # closing, Escape, OK, Cancel or a failure (no pictures): the host's window
      # is disabled for the run and enabled again on each of these ways.
      how=${case_name#config-parent}
      how=${how#-}
      if [ "$how" = fail ]; then
        mkdir "$work/away"
        mv "$app/Pictures"/* "$work/away/"
        export KANVO_NO_SAMPLE_PICTURES=1  # the run fails instead of painting its own pictures
      fi
      code=0
      timeout 60 wine "$build/tests/kanvo-preview-host.exe" "$scr" config "${how:-close}" >"$work/host.out" 2>&1 ||
        code=$?
      if [ "$how" = fail ]; then
        mv "$work/away"/* "$app/Pictures/"
        rmdir "$work/away"
        unset KANVO_NO_SAMPLE_PICTURES
      fi
      ((code == 0)) || fail "$(cat "$work/host.out")"
      sed 's/^/  /' "$work/host.out"
      if [ "$how" = ok ]; then
        [ -f "$app/kanvo.ini" ] || fail "OK wrote no kanvo.ini"
      else
        [ ! -e "$app/kanvo.ini" ] || fail "the run wrote kanvo.ini without OK"
      fi
      ;;
    config-ok)
      start_kanvo /c
      window=$(find_window Kanvo)
      [ -n "$window" ] || fail "no window of the configuration mode"
      sleep 4
      # The speed slider's track, the "high quality" and "draw sharply" boxes,
      # then "OK", in the window's client pixels (the dialog's corner is at 20, 20).
      xdotool mousemove --window "$window" 250 120 click 1
      sleep 0.5
      xdotool mousemove --window "$window" 146 249 click 1
      sleep 0.5
      xdotool mousemove --window "$window" 146 409 click 1
      sleep 0.5
      running || fail "the slider or the box ended the run"
      [ ! -e "$app/kanvo.ini" ] || fail "the slider or the box wrote the settings file"
      xdotool mousemove --window "$window" 100 350 click 1
      wait_exit 15
      [ "$exit_code" = 0 ] || fail "OK ended the configuration mode with exit code $exit_code"
      [ -f "$app/kanvo.ini" ] || fail "OK wrote no kanvo.ini beside kanvo.scr"
      # All eight settings in their sections and order, and nothing else: the
      # display's size, the speed moved up a page, the ticked boxes, the defaults.
      written=$(tr -d '\r' <"$app/kanvo.ini" | awk '/^\[/ { section = $0; next } NF { print section $0 }')
      speed=$(sed -n 's/^\[Kanvo\]Speed=//p' <<<"$written")
      [[ "$speed" =~ ^[0-9]+$ ]] && ((speed > 50 && speed <= 250 && speed % 5 == 0)) ||
        fail "the moved slider is not in kanvo.ini (Speed '$speed'): $(cat "$app/kanvo.ini")"
      expected="[Screen]Width=1024
[Screen]Height=768
[Kanvo]Speed=$speed
[Appreciation]Duration=5
[Finish]Zoom=1
[Finish]HighQuality=1
[Finish]Sharp=1
[Load]First=0"
      [ "$written" = "$expected" ] || fail "kanvo.ini holds $(tr '\n' ' ' <<<"$written"), not $(tr '\n' ' ' <<<"$expected")"
      ;;
    *)
      fail "unknown case"
      ;;
  esac
  echo "PASS ($case_name) in $((SECONDS - start)) s"
done
