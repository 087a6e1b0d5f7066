#!/usr/bin/env bash
# The Windows build and its tests under Wine: sets up the packages, cross-builds
# the libraries (cached) and Kanvo, runs the unit tests through CTest with Wine as
# the emulator, then the saver's own tests under Wine inside Xvfb.
#   scripts/windows-test.sh [BUILD_DIR]     (default build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}

"$root/scripts/windows-setup.sh"
"$root/scripts/windows-build.sh" "$build"
build=$(cd "$build" && pwd)

# What Windows reads of kanvo.scr before it runs a line of it: GUI subsystem,
# flags, imports, icon, version record, manifest, no build folder inside.
version=$(sed -n 's/^project(Kanvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
python3 "$root/tests/windows/pe_check.py" "$build/kanvo/app/kanvo.scr" "$version" --no-path "$build"

# Wine 8 now and then fails to start a process, silently, with exit code 1
# ("failed to map the shared user data" on its error channel): about one start in
# 4,000 here, when address-space randomisation has put a mapping where Windows'
# fixed shared page must go. Every Wine process below runs with randomisation off,
# where the kernel allows it.
norand=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
  norand=(setarch "$(uname -m)" -R)
fi

# One Wine prefix for every test, kept in the build folder (a new one takes
# seconds to make); no debug chatter.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  "${norand[@]}" wineboot -i >/dev/null 2>&1 || true
fi
# A Japanese Gothic face for the dialog, where a Windows system keeps its fonts.
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
cp -u /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$fonts/"
# One persistent server for all runs, and Wine's background services, started
# here with their output elsewhere: started by a test's wine, they would inherit
# and hold CTest's pipes open until CTest gives up on the test.
# A server left by an earlier run of this build (the prefix is its own) goes first.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
"${norand[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

jobs=$(nproc)
((jobs > 8)) && jobs=8
"${norand[@]}" ctest --test-dir "$build/kanvo" --output-on-failure -j "$jobs"

# The saver itself under Wine inside Xvfb (its own server on its own display),
# with the log of the prefix's user begun afresh (the unit tests' lines go first).
wineserver -k 2>/dev/null || true
trap - EXIT
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/Kanvo
"${norand[@]}" "$root/tests/windows/wine_test.sh" "$build/kanvo"
# What those runs said is in the user's kanvo.log: the preview without a window
# and the empty pictures folder, each a line with the time and the process.
log=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local/Kanvo/kanvo.log)
for line in "kanvo: cannot make the preview window: no parent window" "kanvo: no picture in '"; do
  if ! grep -qE "[0-9-]{10} [0-9:]{8} \[[0-9]+\] $line" "$log" 2>/dev/null; then
    echo "kanvo.log: no line \"$line...\" in $log" >&2
    exit 1
  fi
done
echo "kanvo.log: the saver's lines are in $log"
# kanvo.scr /s on two and three monitors (Xorg with the dummy driver, as root),
# each case on a server and a Wine server of its own.
"${norand[@]}" "$root/tests/windows/wine_monitors_test.sh" "$build/kanvo"
# The pictures where a Windows user keeps them: a Japanese-named picture, and the
# saver installed into the system folder with a redirected Pictures folder.
"${norand[@]}" "$root/tests/windows/wine_pictures_test.sh" "$build/kanvo"
