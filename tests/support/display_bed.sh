# A private display for a test: an X server on a free display number, with a
# window manager on it if the test asks for one, stopped again when the test ends
# (also when it fails).  Sourced by the tests; needs $work (a folder of the
# test's own, see xvfb.sh's private_work) and a function `fail`.
#   bed_xvfb WIDTHxHEIGHT        Xvfb with one screen of that size
#   bed_xorg [-p K] WxH+X+Y ...  Xorg with the dummy video driver (as root), one
#                                monitor per geometry on the outputs DUMMY0,
#                                DUMMY1, ... at those positions, the K-th (from 0)
#                                the primary one
#   bed_wm openbox|xfwm4|none    starts the window manager and waits until it
#                                manages the screen
#   bed_stop                     ends the window manager, then the server
# bed_xvfb and bed_xorg export DISPLAY once the server takes connections.  The
# servers never reset (-noreset): by default a server resets when its last client
# leaves, and a client connecting at that moment is dropped with "unable to open
# display".
#
# Run as a program, it starts a display, runs a command on it and stops it:
#   tests/support/display_bed.sh xvfb 1024x600 [openbox|xfwm4] -- COMMAND...
#   tests/support/display_bed.sh xorg [-p K] WxH+X+Y... [openbox|xfwm4] -- COMMAND...

bed_server_pid=
bed_wm_pid=
bed_wm_name=
bed_bus_pid=

# Waits until the server writes its display number to $work/display (it does so
# once it takes connections) and exports DISPLAY.
bed_await_server() {
  local name=$1 log=$2
  local deadline=$((SECONDS + 30))
  until [ -s "$work/display" ]; do
    kill -0 "$bed_server_pid" 2>/dev/null || fail "$name ended at its start: $(tail -n 5 "$log")"
    ((SECONDS < deadline)) || fail "$name did not start within 30 s: $(tail -n 5 "$log")"
    sleep 0.05
  done
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
}

bed_xvfb() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
  bed_server_pid=$!
  bed_await_server Xvfb "$work/xvfb.err"
}

