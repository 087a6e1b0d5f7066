#!/usr/bin/env bash
# Runs the saver under a private Xvfb server and checks one behaviour a person
# would see.  Each case starts its own server on a free display number, works in a
# temporary folder (the binary is copied there, beside a Pictures folder of
# generated pictures, with its own runtime folder for the single-instance lock)
# and kills whatever it started when it ends.
#   tests/shell/xvfb_test.sh KANVO_BINARY CASE
# Cases: paints escape second-instance preview window-id sigterm no-window error-box
#        dialog-ok dialog-cancel dialog-f1 dialog-parent
set -euo pipefail
binary=$1
case_name=$2

source "$(dirname "$0")/../support/xvfb.sh"
private_work xvfb
start_xvfb 1280x720
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
# Under AddressSanitizer the saver is checked for memory errors but not for leaks:
# the display libraries keep process-wide allocations until exit, some of them in
# GL drivers that are unloaded before the leak check could name them.  The run
# modes' own objects are leak-checked by the unit tests with the fake framework.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

mkdir "$work/app" "$work/app/Pictures"
cp "$binary" "$work/app/kanvo"
convert -size 640x480 gradient:orange-navy -swirl 200 "$work/app/Pictures/swirl.png"
convert -size 480x640 radial-gradient:yellow-darkgreen "$work/app/Pictures/radial.jpg"

kanvo_pid=
start_kanvo() {
  "$work/app/kanvo" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
# Waits up to $1 seconds for the saver to end and sets exit_code to its exit code
# ("still running" when it did not end).  Not in a subshell: only this shell can
# wait for its children.
exit_code=
wait_exit() {
  exit_code="still running"
  for _ in $(seq $(($1 * 10))); do
    if ! kill -0 "$kanvo_pid" 2>/dev/null || [ "$(ps -o stat= -p "$kanvo_pid" 2>/dev/null | cut -c1)" = Z ]; then
      exit_code=0
      wait "$kanvo_pid" || exit_code=$?
      return
    fi
    sleep 0.1
  done
}
# Fails unless the saver ends within $1 seconds with exit code $2.
expect_exit() {
  wait_exit "$1"
  [ "$exit_code" = "$2" ] || fail "$3 (exit: $exit_code)"
}
expect_running() {
  if ! kill -0 "$kanvo_pid" 2>/dev/null || [ "$(ps -o stat= -p "$kanvo_pid" | cut -c1)" = Z ]; then
    wait_exit 1
    fail "the saver ended early (exit $exit_code)"
  fi
}
# Waits until a window named $1 exists (up to 30 s: a loaded machine running the
# sanitizer builds can be slow to map one); prints its id.
window_named() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    local id
    id=$(xwininfo -root -tree 2>/dev/null | awk -v name="\"$1\":" '$2 == name { print $1; exit }')
    if [ -n "$id" ]; then echo "$id"; return; fi
    sleep 0.1
  done
  [ -s "$work/xev.out" ] && sed 's/^/  xev: /' "$work/xev.out" | head -n 5 >&2
  fail "no window named $1 appeared within 30 s"
}
colours() { convert "$1" -format '%k' info:; }
shoot() { import -window "${2:-root}" "$1"; }

case $case_name in
paints)
  start_kanvo /s
  window_named Kanvo >/dev/null
  sleep 3
  shoot "$work/a.png"
  sleep 3
  shoot "$work/b.png"
  expect_running
  diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
  [ "$diff" != 0 ] || fail "two screenshots 3 s apart are the same"
  for shot in a b; do
    n=$(colours "$work/$shot.png")
    [ "$n" -gt 16 ] || fail "screenshot $shot has only $n colours"
  done
  xdotool key Escape
  expect_exit 20 0 "Escape did not end the run with 0"
  ;;
escape)
  start_kanvo /s
  window_named Kanvo >/dev/null
  sleep 1
  xdotool mousemove 100 100 mousemove 400 300
  sleep 0.5
  expect_running
  xdotool key Escape
  expect_exit 20 0 "Escape did not end the run with 0"
  ;;
second-instance)
  start_kanvo /s
  window_named Kanvo >/dev/null
  first=$kanvo_pid
  code=0
  timeout 10 "$work/app/kanvo" /c >"$work/second.out" 2>&1 || code=$?
  [ "$code" = 1 ] || fail "the second instance exited with $code"
  [ "$(xwininfo -root -tree | grep -c '"Kanvo":')" = 1 ] || fail "the second instance showed a window"
  kanvo_pid=$first
  expect_running
  kill -TERM "$first"
  expect_exit 20 0 "the first instance did not end with 0"
  ;;
preview | window-id)
  xlogo -geometry 320x240+20+20 &
  parent_pid=$!
  parent=$(window_named xlogo)
  if [ "$case_name" = preview ]; then
    start_kanvo /p "$((parent))"
  else
    start_kanvo -window-id "$parent"
  fi
  sleep 3
  expect_running
  xwininfo -children -id "$parent" | grep -q DIDOPreviewWindow || fail "no preview window inside the parent"
  shoot "$work/p.png" "$parent"
  n=$(colours "$work/p.png")
  [ "$n" -gt 16 ] || fail "the preview shows only $n colours"
  # The preview follows its parent's size: the top rows of the larger parent
  # show the picture too.
  xdotool windowsize "$parent" 500 400
  sleep 1.5
  child=$(xwininfo -children -id "$parent" | awk '/DIDOPreviewWindow/ { print $1 }')
  xwininfo -id "$child" | grep -q 'Width: 500' || fail "the preview window did not follow its parent's width"
  shoot "$work/q.png" "$parent"
  convert "$work/q.png" -crop 500x140+0+0 +repage "$work/q-top.png"
  n=$(colours "$work/q-top.png")
  [ "$n" -gt 16 ] || fail "the resized preview leaves its top rows flat ($n colours)"
  # Input in the preview never ends it.
  xdotool mousemove 100 100 click 1 key a
  sleep 0.5
  expect_running
  kill "$parent_pid"
  expect_exit 20 0 "the preview did not end with 0 when its window was destroyed"
  ;;
