#!/usr/bin/env bash
# Fuzzing: builds every libFuzzer target of tests/fuzz with clang into build-fuzz
# (-fsanitize=fuzzer,address,undefined), makes the seed corpora, runs each target
# for SECONDS (default 30) and fails when any target reports a finding.
#
#   scripts/fuzz.sh [SECONDS]
#
# Targets: tests/fuzz/<name>_fuzz.cpp is built into build-fuzz/tests/fuzz/fuzz_<name>.
# Seeds: an optional executable tests/fuzz/<name>.seeds.sh OUTDIR writes the seed
# files of target <name> into OUTDIR (made from small generated files, never from
# committed photographs).  Each run starts from the seeds and the corpus that
# earlier runs left in build-fuzz/fuzz/corpus/<name>, so longer or repeated runs
# go deeper.  A finding is written to build-fuzz/fuzz/findings/<name>-*; rerun it
# with build-fuzz/tests/fuzz/fuzz_<name> FILE.
#
# Limits: the loader's goal is 300 MiB of peak memory and 2 s a file without
# sanitizers.  AddressSanitizer's shadow memory and quarantine cost several times
# the program's own, so the resident limit is 2 GiB, while a single allocation
# above 300 MiB is a finding as it would be without sanitizers; the time-out is
# 30 s a input, generous for sanitized code that should stay within 2 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-30}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKANVO_BUILD_FUZZ=ON -DKANVO_SANITIZE=address-undefined \
  -DKANVO_BUILD_TESTS=OFF -DKANVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz

failed=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  work=$build/fuzz
  corpus=$work/corpus/$name
  seeds=$work/seeds/$name
  mkdir -p "$corpus" "$work/findings"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  if [ -x "tests/fuzz/$name.seeds.sh" ]; then
    "tests/fuzz/$name.seeds.sh" "$seeds"
  fi
  echo "== fuzz_$name for $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -rss_limit_mb=2048 -malloc_limit_mb=300 -timeout=30 \
    -artifact_prefix="$work/findings/$name-" "$corpus" "$seeds" 2>"$work/$name.log"; then
    failed+=("$name")
    tail -n 60 "$work/$name.log"
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/$name.log" | tail -n 2 || true
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]} (see $build/fuzz/findings)" >&2
  exit 1
fi
echo "fuzzing: no findings"
