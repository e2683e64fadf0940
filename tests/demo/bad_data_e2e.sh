#!/usr/bin/env bash
# The demo with each of its data files removed, and cut short, in turn: a
# file the scene cannot do without ends the start with status 1 and the
# error box's lines (on standard error here) naming it; a file with a
# defined fallback (the font, the saucer, the path) leaves the demo running
# to status 0; a torn light volume cache is computed again; without Models
# the room cannot be opened, and with no data folder near one message names
# the folders looked in. Never a crash.
# Usage: bad_data_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"

out="$build/e2e/bad_data"
fail() { echo "bad_data: $*" >&2; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ]; then
  echo "bad_data: skipped, no generated data in $build/data"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/home"
cp -r "$build/data" "$out/good"
rm -f "$out/good/assets.stamp"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
run() {  # data folder, log file
  (cd "$1/Demo" && timeout 900 "$build/bin/tarvo-demo" --no-dialogs --frames 3 >"$2" 2>&1)
}

# One good start makes the light volume cache that every other run reuses.
status=0
run "$out/good" "$out/good.log" || status=$?
[ "$status" -eq 0 ] || fail "the good data tree ends with $status: $(cat "$out/good.log")"
[ -s "$out/good/Demo/lightMap.dds" ] || fail "no lightMap.dds"

# file (relative to the data tree), expected status, text the output must hold
cases=(
  "Models/Room/Map.kgeo|1|Map.kgeo"
  "Models/UFO2.kgeo|0|"
  "Demo/ufoPath.pth|0|ufoPath.pth"
  "Demo/lighting.shd|1|lighting.shd"
  "Demo/smoke.shd|1|smoke.shd"
  "Demo/ufo.shd|1|ufo.shd"
  "Textures/floor.dds|1|floor.dds"
  "Textures/floorBump.png|1|floorBump.png"
  "Textures/synbr05.dds|1|synbr05.dds"
  "Textures/synbr01Bump.png|1|synbr01Bump.png"
  "Textures/stone34.dds|1|stone34.dds"
  "Textures/stone34Bump.png|1|stone34Bump.png"
  "Textures/Particle.png|1|Particle.png"
  "Textures/ufo.dds|1|ufo.dds"
  "Textures/Fonts/Future.font|0|"
  "Textures/Fonts/Future.dds|0|"
)
# One damaged tree: its own copy, one run, a verdict in $out/result.N.
check_case() {  # n file expected text damage
  local n=$1 file=$2 expected=$3 text=$4 damage=$5
  local tree="$out/tree$n" log status=0
  cp -r "$out/good" "$tree"
  if [ "$damage" = removed ]; then
    rm "$tree/$file"
  else
    truncate -s $(( $(stat -c %s "$tree/$file") / 2 )) "$tree/$file"
  fi
  log="$out/$(echo "$file" | tr / _).$damage.log"
  run "$tree" "$log" || status=$?
  rm -rf "$tree"
  local verdict="ok      $file $damage: status $status"
  # A shader cut in half may still compile; a short font or saucer is drawn as far as it goes.
  if [ "$status" -ge 128 ]; then
    verdict="FAILED  $file $damage: crashed (status $status): $(tail -5 "$log")"
  elif [ "$status" -eq 124 ]; then
    verdict="FAILED  $file $damage: the program hung"
  elif { [ "$damage" = removed ] || [ "$expected" -eq 0 ]; } && [ "$status" -ne "$expected" ]; then
    verdict="FAILED  $file $damage: status $status, not $expected: $(cat "$log")"
  elif [ "$status" -ne 0 ] && [ -n "$text" ] && ! grep -q "$text" "$log"; then
    verdict="FAILED  $file $damage: the output does not name $text: $(cat "$log")"
  elif grep -q "Precomputing" "$log"; then
    verdict="FAILED  $file $damage: the light volume map was computed again"
  fi
  echo "$verdict" >"$out/result.$n"
}

# A few at a time: each run loads the whole scene, which takes a while in
# the sanitizer build.
# The private Xvfb is a child too: only the cases' own processes are waited for.
n=0
pids=()
for entry in "${cases[@]}"; do
  IFS='|' read -r file expected text <<<"$entry"
  for damage in removed short; do
    n=$((n + 1))
    if [ "${#pids[@]}" -ge 4 ]; then
      wait "${pids[0]}" || true
      pids=("${pids[@]:1}")
    fi
    check_case "$n" "$file" "$expected" "$text" "$damage" &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do wait "$pid" || true; done
for i in $(seq 1 "$n"); do
  [ -f "$out/result.$i" ] || fail "case $i gave no verdict"
  cat "$out/result.$i"
done
grep -h '^FAILED' "$out"/result.* >/dev/null && fail "$(grep -h '^FAILED' "$out"/result.* | head -3)"

