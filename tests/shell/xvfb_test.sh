#!/usr/bin/env bash
# Runs the saver under a private Xvfb server and checks one behaviour a person
# would see.  Each case starts its own server on a free display number, works in a
# temporary folder (the binary is copied there, beside a Pictures folder of
# generated pictures, with its own runtime folder for the single-instance lock)
# and kills whatever it started when it ends.  CASE@openbox and CASE@xfwm4 run the
# case under that window manager.
#   tests/shell/xvfb_test.sh KANVO_BINARY CASE[@WM]
# Cases: paints escape second-instance preview preview-colon window-id sigterm
#        no-window no-such-window error-box dialog-ok dialog-cancel dialog-f1
#        no-manager-no-parent no-pictures-MODE-HOW (MODE s c p root window-id, HOW
#        empty missing broken); under a window manager: parent parent-named stale-parent
#        parent-error-box sigterm-box netbook vga min-size
set -euo pipefail
binary=$1
case_name=$2
wm=none
[[ $case_name != *@* ]] || wm=${case_name#*@}
case_base=${case_name%@*}

source "$(dirname "$0")/../support/xvfb.sh"
private_work xvfb
# Panels without an 800 x 600 mode: a netbook's and the smallest one.
case $case_base in
  netbook) start_xvfb 1024x600 ;;
  vga) start_xvfb 640x480 ;;
  *) start_xvfb 1280x720 ;;
esac
bed_wm "$wm"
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

start_kanvo() {
  "$work/app/kanvo" "$@" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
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
    id=$(window_tree | awk -v name="\"$1\":" '$2 == name { print $1; exit }')
    if [ -n "$id" ]; then echo "$id"; return; fi
    sleep 0.1
  done
  [ -s "$work/xev.out" ] && sed 's/^/  xev: /' "$work/xev.out" | head -n 5 >&2
  fail "no window named $1 appeared within 30 s"
}
colours() { convert "$1" -format '%k' info:; }
shoot() { import -window "${2:-root}" "$1"; }

# The saver's message box: a window named Kanvo without a class (the main
# window's class is kanvo's); empty when there is none.
box_window() { window_tree | awk '$2 == "\"Kanvo\":" && $3 == "()" { print $1; exit }'; }
# Waits up to 30 s for the box; prints its id.
await_box() {
  local deadline=$((SECONDS + 30)) box
  while ((SECONDS < deadline)); do
    box=$(box_window)
    if [ -n "$box" ] && xwininfo -id "$box" | grep IsViewable >/dev/null; then
      echo "$box"
      return
    fi
    sleep 0.1
  done
  fail "no message box appeared"
}
# Clicks the box's button (centred at its bottom) at that point of the screen:
# whichever window lies on top there takes the click.
answer_box() {
  local width height
  width=$(xwininfo -id "$1" | awk '/Width:/ { print $2 }')
  height=$(xwininfo -id "$1" | awk '/Height:/ { print $2 }')
  xdotool mousemove --window "$1" $((width / 2)) $((height - 25)) click 1
}
# Whether the window is mapped and viewable.
viewable() { xwininfo -id "$1" 2>/dev/null | grep IsViewable >/dev/null; }
# The processes that run the copied binary (the saver and anything it forked).
saver_processes() {
  local exe pid
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    [ "$(readlink "$exe" 2>/dev/null)" = "$work/app/kanvo" ] && echo "$pid"
  done
  return 0
}
# A window of another program to start the configuration from: it has the focus
# and counts the clicks it takes in $work/xev.out.
start_parent() {
  stdbuf -oL xev -name kanvo-parent -geometry 200x200+1040+20 >"$work/xev.out" 2>&1 &
  parent_pid=$!
  parent=$(window_named kanvo-parent)
  xdotool windowfocus --sync "$parent" 2>/dev/null || true
  # Under a window manager it takes the focus once it is managed.
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((parent))" ] && break
    xdotool windowactivate "$parent" 2>/dev/null || xdotool windowfocus "$parent" 2>/dev/null || true
    sleep 0.1
  done
}
clicks_on_parent() { grep -c ButtonPress "$work/xev.out" || true; }
click_parent() {
  xdotool mousemove 1140 120 click 1
  sleep 0.5
}
# The window $1 is transient for; nothing when none or the root window (SDL marks
# some windows transient for the root).
transient_for() {
  local root
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | awk -v root="$root" '/window id/ && $NF != root { print $NF }'
}
# Starts `/c` (or the form given), waits for its window, and sets win.
start_config() {
  start_kanvo "${1:-/c}"
  win=$(window_named Kanvo)
}
# Clicks キャンセル and expects the run to end with 0: clicked again every two
# seconds, up to 10 s (the dialog may not be drawn yet on a loaded machine).
cancel_config() {
  for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$win" 200 350 click 1
    wait_exit 2
    [ "$exit_code" = "still running" ] || break
  done
  [ "$exit_code" = 0 ] || fail "$1 (exit: $exit_code)"
}

