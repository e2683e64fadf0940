#!/usr/bin/env bash
# Without a display each program (the demo and the test window) says so on
# standard error and ends with a non-zero status; bad options end it with
# status 2 before anything opens.
# Usage: no_display_e2e.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
fail() { echo "no_display: $*" >&2; exit 1; }
for program in tarvo-demo testwindow; do
demo="$1/bin/$program"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$(mktemp -d)" timeout 30 "$demo" 2>&1 >/dev/null)
status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$program: status $status without a display"
[ "$status" -lt 128 ] || fail "crashed without a display (status $status)"
echo "$err" | grep -qi 'display' || fail "no word about the display on standard error: $err"

for args in "--frames" "--frames 0" "--frames -3" "--frames 12x" "--bogus"; do
  # shellcheck disable=SC2086
  env -u DISPLAY timeout 10 "$demo" $args >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave status $status, not 2"
done
# A screenshot that could never be saved is refused before anything opens,
# with the reason.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
while IFS='|' read -r name reason; do
  err=$(env -u DISPLAY timeout 10 "$demo" --frames 1 --screenshot "$name" 2>&1 >/dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "--screenshot '$name' gave status $status, not 2"
  echo "$err" | grep -q "$reason" || fail "--screenshot '$name' did not say '$reason': $err"
done <<NAMES
$scratch/shot.jpg|must end in .png
$scratch/shot|must end in .png
$scratch/no/such/folder/shot.png|No such file or directory
NAMES
[ -z "$(ls -A "$scratch")" ] || fail "the checks left files behind: $(ls -A "$scratch")"
"$demo" --help | grep -q -- '--frames' || fail "--help does not list --frames"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
[ "$("$demo" --version)" = "$program $version" ] || fail "--version does not print '$program $version'"
done
echo "no_display: ok"
