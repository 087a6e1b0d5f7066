#!/usr/bin/env bash
# Cross-builds Kanvo for 64-bit Windows: the libraries first (cached in
# BUILD_DIR/deps), then the project with the mingw-w64 toolchain file.
#   scripts/windows-build.sh [BUILD_DIR]     (default build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)

"$root/scripts/windows-deps.sh" "$build/deps"
cmake -S "$root" -B "$build/kanvo" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DKANVO_WINDOWS_PREFIX="$build/deps/prefix" \
  -DKANVO_BUILD_BENCH=OFF
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake --build "$build/kanvo" -j "$jobs"
