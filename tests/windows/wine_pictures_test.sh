#!/usr/bin/env bash
# kanvo.scr finds the pictures where a Windows user keeps them, under Wine inside
# a private Xvfb server, in a Wine prefix of the test's own (a copy of the build's:
# the cases change its registry and its system folder). Every run has
# KANVO_NO_SAMPLE_PICTURES set, so a saver that finds no picture fails instead of
# painting its own, and every screenshot must show the one picture's colour.
#   tests/windows/wine_pictures_test.sh BUILD_DIR [CASE...]
# Cases (default: all of them):
#   japanese        the saver in a folder of a Japanese name, beside a Pictures
#                   folder that holds only one picture, of a Japanese name: /s
#                   paints it
#   system-folder   the saver installed into the system folder, which the user
#                   cannot write to; the Pictures Known Folder redirected (as
#                   OneDrive does) to a folder of a Japanese name whose only
#                   picture is in its "Camera Roll" subfolder: OK in /c writes the
#                   settings into %APPDATA%\Kanvo and nothing beside the saver, and
#                   /s paints the picture
set -euo pipefail
build=$(cd "$1" && pwd)
shift
cases=("$@")
((${#cases[@]})) || cases=(japanese system-folder)
shared_prefix=${WINEPREFIX:-$build/../wine}
[ -e "$shared_prefix/system.reg" ] || {
  echo "no Wine prefix at $shared_prefix (scripts/windows-test.sh makes it)" >&2
  exit 1
}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

source "$(dirname "$0")/../support/xvfb.sh"
case_name=setup
system32=
cleanup_extra() {
  wineserver -k 2>/dev/null || true
  # An immutable folder would outlive the temporary folder's removal.
  if [ -n "$system32" ]; then chattr -i "$system32" 2>/dev/null || chmod u+w "$system32" 2>/dev/null || true; fi
}
private_work wine-pictures
export WINEPREFIX=$work/prefix
cp -a "$shared_prefix" "$WINEPREFIX"
start_xvfb 1024x768
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
export KANVO_NO_SAMPLE_PICTURES=1

# Magenta, which neither the black screen, the white canvas, a message box nor
# the built-in sample pictures show much of.
picture() { convert -size 640x480 gradient:magenta-purple -swirl 120 "$1"; }
# The share, in per cent, of the screenshot's pixels whose colour is magenta-ish.
magenta_share() {
  convert "$1" -scale 25% -fx '(r - g > 0.2 && b - g > 0.2) ? 1 : 0' -format '%[fx:round(100 * mean)]' info:
}

start_kanvo() {
  wine "$1" "${@:2}" >"$work/kanvo.out" 2>"$work/kanvo.err" &
  kanvo_pid=$!
}
# /s of the saver at Windows path $1 paints the magenta picture; Escape ends it.
expect_paints() {
  start_kanvo "$1" /s
  local window
  window=$(find_window Kanvo)
  [ -n "$window" ] || fail "no window of /s"
  sleep 8
  import -window root "$work/$case_name.png"
  [ -n "${KANVO_PICTURES_SHOT:-}" ] && cp "$work/$case_name.png" "${KANVO_PICTURES_SHOT}-$case_name.png"
  running || fail "/s ended before it painted"
  local colours share
  colours=$(identify -format '%k' "$work/$case_name.png")
  ((colours > 16)) || fail "the screenshot is nearly one colour ($colours colours)"
  share=$(magenta_share "$work/$case_name.png")
  ((share >= 5)) || fail "the picture is not painted: $share % of the screen is of its colour"
  echo "  painted: $colours colours, $share % of the screen in the picture's colour"
  xdotool windowfocus --sync "$window" key Escape
  expect_exit 15 0 "Escape did not end /s normally"
}

for case_name in "${cases[@]}"; do
  start=$SECONDS
  case $case_name in
    japanese)
      app=$work/アプリ/カンボ
      mkdir -p "$app/Pictures"
      cp "$build/app/kanvo.scr" "$app/"
      picture "$app/Pictures/富士山の写真.png"
      expect_paints "$(winepath -w "$app/kanvo.scr")"
      ;;
    system-folder)
      system32=$WINEPREFIX/drive_c/windows/system32
      cp "$build/app/kanvo.scr" "$system32/kanvo.scr"
      # Unwritable for this user: immutable for root (who may write anywhere
      # else), without write permission for anyone else.
      if [ "$(id -u)" = 0 ]; then
        chattr +i "$system32" || fail "cannot make the system folder immutable (chattr +i needs CAP_LINUX_IMMUTABLE)"
      else
        chmod a-w "$system32"
      fi
      if touch "$system32/probe" 2>/dev/null; then
        rm -f "$system32/probe"
        fail "the system folder is still writable"
      fi
      # The Pictures Known Folder moved, as OneDrive moves it; its only picture
      # is in a subfolder, next to an empty one.
      known='C:\OneDrive\画像'
      wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
        /v 'My Pictures' /t REG_EXPAND_SZ /d "$known" /f >/dev/null 2>&1 || fail "cannot redirect the Pictures folder"
      wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
        /v 'My Pictures' /t REG_SZ /d "$known" /f >/dev/null 2>&1 || fail "cannot redirect the Pictures folder"
      pictures=$(winepath -u "$known")
      mkdir -p "$pictures/Camera Roll" "$pictures/Screenshots"
      picture "$pictures/Camera Roll/IMG_0001.png"
      scr='C:\windows\system32\kanvo.scr'
      appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')")
      [ -d "$appdata" ] || fail "no application-data folder ($appdata)"

      # /c: OK writes the settings (the dialog's corner is at 20, 20 of the window).
      start_kanvo "$scr" /c
      window=$(find_window Kanvo)
      [ -n "$window" ] || fail "no window of /c"
      sleep 4
      xdotool mousemove --window "$window" 100 350 click 1
      expect_exit 15 0 "OK did not end /c normally"
      [ -f "$appdata/Kanvo/kanvo.ini" ] || fail "OK wrote no $appdata/Kanvo/kanvo.ini"
      grep -q '^Speed=' "$appdata/Kanvo/kanvo.ini" || fail "kanvo.ini has no Speed: $(cat "$appdata/Kanvo/kanvo.ini")"
      [ ! -e "$system32/kanvo.ini" ] || fail "the settings were written beside the saver"
      echo "  settings: $(winepath -w "$appdata/Kanvo/kanvo.ini")"
      expect_paints "$scr"
      ;;
    *)
      fail "unknown case"
      ;;
  esac
  echo "PASS ($case_name) in $((SECONDS - start)) s"
done