bed_xorg() {
  local primary=0
  if [ "${1:-}" = -p ]; then
    primary=$2
    shift 2
  fi
  (($# > 0)) || fail "bed_xorg: no monitor given"
  [ "$(id -u)" = 0 ] || fail "bed_xorg: Xorg with the dummy driver runs as root only"
  # The dummy driver always has 16 outputs; only DUMMY0 has a mode at the start.
  # No input devices (the server needs none and finds none here), no blanking, no
  # switching of virtual terminals.
  cat >"$work/xorg.conf" <<'EOF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoEnableDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
    Option "BlankTime" "0"
    Option "StandbyTime" "0"
    Option "SuspendTime" "0"
    Option "OffTime" "0"
EndSection
Section "Device"
    Identifier "bed-device"
    Driver "dummy"
    # The frame buffer's limit in kB: room for three 4K monitors at 32 bits.
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "bed-monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "bed-screen"
    Device "bed-device"
    Monitor "bed-monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1024x768"
    EndSubSection
EndSection
Section "ServerLayout"
    Identifier "bed-layout"
    Screen "bed-screen"
EndSection
EOF
  : >"$work/display"
  Xorg -displayfd 3 -config "$work/xorg.conf" -logfile "$work/xorg.log" -noreset -nolisten tcp \
    3>"$work/display" >"$work/xorg.err" 2>&1 &
  bed_server_pid=$!
  bed_await_server Xorg "$work/xorg.err"
  local k=0 geometry size width height position
  for geometry in "$@"; do
    [[ $geometry =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "bed_xorg: not WxH+X+Y: $geometry"
    width=${BASH_REMATCH[1]}
    height=${BASH_REMATCH[2]}
    position=${BASH_REMATCH[3]}x${BASH_REMATCH[4]}
    size=bed-${width}x${height}
    # A mode of exactly that size: cvt rounds the width up to a multiple of 8, so
    # its timings get the exact width and height back.
    if ! xrandr | grep "^   $size " >/dev/null; then
      # shellcheck disable=SC2046  # the modeline's words are the arguments
      xrandr --newmode "$size" $(cvt "$width" "$height" 60 | sed -n 's/^Modeline "[^"]*"//p' |
        awk -v w="$width" -v h="$height" '{ $2 = w; $6 = h; print }') 2>/dev/null || true
    fi
    xrandr --addmode "DUMMY$k" "$size" || fail "bed_xorg: no mode $size for DUMMY$k"
    xrandr --output "DUMMY$k" --mode "$size" --pos "$position" || fail "bed_xorg: cannot set DUMMY$k to $geometry"
    k=$((k + 1))
  done
  xrandr --output "DUMMY$primary" --primary || fail "bed_xorg: cannot make DUMMY$primary the primary"
}

# Whether a window manager has taken the screen: the root window names its check
# window, and the check window names itself (the manager sets both once it
# manages the screen).
bed_wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
  [ -n "$check" ] && xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -i "$check" >/dev/null
}

# A session bus of the bed's own (xfwm4 reads its settings through xfconfd, which
# the bus starts); sets bed_bus_address.
bed_bus() {
  : >"$work/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.err" &
  bed_bus_pid=$!
  local deadline=$((SECONDS + 30))
  until [ -s "$work/bus" ]; do
    kill -0 "$bed_bus_pid" 2>/dev/null || fail "the session bus ended at its start: $(tail -n 5 "$work/bus.err")"
    ((SECONDS < deadline)) || fail "the session bus did not start within 30 s"
    sleep 0.05
  done
  bed_bus_address=$(head -n1 "$work/bus")
}

bed_wm() {
  bed_wm_name=$1
  # What the manager writes (settings, caches) stays in the test's folder.
  local home=$work/wm-home
  mkdir -p "$home"
  local env=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
    XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state")
  case $1 in
    none) return ;;
    openbox) "${env[@]}" openbox --sm-disable >"$work/wm.err" 2>&1 & ;;
    xfwm4)
      bed_bus
      # Without its compositor: the tests look at windows, not at shadows, and
      # the compositor would cost a core on a display without GL.
      "${env[@]}" DBUS_SESSION_BUS_ADDRESS="$bed_bus_address" NO_AT_BRIDGE=1 xfwm4 --compositor=off --sm-client-disable \
        >"$work/wm.err" 2>&1 &
      ;;
    *) fail "bed_wm: unknown window manager $1" ;;
  esac
  bed_wm_pid=$!
  local deadline=$((SECONDS + 30))
  until bed_wm_ready; do
    kill -0 "$bed_wm_pid" 2>/dev/null || fail "$1 ended at its start: $(tail -n 5 "$work/wm.err")"
    ((SECONDS < deadline)) || fail "$1 did not manage the screen within 30 s: $(tail -n 5 "$work/wm.err")"
    sleep 0.05
  done
}

# Ends one process this shell started and waits for it (SIGKILL after 10 s).
bed_end() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  local deadline=$((SECONDS + 10))
  while kill -0 "$pid" 2>/dev/null && [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" != Z ]; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.05
  done
  wait "$pid" 2>/dev/null || true
}

bed_stop() {
  bed_end "$bed_wm_pid"
  bed_wm_pid=
  # The bus's own children (xfconfd) leave with their connection to it.
  bed_end "$bed_bus_pid"
  bed_bus_pid=
  bed_end "$bed_server_pid"
  bed_server_pid=
}

# Run as a program: a display for one command.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  usage="usage: $0 xvfb WxH | xorg [-p K] WxH+X+Y... [openbox|xfwm4] -- COMMAND..."
  work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-bed-XXXXXX")
  fail() {
    echo "display_bed: $*" >&2
    exit 1
  }
  trap 'bed_stop; rm -rf "$work"' EXIT
  kind=${1:?$usage}
  shift
  server=()
  wm=none
  while (($#)) && [ "$1" != -- ]; do
    case $1 in
      openbox | xfwm4) wm=$1 ;;
      *) server+=("$1") ;;
    esac
    shift
  done
  [ "${1:-}" = -- ] || fail "$usage"
  shift
  case $kind in
    xvfb) bed_xvfb "${server[@]}" ;;
    xorg) bed_xorg "${server[@]}" ;;
    *) fail "$usage" ;;
  esac
  bed_wm "$wm"
  code=0
  "$@" || code=$?
  exit "$code"
fi