# A torn cache is not a map: it is computed again and written whole.
tree="$out/torn"
cp -r "$out/good" "$tree"
truncate -s 1000 "$tree/Demo/lightMap.dds"
status=0
run "$tree" "$out/torn.log" || status=$?
[ "$status" -eq 0 ] || fail "a torn cache ends with $status: $(cat "$out/torn.log")"
grep -q "Precomputing" "$out/torn.log" || fail "a torn cache was not computed again"
cmp -s "$tree/Demo/lightMap.dds" "$out/good/Demo/lightMap.dds" || fail "the map computed again differs"
echo "ok      torn lightMap.dds: computed again, the same bytes"
rm -rf "$tree"
# A cache that cannot be the map is refused at once with one line saying
# why, and the map is computed again (the run is stopped once that began):
# a FIFO at its name (which no reader may wait on), and a cache whose header
# is right but whose voxels are not the ones it was written with.
for kind in fifo zeroed; do
  tree="$out/cache-$kind"
  cp -r "$out/good" "$tree"
  if [ "$kind" = fifo ]; then
    rm "$tree/Demo/lightMap.dds"
    mkfifo "$tree/Demo/lightMap.dds"
    text='lightMap.dds is not used: it is not a regular file'
  else
    dd if=/dev/zero of="$tree/Demo/lightMap.dds" bs=4096 seek=1 count=255 conv=notrunc status=none
    dd if=/dev/zero of="$tree/Demo/lightMap.dds" bs=128 seek=1 count=32 conv=notrunc status=none
    text='lightMap.dds is not used: its voxels do not match their checksum'
  fi
  log="$out/cache-$kind.log"
  (cd "$tree/Demo" && exec "$build/bin/tarvo-demo" --no-dialogs --frames 3 >"$log" 2>&1) &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q "Precomputing" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -q "$text" "$log" || fail "a $kind cache was not refused with its reason: $(head -c 2000 "$log")"
  grep -q "Precomputing" "$log" || fail "a $kind cache did not lead to computing the map again: $(head -c 2000 "$log")"
  [ "$(grep -c 'lightMap.dds is not used' "$log")" -eq 1 ] || fail "not one line for the $kind cache"
  echo "ok      $kind lightMap.dds: $(grep -m1 'lightMap.dds is not used' "$log")"
  rm -rf "$tree"
done

# A shader file that is no shader file says what is wrong with the file,
# not that it did not compile.
for kind in nomarkers oversized; do
  tree="$out/$kind"
  cp -r "$out/good" "$tree"
  if [ "$kind" = nomarkers ]; then
    printf 'void main() { gl_FragColor = vec4(1.0); }\n' >"$tree/Demo/lighting.shd"
    text='No "\[Vertex shader\]" or "\[Fragment shader\]" section in "lighting.shd"'
  else
    truncate -s 17M "$tree/Demo/lighting.shd"
    text='lighting.shd": it is larger than a shader file can be (16 MiB)'
  fi
  status=0
  run "$tree" "$out/$kind.log" || status=$?
  [ "$status" -eq 1 ] || fail "a $kind shader ends with $status: $(cat "$out/$kind.log")"
  grep -q "$text" "$out/$kind.log" || fail "a $kind shader is not named as such: $(cat "$out/$kind.log")"
  if grep -q "did not compile or link" "$out/$kind.log"; then fail "a $kind shader is said not to compile"; fi
  echo "ok      $kind lighting.shd: $(grep -m1 "lighting.shd" "$out/$kind.log")"
  rm -rf "$tree"
done

# The whole Models folder missing: the room's file cannot be opened, said
# as such (not as a room of 0 batches).
tree="$out/no_models"
cp -r "$out/good" "$tree"
rm -rf "$tree/Models"
status=0
run "$tree" "$out/no_models.log" || status=$?
[ "$status" -eq 1 ] || fail "without Models the demo ends with $status: $(cat "$out/no_models.log")"
grep -q "Map.kgeo cannot be opened" "$out/no_models.log" || fail "without Models: $(cat "$out/no_models.log")"
echo "ok      no Models folder: $(grep -m1 'Map.kgeo' "$out/no_models.log")"
rm -rf "$tree"

# No data anywhere near (a program copied alone into an empty folder, and
# started there): one message names every folder it looked in.
mkdir -p "$out/alone/bin"
cp "$build/bin/tarvo-demo" "$out/alone/bin/"
alone=$(cd "$out/alone" && pwd -P)  # as the system names the program's place
status=0
(cd "$out/alone" && timeout 60 ./bin/tarvo-demo --no-dialogs --frames 3 >"$out/alone.log" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "without data the demo ends with $status: $(cat "$out/alone.log")"
for folder in "$alone" "$alone/bin" "$alone/share/tarvo/Demo" "$alone/data/Demo"; do
  grep -qF "$folder" "$out/alone.log" || fail "the message does not name $folder: $(cat "$out/alone.log")"
done
[ "$(grep -c 'looked in' "$out/alone.log")" -eq 1 ] || fail "not one message: $(cat "$out/alone.log")"
echo "ok      no data folder: one message naming the folders looked in"
rm -rf "$out/alone"
echo "bad_data: ok"
