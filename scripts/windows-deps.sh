#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build (SDL2, zlib, libpng,
# libjpeg-turbo, FreeType, and GoogleTest for the unit tests) as static x86_64 Windows libraries from Debian's own
# source packages.  Usage: scripts/windows-deps.sh BUILD_DIR
#
# Sources come through `apt-get source` with a private deb-src list under
# BUILD_DIR/apt, so the machine's own apt configuration is left alone.  The
# result is installed into BUILD_DIR/prefix; a stamp file per library makes a
# second run skip what is done (CI keeps BUILD_DIR between runs).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
mkdir -p "$1"
build=$(cd "$1" && pwd)
prefix=$build/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=${KANVO_JOBS:-$(nproc)}
((jobs > 8)) && jobs=8
mkdir -p "$prefix" "$build/src" "$build/stamps"

all_done=1
for lib in zlib libpng1.6 libjpeg-turbo freetype libsdl2 googletest; do
  [ -e "$build/stamps/$lib" ] || all_done=0
done
if ((all_done)); then
  echo "Windows libraries already built in $prefix"
  exit 0
fi

# The private apt configuration: Debian's archive as deb-src, nothing else.
apt_dir=$build/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
# The archive is the one the machine's own apt takes the suite's main packages from.
machine_archive() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Created-By: Packages' |
    awk -v suite="$suite" '$2 == suite && $3 == "main" { print $1; exit }'
}
archive=$(machine_archive)
if [ -z "$archive" ]; then
  # No package lists yet (a fresh machine): fetch them once and ask again.
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -q >&2
  archive=$(machine_archive)
fi
if [ -z "$archive" ]; then
  echo "windows-deps: no apt source for the '$suite' main packages on this machine (run apt-get update first)" >&2
  exit 1
fi
cat >"$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main
SOURCES
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=root")
if [ ! -e "$build/stamps/apt-update" ]; then
  apt-get "${apt_opts[@]}" update -q
  touch "$build/stamps/apt-update"
fi

# Unpacks a source package once; prints its folder.
fetch() {
  local package=$1
  local dir
  dir=$(find "$build/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$build/src" && apt-get "${apt_opts[@]}" source -q "$package" >&2)
    dir=$(find "$build/src" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
  fi
  [ -n "$dir" ] || { echo "source of $package not unpacked" >&2; exit 1; }
  echo "$dir"
}

# The libraries' own file names (assertions and log lines carry them) are written
# relative to this folder, so that no build folder's path lands in the saver.
map_flags="-ffile-prefix-map=$build=deps"

# Configures, builds and installs one CMake project into the prefix.
build_cmake() {
  local name=$1 source=$2
  shift 2
  local start=$SECONDS
  rm -rf "$build/obj/$name"
  cmake -S "$source" -B "$build/obj/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKANVO_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF -DCMAKE_C_FLAGS="$map_flags" -DCMAKE_CXX_FLAGS="$map_flags" \
    "$@" >"$build/obj-$name.log"
  cmake --build "$build/obj/$name" -j "$jobs" >>"$build/obj-$name.log"
  cmake --install "$build/obj/$name" >>"$build/obj-$name.log"
  echo "$name: $((SECONDS - start)) s"
  touch "$build/stamps/$name"
}

total=$SECONDS
if [ ! -e "$build/stamps/zlib" ]; then
  src=$(fetch zlib)
  # Debian's source lacks zlib's win32/ folder, which its shared library needs:
  # only the static target is built and installed, by hand.
  start=$SECONDS
  rm -rf "$build/obj/zlib"
  cmake -S "$src" -B "$build/obj/zlib" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="$map_flags" >"$build/obj-zlib.log"
  cmake --build "$build/obj/zlib" -j "$jobs" --target zlibstatic >>"$build/obj-zlib.log"
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$build/obj/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$src/zlib.h" "$build/obj/zlib/zconf.h" "$prefix/include/"
  echo "zlib: $((SECONDS - start)) s"
  touch "$build/stamps/zlib"
fi
if [ ! -e "$build/stamps/libpng1.6" ]; then
  build_cmake libpng1.6 "$(fetch libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include"
fi
if [ ! -e "$build/stamps/libjpeg-turbo" ]; then
  build_cmake libjpeg-turbo "$(fetch libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
    -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" -DCMAKE_INSTALL_BINDIR="$prefix/bin"
fi
if [ ! -e "$build/stamps/freetype" ]; then
  build_cmake freetype "$(fetch freetype)" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
fi
if [ ! -e "$build/stamps/libsdl2" ]; then
  build_cmake libsdl2 "$(fetch libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_STATIC_PIC=OFF -DSDL_LIBC=ON
fi
if [ ! -e "$build/stamps/googletest" ]; then
  build_cmake googletest "$(fetch googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
fi
echo "Windows libraries built in $((SECONDS - total)) s into $prefix"
