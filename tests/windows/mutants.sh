#!/usr/bin/env bash
# The Windows tests against broken savers: builds kanvo.scr as it is and broken in
# four ways, runs the Windows tests on each build, and prints which tests caught
# each broken one. The right build must pass everything and every broken build
# must fail something; the exit code is 0 when both hold. CI does not run this
# (a build and a run of the tests for each of five builds: about 25 minutes).
#   tests/windows/mutants.sh [BUILD_DIR] [MUTANT...]
# BUILD_DIR (default build-windows) lends its Windows libraries (BUILD_DIR/deps,
# built there first when missing); nothing else of it, and nothing of the working
# tree, is changed. The source (as it stands, uncommitted changes included) is
# copied into a temporary folder, where each broken build is made by a patch that
# is taken back after its tests. The tests are the unit tests under Wine (CTest),
# each case of tests/windows/wine_test.sh on its own, and every other
# tests/windows/wine_*_test.sh there is, each as a whole (the first failing case
# names it). Mutants (default: all of them):
#   system32        a saver where the user cannot write beside it (the system
#                   folder) keeps its settings and takes its pictures beside it
#                   all the same, as if it were not installed
#   window-800x600  /s in an 800 x 600 window instead of the whole screen
#   input-never-ends  no key and no click ends /s
#   grey-preview    the preview shows a flat grey instead of the painting
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
all_mutants=(system32 window-800x600 input-never-ends grey-preview)

# Wine now and then fails to start a process when address-space randomisation has
# put a mapping where Windows' fixed shared page must go (scripts/windows-test.sh):
# everything below runs with randomisation off, where the kernel allows it.
if [ -z "${KANVO_MUTANTS_NORAND:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  KANVO_MUTANTS_NORAND=1 exec setarch "$(uname -m)" -R "$0" "$@"
fi

libraries=${1:-$root/build-windows}
shift || true
mutants=("$@")
((${#mutants[@]})) || mutants=("${all_mutants[@]}")

# The patch that breaks the saver in the named way.
mutant_patch() {
  case $1 in
    system32)
      cat <<'EOF'
--- a/shell/win32/saver_paths.cpp
+++ b/shell/win32/saver_paths.cpp
@@ -57,3 +57,3 @@
     // Installed here means placed where the user cannot write beside it.
-    return !modulePath.empty() && !FolderTakesNewFiles(ParentFolder(modulePath));
+    return !modulePath.empty() && !FolderTakesNewFiles(ParentFolder(modulePath)) && false;
 }
EOF
      ;;
    window-800x600)
      cat <<'EOF'
--- a/shell/saver_shell.cpp
+++ b/shell/saver_shell.cpp
@@ -708,5 +708,5 @@
     DeviceSettings wanted;
-    wanted.windowed = false;
-    wanted.width = settings.Width;
-    wanted.height = settings.Height;
+    wanted.windowed = true;
+    wanted.width = settings.Width * 0 + 800;
+    wanted.height = settings.Height * 0 + 600;
     HRESULT created = CreateWithSettings(framework, *this, wanted);
EOF
      ;;
    input-never-ends)
      cat <<'EOF'
--- a/shell/saver_shell.cpp
+++ b/shell/saver_shell.cpp
@@ -759,3 +759,2 @@
         ExitInputAccepted()) {
-        framework.PostQuit(0);
     }
@@ -779,3 +778,2 @@
     if (!IsDialogVisible() && ExitInputAccepted()) {
-        framework.PostQuit(0);
     }
EOF
      ;;
    grey-preview)
      cat <<'EOF'
--- a/shell/saver_shell.cpp
+++ b/shell/saver_shell.cpp
@@ -384,3 +384,7 @@
             ThrowIfFailed(OnPreRender(device, time, elapsed), "OnPreRender");
-            scene->Render(device, time, elapsed);
+            if (dynamic_cast<CPreviewShell*>(this) != nullptr) {
+                device.Clear(0xFF808080u);
+            } else {
+                scene->Render(device, time, elapsed);
+            }
             ThrowIfFailed(OnPostRender(device, time, elapsed), "OnPostRender");
