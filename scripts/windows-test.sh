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

# One Wine prefix for every test, kept in the build folder (a new one takes
# seconds to make); no debug chatter.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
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
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

jobs=$(nproc)
((jobs > 8)) && jobs=8
ctest --test-dir "$build/kanvo" --output-on-failure -j "$jobs"

# The saver itself under Wine inside Xvfb (its own server on its own display).
wineserver -k 2>/dev/null || true
trap - EXIT
"$root/tests/windows/wine_test.sh" "$build/kanvo"
