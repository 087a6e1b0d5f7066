# Sourced by the tests that run the saver under a private Xvfb server: a temporary
# folder of the test's own, a cleanup that ends what the test started, the failure
# report, and the server's start.
#   private_work NAME          makes $work and ends everything at exit; a test may
#                              define cleanup_extra, run after its children are ended
#   fail MESSAGE...            reports the case ($case_name) with the saver's and the
#                              server's last words, and exits 1
#   start_xvfb WIDTHxHEIGHT    starts the server and exports DISPLAY
#   window_tree                the display's window tree (xwininfo -root -tree)
#   viewable_windows NAME      the viewable windows of that name (no spaces in
#                              it) and where they are: "ID WIDTHxHEIGHT+X+Y" a line
# and the test bed's functions (display_bed.sh): other servers, window managers.

source "$(dirname "${BASH_SOURCE[0]}")/display_bed.sh"

private_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-$1-XXXXXX")
  trap private_work_cleanup EXIT
}

# Only children not yet waited for are ended: once waited for, a process id is
# free and may already belong to another test's process.
private_work_cleanup() {
  local live
  live=$(jobs -pr)
  [ -z "$live" ] || kill $live 2>/dev/null || true
  bed_stop
  if declare -F cleanup_extra >/dev/null; then cleanup_extra; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "FAIL ($case_name): $*" >&2
  [ -f "$work/kanvo.err" ] && sed 's/^/  kanvo: /' "$work/kanvo.err" >&2
  [ -s "$work/xvfb.err" ] && sed 's/^/  Xvfb: /' "$work/xvfb.err" | tail -n 5 >&2
  [ -s "$work/wm.err" ] && sed "s/^/  ${bed_wm_name:-wm}: /" "$work/wm.err" | tail -n 5 >&2
  exit 1
}

# The server picks a free display number itself.
start_xvfb() { bed_xvfb "$1"; }

# The window tree of the display.  A window that vanishes while xwininfo walks the
# tree makes it fail (a saver's short-lived windows come and go at its start), so
# the walk is made again; prints nothing when it never succeeds.
window_tree() {
  local tree
  for _ in 1 2 3 4 5; do
    if tree=$(xwininfo -root -tree 2>/dev/null); then
      printf '%s\n' "$tree"
      return 0
    fi
    sleep 0.05
  done
  return 0
}

# The windows named $1 that are mapped and viewable, with their size and their
# place on the screen (absolute, whatever their parent), one a line:
# "ID WIDTHxHEIGHT+X+Y".  A window gone while it is looked at is left out.
viewable_windows() {
  local id
  window_tree | awk -v name="\"$1\":" '$2 == name { print $1 }' | while read -r id; do
    xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
      /Map State: IsViewable/ { viewable = 1 }
      /Absolute upper-left X:/ { x = $NF }
      /Absolute upper-left Y:/ { y = $NF }
      /^ *Width:/ { w = $NF }
      /^ *Height:/ { h = $NF }
      END { if (viewable) print id " " w "x" h "+" x "+" y }'
  done
}
