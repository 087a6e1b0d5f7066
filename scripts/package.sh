#!/usr/bin/env bash
# Builds the Debian package kanvo_<version>_amd64.deb from a fresh clone of this
# checkout's committed state (HEAD; changes not committed are left out), checks
# it with lintian (any error fails), and prints the package's path on its last
# line.
#   scripts/package.sh [OUTPUT_FOLDER]     (default: build-package/ here)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-package}

"$root/scripts/setup.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

git clone --quiet --no-hardlinks "$root" "$work/src"
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKANVO_BUILD_TESTS=OFF -DKANVO_BUILD_BENCH=OFF >"$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" || { tail -n 40 "$work/build.log" >&2; exit 1; }
(cd "$work/build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }

deb=$(find "$work/build" -maxdepth 1 -name 'kanvo_*_amd64.deb' -print -quit)
[ -n "$deb" ] || { echo "package.sh: cpack made no kanvo_*_amd64.deb" >&2; exit 1; }
mkdir -p "$out"
cp "$deb" "$out/"
deb=$(cd "$out" && pwd)/$(basename "$deb")

# lintian as an ordinary check: errors fail, warnings are shown.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
  cat "$work/lintian.log" >&2
  if grep -q '^E:' "$work/lintian.log"; then
    echo "package.sh: lintian reports errors for $deb" >&2
    exit 1
  fi
fi
echo "$deb"
