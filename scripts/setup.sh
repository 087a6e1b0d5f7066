#!/usr/bin/env bash
# Installs the Debian packages Kanvo needs to build and test, when they are missing,
# with the packages named as arguments (the Windows build names its own).
#   scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=("$@"
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libjpeg-turbo-progs clang-format
  libsdl2-dev libpixman-1-dev libx11-dev ffmpeg
  clang libclang-rt-dev imagemagick
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-dejavu-core
  xvfb xdotool x11-apps x11-utils xfonts-base
  openbox xfwm4 dbus-daemon xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils xcvt
  xscreensaver xscreensaver-data python3 groff-base man-db lintian
  time librsvg2-bin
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
