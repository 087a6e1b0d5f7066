#!/usr/bin/env bash
# Installs the Debian packages of the Windows build and its tests under Wine, when
# they are missing: the mingw-w64 cross compilers, nasm for libjpeg-turbo's SIMD
# code, dpkg-dev for `apt-get source`, Wine, and the X tools of the tests.
set -euo pipefail

packages=(
  cmake ninja-build dpkg-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  nasm wine wine64
  xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
