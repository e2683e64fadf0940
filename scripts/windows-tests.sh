#!/usr/bin/env bash
# Runs the Windows test programs of a cross build under Wine: every unit
# and GL test program, then the end-to-end run of the program. Needs a
# display (test.sh's Xvfb, or . scripts/xvfb.sh); one wineserver serves the
# whole run. Prints one closing line "N passed, N failed".
# Usage: scripts/windows-tests.sh [BUILD_DIR]   (default build/windows)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
[ -n "${DISPLAY:-}" ] || . scripts/xvfb.sh
. scripts/wine-env.sh
tarvo_wine_start "$build"
trap 'tarvo_wine_stop; tarvo_xvfb_stop 2>/dev/null || true' EXIT

passed=0
failed=0
logs=$build/test-logs
mkdir -p "$logs"
# The programs run in the build folder, as ctest runs the native ones.
# The test programs this build makes (not whatever an older one left).
programs=$(ninja -C "$build" -t targets all | sed -n -E 's@^bin/([A-Za-z0-9_]*_(tests|gltests))[.]exe:.*@\1@p' | sort -u)
for name in $programs; do
  log=$logs/$name.log
  start=$(date +%s)
  (cd "$build" && timeout 600 wine "bin/$name.exe" --gtest_color=no) >"$log" 2>&1
  status=$?
  count=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -n1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -n1)
  passed=$((passed + ${count:-0}))
  if [ "$status" -ne 0 ] || [ -n "$bad" ]; then
    failed=$((failed + ${bad:-1}))
    echo "windows-tests: $name failed (status $status), see $log" >&2
    grep -E '^\[  FAILED  \]|Failure|wine: ' "$log" | head -40 >&2
  fi
  echo "windows-tests: $name: ${count:-0} passed, ${bad:-0} failed in $(( $(date +%s) - start ))s"
done

for script in tests/windows/*_wine.sh; do
  [ -f "$script" ] || continue
  name=$(basename "$script" .sh)
  if bash "$script" "$build" "$PWD" >"$logs/$name.log" 2>&1; then
    passed=$((passed + 1))
    echo "windows-tests: $name: ok"
  else
    failed=$((failed + 1))
    echo "windows-tests: $name failed, see $logs/$name.log" >&2
    tail -n 30 "$logs/$name.log" >&2
  fi
done

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
