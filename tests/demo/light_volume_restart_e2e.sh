#!/usr/bin/env bash
# The light volume map belongs to the scene, not to a window: Alt+Enter
# while the first start computes it switches to fullscreen and the same
# computation goes on in the new window (no "not finished", no second
# "Precomputing"); with a cache that cannot be written (lightMap.dds is a
# folder), a window made after the map is done only uploads it (no third
# computation). The program then quits with 0.
# Usage: light_volume_restart_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"

out="$build/e2e/light_volume_restart"
fail() { echo "light_volume_restart: $*" >&2; echo "--- its standard error:" >&2; cat "$out/stderr.txt" >&2 || true; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ]; then
  echo "light_volume_restart: skipped, no generated data in $build/data"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/home" "$out/data/Demo"
cp "$build/data/Demo/"*.shd "$build/data/Demo/ufoPath.pth" "$out/data/Demo/"
ln -s "$build/data/Models" "$out/data/Models"
ln -s "$build/data/Textures" "$out/data/Textures"
# Neither readable nor writable as a cache, whoever runs the test.
mkdir "$out/data/Demo/lightMap.dds"
cd "$out/data/Demo"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"

"$build/bin/tarvo-demo" --no-dialogs >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; tarvo_xvfb_stop || true' EXIT
count() { grep -c "$1" "$out/stderr.txt" || true; }
title() { xdotool getwindowname "$1" 2>/dev/null || true; }  # empty once the window is gone
window() {  # the program's visible window whose title matches, if any
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
    if title "$w" | grep -Eq "$1"; then echo "$w"; return; fi
  done
}

# The notice comes just before the computation starts.
for _ in $(seq 1 600); do
  [ "$(count Precomputing)" -ge 1 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before computing the map"
  sleep 0.05
done
[ "$(count Precomputing)" -ge 1 ] || fail "no notice of the computation"
[ "$(count 'map took')" -eq 0 ] || fail "the map was done before the test could switch (too quick to test)"
wid=$(window '^800x600$')
[ -n "$wid" ] || fail "no 800x600 window while computing"
# Keys go to the window under the pointer (no window manager here).
xdotool mousemove 400 300
xdotool key alt+Return

# The fullscreen window appears while the computation goes on.
full=
for _ in $(seq 1 600); do
  full=$(window '^[0-9]+x[0-9]+$')
  if [ -n "$full" ] && [ "$(title "$full")" != "800x600" ] && [ -n "$(title "$full")" ]; then break; fi
  full=
  kill -0 "$pid" 2>/dev/null || fail "the program ended after Alt+Enter"
  sleep 0.05
done
[ -n "$full" ] || fail "Alt+Enter during the computation made no fullscreen window"
for _ in $(seq 1 6000); do
  [ "$(count 'map took')" -ge 1 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before the map was done"
  sleep 0.1
done
[ "$(count 'map took')" -eq 1 ] || fail "the map was never finished"
[ "$(count 'not finished')" -eq 0 ] || fail "the switch threw the computation away"
[ "$(count Precomputing)" -eq 1 ] || fail "the map was computed again after the switch"
[ "$(count 'could not be written')" -eq 1 ] || fail "the unwritable cache was not reported once"

# Back to a window: the map is uploaded again, not computed.
sleep 0.5
xdotool mousemove 400 300
xdotool key alt+Return
back=
for _ in $(seq 1 600); do
  back=$(window '^800x600$')
  [ -n "$back" ] && break
  sleep 0.05
done
[ -n "$back" ] || fail "Alt+Enter did not come back to the 800x600 window"
sleep 1
[ "$(count Precomputing)" -eq 1 ] || fail "a new window computed the map again"
[ "$(count 'map took')" -eq 1 ] || fail "a new window computed the map again"

xdotool mousemove 400 300
xdotool key Escape
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not quit"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
# The whole run's output: a computation the new window started late, after
# the check above, shows here.
[ "$(count Precomputing)" -eq 1 ] && [ "$(count 'map took')" -eq 1 ] || fail "a new window computed the map again"
echo "light_volume_restart: ok"
