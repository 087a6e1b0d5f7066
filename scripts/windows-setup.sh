#!/usr/bin/env bash
# Installs the Debian packages of the Windows build and its tests under Wine, when
# they are missing: the mingw-w64 cross compilers, nasm for libjpeg-turbo's SIMD
# code, dpkg-dev for `apt-get source`, Wine, and the X tools of the tests (Xorg's dummy
# driver and openbox for several monitors).
set -euo pipefail

packages=(
  cmake ninja-build dpkg-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nasm wine wine64
  xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xcvt openbox
)

"$(dirname "$0")/setup.sh" "${packages[@]}"
