#!/usr/bin/env bash
# XScreenSaver's settings panel for Kanvo: app/kanvo.xml read by the rules of the
# descriptions Debian's xscreensaver packages install, and the saver run under a
# private Xvfb with every argument the panel can give.
#   tests/app/xscreensaver_xml_test.sh KANVO_BINARY SOURCE_DIR
set -euo pipefail
binary=$1
source_dir=$2
case_name=xscreensaver-xml

source "$source_dir/tests/support/xvfb.sh"
private_work xml
start_xvfb 640x480
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset XSCREENSAVER_WINDOW
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The run's settings folder and pictures are the test's own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$work/app/Pictures" "$work/chosen"
cp "$binary" "$work/app/kanvo"
convert -size 320x240 gradient:orange-navy "$work/app/Pictures/a.png"
convert -size 320x240 radial-gradient:yellow-darkgreen "$work/chosen/b.jpg"

/usr/bin/python3 "$source_dir/tests/app/xscreensaver_xml.py" "$source_dir/app/kanvo.xml" \
  /usr/share/xscreensaver/config "$work/app/kanvo" "$work/chosen" || fail "see above"
[ ! -e "$work/app/kanvo.ini" ] || fail "a run with the panel's arguments wrote kanvo.ini"