sigterm)
  start_kanvo /c
  window_named Kanvo >/dev/null
  sleep 2
  kill -TERM "$kanvo_pid"
  expect_exit 20 0 "SIGTERM did not end the run with 0"
  ;;
no-window)
  start_kanvo /p
  wait_exit 10
  [ "$exit_code" = 2 ] || fail "'/p' without a window exited with $exit_code"
  grep -q "window" "$work/kanvo.err" || fail "no message about the missing window"
  ;;
error-box)
  # A full-screen run that fails leaves full screen, then shows its message in a
  # box; answering it ends the run with the failure's exit code.
  rm -f "$work/app/Pictures"/*
  start_kanvo /s
  box=
  for _ in $(seq 100); do
    box=$(xwininfo -root -tree | awk '$2 == "\"Kanvo\":" && $3 == "()" { print $1; exit }')
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no message box appeared"
  width=$(xwininfo -id "$box" | awk '/Width:/ { print $2 }')
  height=$(xwininfo -id "$box" | awk '/Height:/ { print $2 }')
  [ "$width" -lt 1280 ] && [ "$height" -lt 720 ] || fail "the box is ${width}x$height, not a box"
  # No window of the saver's own covers the screen any more (it is unmapped).
  for id in $(xwininfo -root -tree | awk '$2 == "\"Kanvo\":" && $3 == "(\"kanvo\"" && $5 ~ /^1280x720/ { print $1 }'); do
    ! xwininfo -id "$id" | grep -q IsViewable || fail "still full screen"
  done
  grep -q "no picture" "$work/kanvo.err" || fail "the failure is not on standard error too"
  xdotool mousemove --window "$box" $((width / 2)) $((height - 25)) click 1
  expect_exit 10 2 "answering the box did not end the run with exit code 2"
  ;;
dialog-ok | dialog-cancel)
  # The configuration dialog over the animation: the speed slider moved, then
  # OK writes the settings file and ends the run, Cancel ends it writing nothing.
  # Positions are the window's client pixels (the dialog's corner is at 20, 20).
  start_kanvo /c
  win=$(window_named Kanvo)
  sleep 2
  shoot "$work/dialog.png" "$win"
  n=$(colours "$work/dialog.png")
  [ "$n" -gt 16 ] || fail "the configuration window shows only $n colours"
  xdotool mousemove --window "$win" 250 120 click 1
  sleep 0.5
  expect_running
  [ ! -e "$work/app/kanvo.ini" ] || fail "moving a slider wrote the settings file"
  if [ "$case_name" = dialog-ok ]; then
    xdotool mousemove --window "$win" 100 350 click 1
    expect_exit 10 0 "OK did not end the run with 0"
    [ -f "$work/app/kanvo.ini" ] || fail "OK wrote no settings file"
    grep -q '^Speed=' "$work/app/kanvo.ini" || fail "the settings file has no Speed"
    ! grep -q '^Speed=50$' "$work/app/kanvo.ini" || fail "the moved slider is not in the file"
  else
    xdotool mousemove --window "$win" 200 350 click 1
    expect_exit 10 0 "Cancel did not end the run with 0"
    [ ! -e "$work/app/kanvo.ini" ] || fail "Cancel wrote the settings file"
  fi
  ;;
dialog-f1)
  # Full screen: F1 shows the dialog, which then takes keys and clicks; Cancel
  # closes it, a key within the next second is ignored, one after it ends the run.
  start_kanvo /s
  win=$(window_named Kanvo)
  sleep 1.5
  xdotool key F1
  sleep 0.5
  xdotool key a
  xdotool mousemove 900 600 click 1
  sleep 0.5
  expect_running
  shoot "$work/f1.png"
  xdotool mousemove 200 350 click 1
  xdotool key a
  sleep 0.3
  expect_running
  sleep 1.5
  xdotool key a
  expect_exit 10 0 "a key after the dialog closed did not end the run with 0"
  [ ! -e "$work/app/kanvo.ini" ] || fail "Cancel wrote the settings file"
  ;;
dialog-parent)
  # Started from another program's window, the configuration keeps its window
  # above that window (transient for it, "above" state) and the window takes no
  # clicks until the run ends.
  stdbuf -oL xev -name kanvo-parent -geometry 200x200+1040+20 >"$work/xev.out" 2>&1 &
  parent=$(window_named kanvo-parent)
  xdotool windowfocus --sync "$parent"
  start_kanvo /c
  win=$(window_named Kanvo)
  sleep 2
  xprop -id "$win" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$parent")" || fail "not transient for the parent"
  xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not kept above"
  before=$(grep -c ButtonPress "$work/xev.out" || true)
  xdotool mousemove 1140 120 click 1
  sleep 0.5
  [ "$(grep -c ButtonPress "$work/xev.out" || true)" = "$before" ] || fail "the parent took a click during the run"
  xdotool mousemove --window "$win" 200 350 click 1
  expect_exit 10 0 "Cancel did not end the run with 0"
  xdotool mousemove 1140 120 click 1
  sleep 0.5
  [ "$(grep -c ButtonPress "$work/xev.out" || true)" -gt "$before" ] || fail "the parent takes no clicks after the run"
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "ok ($case_name)"
