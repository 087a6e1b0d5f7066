#!/usr/bin/env bash
# Builds kanvo.scr twice from one commit, in two folders of different names and
# depths, and compares the two files byte for byte: the program carries no time
# stamp and no path of the machine that built it. Also runs the PE check on the
# result with both folders as paths that must not occur in it. Not part of CI
# (two builds of the saver take minutes); anyone can run it:
#   tests/windows/reproducible.sh [COMMIT] [DEPS_DIR]
# COMMIT defaults to HEAD; DEPS_DIR is a folder of built Windows libraries
# (scripts/windows-deps.sh; default build-windows/deps of this checkout), shared
# by both builds so that only the saver itself is built twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-HEAD}
deps=${2:-$root/build-windows/deps}
revision=$(git -C "$root" rev-parse --verify "$commit^{commit}")
"$root/scripts/windows-deps.sh" "$deps" >/dev/null
deps=$(cd "$deps" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
((jobs > 8)) && jobs=8
folders=("$work/one/kanvo" "$work/second-place/deeper/kanvo-$revision")
for source in "${folders[@]}"; do
  mkdir -p "$source"
  git -C "$root" archive "$revision" | tar -x -C "$source"
  cmake -S "$source" -B "$source/build-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64.cmake" -DKANVO_WINDOWS_PREFIX="$deps/prefix" \
    -DKANVO_BUILD_TESTS=OFF -DKANVO_BUILD_BENCH=OFF >"$source.log"
  cmake --build "$source/build-windows" -j "$jobs" --target kanvo >>"$source.log" ||
    { cat "$source.log" >&2; exit 1; }
done

one=${folders[0]}/build-windows/app/kanvo.scr
two=${folders[1]}/build-windows/app/kanvo.scr
version=$(sed -n 's/^project(Kanvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
status=0
if cmp -s "$one" "$two"; then
  echo "reproducible: ${revision:0:12} builds to the same $(stat -c %s "$one") bytes in both folders" \
    "(sha256 $(sha256sum "$one" | cut -c1-16))"
else
  echo "reproducible: the two builds of ${revision:0:12} differ ($(cmp -l "$one" "$two" | wc -l) bytes);" \
    "the first differences (offset, byte in each):" >&2
  cmp -l "$one" "$two" | head -n 10 >&2 || true
  status=1
fi
python3 "$root/tests/windows/pe_check.py" "$one" "$version" --no-path "$work" \
  --no-path "${folders[0]}" --no-path "${folders[1]}" || status=1
exit "$status"