case $case_base in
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
  [ "$(window_tree | grep -c '"Kanvo":')" = 1 ] || fail "the second instance showed a window"
  kanvo_pid=$first
  expect_running
  kill -TERM "$first"
  expect_exit 20 0 "the first instance did not end with 0"
  ;;
preview | preview-colon | window-id)
  xlogo -geometry 320x240+20+20 &
  parent_pid=$!
  parent=$(window_named xlogo)
  case $case_base in
    preview) start_kanvo /p "$((parent))" ;;
    preview-colon) start_kanvo "/p:$((parent))" ;;
    *) start_kanvo -window-id "$parent" ;;
  esac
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
no-such-window)
  # A window id that names no window: the message names the id.
  start_kanvo /p 12345
  expect_exit 10 2 "'/p 12345' did not fail with exit code 2"
  grep -q "no such window: 12345" "$work/kanvo.err" || fail "the message does not name the window"
  ! grep -q "unknown error" "$work/kanvo.err" || fail "the message says 'unknown error'"
  ;;
error-box)
  # A full-screen run that fails leaves full screen, then shows its message in a
  # box; answering it ends the run with the failure's exit code.
  rm -f "$work/app/Pictures"/*
  export KANVO_NO_SAMPLE_PICTURES=1  # the run fails instead of painting its own pictures
  start_kanvo /s
  box=
  for _ in $(seq 100); do
    box=$(window_tree | awk '$2 == "\"Kanvo\":" && $3 == "()" { print $1; exit }')
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no message box appeared"
  width=$(xwininfo -id "$box" | awk '/Width:/ { print $2 }')
  height=$(xwininfo -id "$box" | awk '/Height:/ { print $2 }')
  [ "$width" -lt 1280 ] && [ "$height" -lt 720 ] || fail "the box is ${width}x$height, not a box"
  # No window of the saver's own covers the screen any more (it is unmapped).
  for id in $(window_tree | awk '$2 == "\"Kanvo\":" && $3 == "(\"kanvo\"" && $5 ~ /^1280x720/ { print $1 }'); do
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
no-manager-no-parent)
  # Where no window manager runs, no window is a managed top-level window: the
  # configuration runs without a parent, and the focused window takes clicks.
  start_parent
  start_config
  sleep 1
  [ -z "$(transient_for "$win")" ] || fail "transient for a window no manager manages"
  before=$(clicks_on_parent)
  click_parent
  [ "$(clicks_on_parent)" -gt "$before" ] || fail "the focused window was made unusable"
  cancel_config "Cancel did not end the run with 0"
  ;;
parent | parent-named)
  # Started from another program's window (the focused one, or the one named by
  # "/c:N" while another window has the focus), the configuration keeps its
  # window above that window (transient for it, "above" state) and the window
  # takes no clicks until the run ends.
  start_parent
  if [ "$case_base" = parent ]; then
    start_config
  else
    xlogo -geometry 200x200+20+20 2>/dev/null &
    xdotool windowactivate "$(window_named xlogo)" 2>/dev/null || true
    start_config "/c:$((parent))"
  fi
  sleep 2
  [ "$(transient_for "$win")" = "$(printf '0x%x' "$parent")" ] || fail "not transient for the parent"
  xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "not kept above"
  before=$(clicks_on_parent)
  click_parent
  [ "$(clicks_on_parent)" = "$before" ] || fail "the parent took a click during the run"
  cancel_config "Cancel did not end the run with 0"
  click_parent
  [ "$(clicks_on_parent)" -gt "$before" ] || fail "the parent takes no clicks after the run"
  ;;
stale-parent)
  # What the manager names active may be a window that is gone: the last window
  # of an earlier run (whose id X hands to the next run's window), or a closed
  # program's window; or the manager's own window when nothing has the focus.
  # Each time the run goes without a parent and its controls take clicks.
  for round in first second; do
    start_config
    sleep 1.5
    [ -z "$(transient_for "$win")" ] || fail "$round run: transient for $(transient_for "$win")"
    cancel_config "$round run: Cancel did not end the run with 0"
  done
  start_parent
  kill "$parent_pid"
  wait "$parent_pid" 2>/dev/null || true
  start_config
  sleep 1.5
  [ -z "$(transient_for "$win")" ] || fail "after a closed window: transient for $(transient_for "$win")"
  cancel_config "after a closed window: Cancel did not end the run with 0"
  ;;
parent-error-box)
  # A failure while the parent is held: the parent is given back and Kanvo's
  # window goes, so that the box is on top where it can be answered.
  rm -f "$work/app/Pictures"/*
  export KANVO_NO_SAMPLE_PICTURES=1
  start_parent
  start_kanvo /c
  box=$(await_box)
  for id in $(window_tree | awk '$2 == "\"Kanvo\":" && $3 == "(\"kanvo\"" { print $1 }'); do
    ! viewable "$id" || fail "Kanvo's window is still shown under the box"
  done
  before=$(clicks_on_parent)
  click_parent
  [ "$(clicks_on_parent)" -gt "$before" ] || fail "the parent takes no clicks while the box is up"
  answer_box "$box"
  expect_exit 10 2 "the box could not be answered (exit 2 expected)"
  ;;
sigterm-box)
  # SIGTERM while a failure's box is up ends every process of the run: the box
  # goes, and the next start runs.
  rm -f "$work/app/Pictures"/*
  export KANVO_NO_SAMPLE_PICTURES=1
  start_kanvo /c
  box=$(await_box)
  kill -TERM "$kanvo_pid"
  wait_exit 10
  [ "$exit_code" != "still running" ] || fail "SIGTERM did not end the run"
  for _ in $(seq 50); do
    [ -z "$(saver_processes)" ] && ! viewable "$box" && break
    sleep 0.1
  done
  [ -z "$(saver_processes)" ] || fail "processes of the run outlive it: $(saver_processes | tr '\n' ' ')"
  ! viewable "$box" || fail "the box outlives the run"
  convert -size 320x240 gradient:orange-navy "$work/app/Pictures/next.png"
  start_config
  cancel_config "the next run did not start and end normally"
  ;;
no-pictures-*)
  # No loadable picture (an empty folder, no folder, only broken files): every run
  # mode paints the sample pictures, names the folder on standard error, and ends
  # normally.  no-pictures-MODE-HOW.
  how=${case_base##*-}
  mode=${case_base#no-pictures-}
  mode=${mode%-*}
  rm -f "$work/app/Pictures"/*
  case $how in
    missing) rmdir "$work/app/Pictures" ;;
    broken) printf 'not a picture' >"$work/app/Pictures/broken.jpg" ;;
  esac
  target=root
  case $mode in
    s) start_kanvo /s ;;
    c) start_kanvo /c ;;
    root) XSCREENSAVER_WINDOW= start_kanvo -root ;;
    p | window-id)
      xlogo -geometry 320x240+20+20 &
      parent_pid=$!
      parent=$(window_named xlogo)
      target=$parent
      if [ "$mode" = p ]; then start_kanvo /p "$((parent))"; else start_kanvo -window-id "$parent"; fi
      ;;
  esac
  [ "$target" != root ] || [ "$mode" = root ] || window_named Kanvo >/dev/null
  sleep 3
  shoot "$work/a.png" "$target"
  sleep 2
  shoot "$work/b.png" "$target"
  expect_running
  for shot in a b; do
    n=$(colours "$work/$shot.png")
    [ "$n" -gt 16 ] || fail "screenshot $shot shows only $n colours"
  done
  diff=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
  [ "$diff" != 0 ] || fail "two screenshots 2 s apart are the same"
  grep -q "no picture in '$work/app/Pictures'" "$work/kanvo.err" || fail "standard error does not name the folder"
  [ -n "${KANVO_NO_PICTURES_SHOT:-}" ] && cp "$work/b.png" "$KANVO_NO_PICTURES_SHOT"
  case $mode in
    s | c) xdotool key Escape ;;
    p | window-id) kill "$parent_pid" ;;
    root) kill -TERM "$kanvo_pid" ;;
  esac
  expect_exit 20 0 "the run did not end with 0"
  ;;
netbook | vga)
  # No 800 x 600 mode: the configuration covers the display at its own mode, and
  # its controls work.
  start_config
  sleep 2
  expect_running
  size=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
  geometry=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
  [ "$geometry" = "$size" ] || fail "the window is $geometry on a $size display"
  shoot "$work/small.png"
  n=$(colours "$work/small.png")
  [ "$n" -gt 16 ] || fail "the display shows only $n colours"
  cancel_config "Cancel did not end the run with 0"
  ;;
min-size)
  # The window cannot be made smaller than the dialog: OK, Cancel and Reset stay
  # within reach.
  start_config
  sleep 1
  xprop -id "$win" WM_NORMAL_HINTS | grep -q "minimum size: 400 by 450" || fail "no minimum size"
  xdotool windowsize "$win" 200 150
  sleep 1
  geometry=$(xwininfo -id "$win" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " " h }')
  read -r width height <<<"$geometry"
  ((width >= 400 && height >= 450)) || fail "the window could be made ${width}x$height"
  cancel_config "Cancel did not end the run with 0"
  ;;
*)
  fail "unknown case"
  ;;
esac
echo "ok ($case_name)"
