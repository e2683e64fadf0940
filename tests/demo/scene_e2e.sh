#!/usr/bin/env bash
# The demo with the generated data, as a viewer starts it: Escape during
# the light volume computation quits with 0 and leaves no cache; the first
# whole start computes the map and writes lightMap.dds, the next start
# reads it unchanged; the start view then shows a bright flame, a lit floor
# near the light, the aisle floor darker where the map has it in a pier's
# shadow than where the light falls through the arch, and the saucer
# where its path puts it (the one difference to the same frame drawn
# without the saucer's model). The pictures stay in BUILD_DIR/e2e/scene.
# Usage: scene_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"

out="$build/e2e/scene"
fail() { echo "scene: $*" >&2; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ]; then
  echo "scene: skipped, no generated data in $build/data"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/home"
cp -r "$build/data" "$out/data"
rm -f "$out/data/Demo/lightMap.dds" "$out/data/assets.stamp"
cd "$out/data/Demo"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
# A fixed clock step: the same frames, particles and saucer in every run.
run() { timeout 900 "$build/bin/tarvo-demo" --no-dialogs --time-step 0.02 "$@"; }

# Escape while the map is being computed: the program ends with 0 at once
# and leaves no cache (nor a temporary file) behind.
# Started directly, so that $! is the program whose window is searched for.
"$build/bin/tarvo-demo" --no-dialogs >"$out/cancel.out" 2>"$out/cancel.err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; tarvo_xvfb_stop || true' EXIT
# Each wait ends with its event; the minute is only a guard against a hang
# (a loaded machine can take many seconds to show the window or to end).
until=$((SECONDS + 60))
while [ "$SECONDS" -lt "$until" ]; do
  wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
until=$((SECONDS + 60))
while [ "$SECONDS" -lt "$until" ]; do
  kill -0 "$pid" 2>/dev/null || break
  [ -n "$wid" ] && xdotool key --window "$wid" Escape 2>/dev/null || true
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
status=0
wait "$pid" || status=$?
trap tarvo_xvfb_stop EXIT
[ "$status" -eq 0 ] || fail "Escape during the computation ended with $status: $(cat "$out/cancel.err")"
if grep -q "was not finished" "$out/cancel.err"; then
  [ -z "$(ls -A .  | grep -i lightmap)" ] || fail "a cancelled computation left $(ls -A . | grep -i lightmap)"
  echo "scene: Escape during the computation quit and left no cache"
else
  # The map was done before the key arrived; the rest of the test does
  # not depend on it.
  echo "scene: the computation finished before Escape arrived; cancelling not seen"
  rm -f lightMap.dds
fi

run --frames 3 --screenshot "$out/first.png" 2>"$out/first.err" || fail "the first start failed: $(cat "$out/first.err")"
grep -q "Precomputing the light volume map." "$out/first.err" || fail "the first start showed no notice"
[ -s lightMap.dds ] || fail "the first start wrote no lightMap.dds"
ls -A . | grep -q '\.tmp\|~$' && fail "a temporary file was left: $(ls -A .)"
before=$(md5sum < lightMap.dds)

run --frames 50 --screenshot "$out/start.png" 2>"$out/start.err" || fail "the second start failed: $(cat "$out/start.err")"
grep -q "Precomputing" "$out/start.err" && fail "the second start computed the map again"
[ "$(md5sum < lightMap.dds)" = "$before" ] || fail "the second start changed lightMap.dds"
time=$(sed -n 's/.*last frame at time \([0-9.]*\) s.*/\1/p' "$out/start.err")
[ -n "$time" ] || fail "no time of the last frame: $(cat "$out/start.err")"

mv ../Models/UFO2.kgeo "$out/UFO2.kgeo"
run --frames 50 --screenshot "$out/nosaucer.png" 2>"$out/nosaucer.err" || fail "the start without the saucer failed"
mv "$out/UFO2.kgeo" ../Models/UFO2.kgeo

"$build/bin/imgconv" "$out/start.png" "$out/start.bmp"
"$build/bin/imgconv" "$out/nosaucer.png" "$out/nosaucer.bmp"
python3 "$source_dir/tests/demo/scene_check.py" "$out/start.bmp" "$out/nosaucer.bmp" ufoPath.pth "$time" lightMap.dds \
  || fail "the start view is not right (pictures in $out)"
echo "scene: ok (pictures in $out)"
