#!/usr/bin/env bash
# CI's package step: builds the Debian package from a fresh clone
# (scripts/package.sh, lintian included), installs it with dpkg -i, runs the
# installed /usr/bin/kanvo as XScreenSaver runs a program (--root with
# XSCREENSAVER_WINDOW naming a window of a private Xvfb) as an ordinary user,
# then removes and purges the package and checks that nothing of it is left.
# Installs into the system, so it needs root and is no CTest case.
#   scripts/ci-package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case_name=package
[ "$(id -u)" -eq 0 ] || { echo "ci-package.sh: needs root (it installs the package)" >&2; exit 1; }

source "$root/tests/support/xvfb.sh"
private_work package
user=kanvo-ci
created_user=
cleanup_extra() {
  if dpkg-query -W -f='${Status}' kanvo 2>/dev/null | grep -q 'install ok'; then dpkg --purge kanvo >/dev/null || true; fi
  if [ -n "$created_user" ]; then userdel -r "$user" 2>/dev/null || true; fi
}

deb=$("$root/scripts/package.sh" "$work/out" | tail -n 1)
[ -f "$deb" ] || fail "package.sh printed no package path (got: $deb)"
echo "package: $deb"
if dpkg-query -W kanvo >/dev/null 2>&1; then
  fail "a kanvo package is installed already; this step would remove it"
fi

dpkg -i "$deb" >"$work/dpkg.log" || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
dpkg -L kanvo | sort >"$work/files"
for path in /usr/bin/kanvo /usr/share/xscreensaver/config/kanvo.xml /usr/share/applications/kanvo.desktop \
            /usr/share/man/man6/kanvo.6.gz /usr/share/kanvo/installed; do
  grep -qx "$path" "$work/files" || fail "the package does not install $path"
done
[ "$(/usr/bin/kanvo --version)" = "kanvo $(dpkg-query -W -f='${Version}' kanvo)" ] || fail "--version differs from the package's"
man -w kanvo >/dev/null 2>&1 || fail "man does not find the manual page"

# An ordinary user with a pictures folder of its own, as XScreenSaver would run it.
if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
  created_user=1
fi
home=$(getent passwd "$user" | cut -d: -f6)
runuser -u "$user" -- mkdir -p "$home/Pictures"
runuser -u "$user" -- convert -size 640x480 gradient:orange-navy -swirl 200 "$home/Pictures/swirl.png"
runuser -u "$user" -- rm -rf "$home/.config/kanvo"

start_xvfb 1024x768
xlogo -geometry 320x240+20+20 &
for _ in $(seq 300); do
  parent=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"xlogo\":" { print $1; exit }')
  [ -n "$parent" ] && break
  sleep 0.1
done
[ -n "$parent" ] || fail "no host window appeared"
runtime=$work/runtime
mkdir -m 700 "$runtime"
chown "$user" "$runtime"
# setpriv (not runuser) executes the saver itself: its process id is the saver's,
# and SIGTERM reaches it directly.
setpriv --reuid "$user" --regid "$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" \
  XSCREENSAVER_WINDOW="$parent" /usr/bin/kanvo --root >"$work/kanvo.out" 2>"$work/kanvo.err" &
kanvo_pid=$!
sleep 4
kill -0 "$kanvo_pid" 2>/dev/null || fail "the installed saver ended early"
owner=$(ps -o user= -p "$kanvo_pid" 2>/dev/null || true)
[ "$owner" = "$user" ] || fail "the saver does not run as $user (owner: $owner)"
xwininfo -children -id "$parent" | grep -q DIDOPreviewWindow || fail "no saver window inside the host's window"
import -window "$parent" "$work/shot.png"
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 16 ] || fail "the host's window shows only $colours colours"
[ "$(stat -c '%a %U' "$home/.config/kanvo")" = "700 $user" ] || fail "no private settings folder of $user"
kill -TERM "$kanvo_pid"
code=0
wait "$kanvo_pid" || code=$?
[ "$code" = 0 ] || fail "SIGTERM ended the installed saver with $code"
echo "package: /usr/bin/kanvo --root painted the host's window as $user ($colours colours)"

dpkg -r kanvo >"$work/dpkg.log" || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
# Without configuration files nothing is left to purge; purge all the same when
# dpkg still holds anything of it.
if dpkg-query -W kanvo >/dev/null 2>&1; then
  dpkg --purge kanvo >>"$work/dpkg.log" || { cat "$work/dpkg.log" >&2; fail "dpkg --purge failed"; }
fi
! dpkg-query -W kanvo >/dev/null 2>&1 || fail "dpkg still knows kanvo"
# Every file is gone; a folder may stay only while another package owns it or
# it holds other files.
left=
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ] || left+=" $path"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=" $path"
  fi
done <"$work/files"
[ -z "$left" ] || fail "left after removal:$left"
echo "package: installed, hosted and removed; nothing of it is left"