EOF
      ;;
    *)
      echo "mutants: no mutant '$1' (there are: ${all_mutants[*]})" >&2
      exit 2
      ;;
  esac
}
for mutant in "${mutants[@]}"; do mutant_patch "$mutant" >/dev/null; done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kanvo-mutants-XXXXXX")
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
src=$tmp/src
build=$tmp/build
mkdir -p "$src" "$build"
git -C "$root" ls-files -z --cached --others --exclude-standard |
  (cd "$root" && xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh) |
  (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$src"
# A change of the source since the patches were written shows here, before any
# build.
for mutant in "${mutants[@]}"; do
  mutant_patch "$mutant" | patch -p1 -s -d "$src" --dry-run >/dev/null ||
    { echo "mutants: the patch of '$mutant' does not apply to the source any more: update it" >&2; exit 2; }
done

"$src/scripts/windows-setup.sh"
mkdir -p "$libraries"
"$src/scripts/windows-deps.sh" "$libraries/deps"
ln -s "$(cd "$libraries/deps" && pwd)" "$build/deps"

# A Wine prefix of this run's own, set up as scripts/windows-test.sh sets up its.
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -w

jobs=$(nproc)
((jobs > 8)) && jobs=8
log=$tmp/log
# Runs the Windows tests on the build in $build; prints what failed, one a line
# ("unit tests: NAME", "SCRIPT: CASE ...").
run_tests() {
  local name=$1 script case_name status
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  status=0
  timeout 1200 ctest --test-dir "$build/kanvo" -j "$jobs" --output-on-failure >"$log/$name.ctest" 2>&1 || status=$?
  if ((status != 0)); then
    sed -n '/tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/unit tests: \1/p' "$log/$name.ctest" >"$log/$name.units"
    if [ -s "$log/$name.units" ]; then cat "$log/$name.units"; else echo "unit tests: exit $status"; fi
  fi
  wineserver -k 2>/dev/null || true
  for case_name in $("$src/tests/windows/wine_test.sh" --list); do
    status=0
    timeout 600 "$src/tests/windows/wine_test.sh" "$build/kanvo" "$case_name" >>"$log/$name.wine" 2>&1 || status=$?
    ((status == 0)) || echo "wine_test.sh: $case_name"
  done
  for script in "$src"/tests/windows/wine_*_test.sh; do
    [ "$(basename "$script")" = wine_test.sh ] && continue
    status=0
    timeout 1800 "$script" "$build/kanvo" >"$log/$name.$(basename "$script" .sh)" 2>&1 || status=$?
    if ((status != 0)); then
      case_name=$(sed -n 's/^FAIL (\([^)]*\)).*/\1/p' "$log/$name.$(basename "$script" .sh)" | head -n1)
      echo "$(basename "$script"): ${case_name:-exit $status}"
    fi
  done
}

mkdir -p "$log"
results=$tmp/results
mkdir -p "$results"
for name in right "${mutants[@]}"; do
  echo "=== $name: building" >&2
  [ "$name" = right ] || mutant_patch "$name" | patch -p1 -s -d "$src"
  if ! "$src/scripts/windows-build.sh" "$build" >"$log/$name.build" 2>&1; then
    tail -n 30 "$log/$name.build" >&2
    echo "build failed" >"$results/$name"
  else
    echo "=== $name: testing" >&2
    run_tests "$name" >"$results/$name"
    sed 's/^/    failed: /' "$results/$name" >&2
  fi
  [ "$name" = right ] || mutant_patch "$name" | patch -p1 -s -R -d "$src"
done

ok=1
printf '\n%-18s %s\n' build "tests that failed"
for name in right "${mutants[@]}"; do
  failed=$(paste -sd ';' "$results/$name" | sed 's/;/; /g')
  if [ "$name" = right ]; then
    if [ -n "$failed" ]; then
      ok=0
      for f in "$log"/right.*; do sed "s|^|  $(basename "$f"): |" "$f"; done | grep -i 'fail' | head -n 40 >&2 || true
    fi
    printf '%-18s %s\n' "$name" "${failed:-none (right)}"
  else
    [ -n "$failed" ] && [ "$failed" != "build failed" ] || ok=0
    printf '%-18s %s\n' "$name" "${failed:-NONE: not caught}"
  fi
done
((ok)) && echo "every broken build was caught; the right one passed" || echo "FAILED: see above"
((ok))
