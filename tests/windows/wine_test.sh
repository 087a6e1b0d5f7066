#!/usr/bin/env bash
# The Windows saver under Wine inside a private Xvfb server: what a person would
# see of kanvo.scr. All cases share one server and one Wine prefix (a Wine
# server serves one display), run one after the other, each bounded in time.
# The saver is copied into a temporary folder beside a Pictures folder with a
# Japanese name among its pictures; everything started is ended at the end.
#   tests/windows/wine_test.sh BUILD_DIR [CASE...]
# Cases: paints second-instance preview preview-colon preview-no-window
# config-escape config-parent config-parent-escape config-parent-ok
# config-parent-cancel config-parent-fail config-ok no-pictures (default: all of them).
set -euo pipefail
build=$(cd "$1" && pwd)
shift
cases=("$@")
((${#cases[@]})) || cases=(paints second-instance preview preview-colon preview-no-window config-escape config-parent
  config-parent-escape config-parent-ok config-parent-cancel config-parent-fail config-ok no-pictures)
export WINEPREFIX=${WINEPREFIX:-$build/../wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/../support/xvfb.sh"
case_name=setup
cleanup_extra() { wineserver -k 2>/dev/null || true; }
private_work wine
start_xvfb 1024x768
# This display's own Wine server and services, their output kept apart.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

app=$work/app
mkdir -p "$app/Pictures"
cp "$build/app/kanvo.scr" "$app/"
convert -size 640x480 gradient:orange-navy -swirl 200 "$app/Pictures/swirl.png"
convert -size 480x640 radial-gradient:yellow-darkgreen "$app/Pictures/写真.jpg"
scr=$(winepath -w "$app/kanvo.scr")

kanvo_pid=
start_kanvo() {
  wine "$scr" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
# Waits up to $1 seconds for the saver to end; sets exit_code ("still running").
exit_code=
wait_exit() {
  exit_code="still running"
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$kanvo_pid" 2>/dev/null; then
      set +e
      wait "$kanvo_pid"
      exit_code=$?
      set -e
      return
    fi
    sleep 0.1
  done
}
stop_kanvo() {
  kill "$kanvo_pid" 2>/dev/null || true
  wait_exit 10
}
screenshot() { import -window root "$1"; }
# The number of distinct colours of a picture.
colours() { identify -format '%k' "$1"; }
# The window of the given title, once it is mapped (up to 20 s).
find_window() {
  local id=
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

for case_name in "${cases[@]}"; do
  start=$SECONDS
  rm -f "$app/kanvo.ini"
  case $case_name in
    paints)
      start_kanvo /s
      sleep 8
      screenshot "$work/a.png"
      sleep 3
      screenshot "$work/b.png"
      for shot in a b; do
        (($(colours "$work/$shot.png") > 16)) || fail "screenshot $shot is nearly one colour"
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
    second-instance)
      start_kanvo /s
      first=$kanvo_pid
      sleep 4
      set +e
      timeout 20 wine "$scr" /s >/dev/null 2>&1
      second=$?
      set -e
      ((second == 1)) || fail "a second /s exited with $second, not 1"
      kill -0 "$first" 2>/dev/null || fail "the first instance ended"
      stop_kanvo
      ;;
    preview | preview-colon)
      # "/p N" and "/p:N", the two forms Windows passes.
      form=()
      [ "$case_name" = preview ] || form=(colon)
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
      # The speed slider's track, then "OK", in the window's client pixels (the
      # dialog's corner is at 20, 20).
      xdotool mousemove --window "$window" 250 120 click 1
      sleep 0.5
      kill -0 "$kanvo_pid" 2>/dev/null || fail "moving the slider ended the run"
      [ ! -e "$app/kanvo.ini" ] || fail "moving the slider wrote the settings file"
      xdotool mousemove --window "$window" 100 350 click 1
      wait_exit 15
      [ "$exit_code" = 0 ] || fail "OK ended the configuration mode with exit code $exit_code"
      [ -f "$app/kanvo.ini" ] || fail "OK wrote no kanvo.ini beside kanvo.scr"
      grep -q '^Speed=' "$app/kanvo.ini" || fail "kanvo.ini has no Speed: $(cat "$app/kanvo.ini")"
      ! grep -q '^Speed=50' "$app/kanvo.ini" || fail "the moved slider is not in kanvo.ini"
      ;;
    *)
      fail "unknown case"
      ;;
  esac
  echo "PASS ($case_name) in $((SECONDS - start)) s"
done
