#!/usr/bin/env bash
# The test bed itself: a display of three monitors of different sizes (Xorg with
# the dummy driver, the primary not leftmost) with openbox on it, which the
# multi-monitor tests stand on.  Checks that the server lists the monitors as laid
# out, that openbox manages the screen, and that stopping the bed ends both.
#   tests/shell/display_bed_test.sh
set -euo pipefail
case_name=display-bed
source "$(dirname "$0")/../support/xvfb.sh"
private_work bed

bed_xorg -p 1 1280x720+0+0 1920x1080+1280+0 1024x768+3200+0
bed_wm openbox
monitors=$(xrandr --listmonitors)
echo "$monitors"
[ "$(echo "$monitors" | head -n1)" = "Monitors: 3" ] || fail "not three monitors: $monitors"
# "0: +*DUMMY1 1920/508x1080/286+1280+0  DUMMY1": the primary carries the star.
for expected in '\+\*DUMMY1 1920/[0-9]+x1080/[0-9]+\+1280\+0' 'DUMMY0 1280/[0-9]+x720/[0-9]+\+0\+0' \
  'DUMMY2 1024/[0-9]+x768/[0-9]+\+3200\+0'; do
  echo "$monitors" | grep -Eq "$expected" || fail "no monitor like $expected"
done
dimensions=$(xdpyinfo | grep dimensions:)
[[ $dimensions =~ \ 4224x1080\ pixels ]] || fail "the screen is not 4224 x 1080: $dimensions"
bed_wm_ready || fail "openbox does not manage the screen"

server=$bed_server_pid
wm=$bed_wm_pid
bed_stop
! kill -0 "$server" 2>/dev/null || fail "Xorg still runs after bed_stop"
! kill -0 "$wm" 2>/dev/null || fail "openbox still runs after bed_stop"
# (The socket's name is free again, so another test's server may already hold it:
# only the server itself is checked.)
echo "ok ($case_name)"
