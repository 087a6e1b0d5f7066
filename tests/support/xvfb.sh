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
#   find_window TITLE          the id of a visible window of that title (up to 20 s)
# and, for the saver a test started last, whose process id the test's own
# start_kanvo sets in $kanvo_pid:
#   running                    whether it has not ended
#   wait_exit SECONDS          waits for it to end; sets $exit_code ("still running")
#   expect_exit SECONDS CODE MESSAGE   fails with MESSAGE unless it ends so in time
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

# The window of the given title, once it is mapped (up to 20 s); prints its id
# (nothing when none came).
find_window() {
  local id=
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# The saver started last; each test's start_kanvo sets it.
kanvo_pid=
# Whether it has not ended (an ended one not yet waited for is a zombie).
running() { kill -0 "$kanvo_pid" 2>/dev/null && [ "$(ps -o stat= -p "$kanvo_pid" 2>/dev/null | cut -c1)" != Z ]; }
# Waits up to $1 seconds for it to end and sets exit_code to its exit code ("still
# running" when it did not end).  Not in a subshell: only this shell can wait for
# its children.
exit_code=
wait_exit() {
  exit_code="still running"
  for _ in $(seq $(($1 * 10))); do
    if ! running; then
      exit_code=0
      wait "$kanvo_pid" || exit_code=$?
      return
    fi
    sleep 0.1
  done
}
# Fails with $3 unless it ends within $1 seconds with exit code $2.
expect_exit() {
  wait_exit "$1"
  [ "$exit_code" = "$2" ] || fail "$3 (exit: $exit_code)"
}
