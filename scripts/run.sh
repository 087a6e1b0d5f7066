#!/usr/bin/env bash
# Sets up the machine, builds Kanvo and runs its main job.  Until the saver runs on
# screen, that is the plan tool: it loads one picture as the saver does, prepares
# its seven drawing stages and prints what they will draw.
#   scripts/run.sh [PICTURE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kanvo-plan >&2

picture=${1:-}
if [ -z "$picture" ]; then
  for candidate in "$root/Pictures"/* "$root/../shared/photos"/*.png; do
    if [ -f "$candidate" ]; then picture=$candidate; break; fi
  done
fi
if [ -z "$picture" ]; then
  echo "usage: scripts/run.sh PICTURE (no picture found in Pictures/)" >&2
  exit 2
fi
exec "$build/tools/kanvo-plan" "$picture"
