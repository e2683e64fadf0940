#!/usr/bin/env bash
# The demo with a room whose walls have corners that are not numbers: an
# infinite x on the first wall vertex, and NaN on every 7th wall vertex.
# Such a room cannot be used (its walls would be holes for the camera and
# the light): the start ends with status 1 and one line naming the file and
# how many triangles are affected, before any light volume computation,
# and never with a crash or a hang. A huge but finite corner (x = 1e38) is
# a number: that room starts, computes its map and draws.
# Usage: hostile_room_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
unset DISPLAY
. "$source_dir/scripts/xvfb.sh"
out="$build/e2e/hostile_room"
fail() { echo "hostile_room: $*" >&2; exit 1; }
if [ ! -f "$build/data/Models/Room/Map.kgeo" ]; then
  echo "hostile_room: skipped, no generated data in $build/data"
  exit 77
fi
rm -rf "$out"
mkdir -p "$out/home"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"

# Rewrites the position x of wall vertices (batch 1) of a model file:
# "inf" the first one, "nan7" every 7th; prints the triangles touched.
corrupt() {  # in out kind
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
src, dst, kind = sys.argv[1:4]
data = bytearray(open(src, 'rb').read())
batches = struct.unpack_from('<I', data, 4)[0]
at = 8
for b in range(batches):
    nv, ni, vs, isz, prim, na = struct.unpack_from('<6I', data, at)
    at += 24 + 20 * na
    vertices = at
    at += vs * nv
    indices = at
    at += isz * ni
    if b != 1:
        continue
    bad = set(range(0, nv, 7)) if kind == 'nan7' else set([0])
    value = {'inf': float('inf'), 'nan7': float('nan'), 'huge': 1e38}[kind]
    for v in bad:
        struct.pack_into('<f', data, vertices + v * vs, value)
    fmt = '<H' if isz == 2 else '<I'
    idx = [struct.unpack_from(fmt, data, indices + i * isz)[0] for i in range(ni)]
    touched = sum(1 for t in range(0, ni - 2, 3) if bad & set(idx[t:t + 3]))
    print(touched)
open(dst, 'wb').write(data)
PY
}

for kind in inf nan7; do
  tree="$out/$kind"
  cp -r "$build/data" "$tree"
  rm -f "$tree/assets.stamp" "$tree/Demo/lightMap.dds"
  count=$(corrupt "$build/data/Models/Room/Map.kgeo" "$tree/Models/Room/Map.kgeo" "$kind")
  [ "$count" -gt 0 ] || fail "$kind: no triangle was changed"
  status=0
  (cd "$tree/Demo" && timeout 300 "$build/bin/tarvo-demo" --no-dialogs --frames 3 >"$out/$kind.log" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "$kind: status $status, not 1: $(tail -c 2000 "$out/$kind.log")"
  grep -q "Map.kgeo holds $count triangle(s) with a corner that is not a finite number" "$out/$kind.log" ||
    fail "$kind: no line naming Map.kgeo and its $count triangles: $(tail -c 2000 "$out/$kind.log")"
  if grep -q "Precomputing" "$out/$kind.log"; then fail "$kind: the light volume map was computed for it"; fi
  [ ! -e "$tree/Demo/lightMap.dds" ] || fail "$kind: a cache was written"
  echo "hostile_room: $kind: $(grep -m1 'Map.kgeo holds' "$out/$kind.log")"
  rm -rf "$tree"
done
tree="$out/huge"
cp -r "$build/data" "$tree"
rm -f "$tree/assets.stamp" "$tree/Demo/lightMap.dds"
corrupt "$build/data/Models/Room/Map.kgeo" "$tree/Models/Room/Map.kgeo" huge >/dev/null
status=0
(cd "$tree/Demo" && timeout 900 "$build/bin/tarvo-demo" --no-dialogs --frames 3 --screenshot "$out/huge.png" \
  >"$out/huge.log" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "huge: status $status, not 0: $(tail -c 2000 "$out/huge.log")"
[ -s "$out/huge.png" ] && [ -s "$tree/Demo/lightMap.dds" ] || fail "huge: no picture or no map"
echo "hostile_room: huge: status 0, the map computed"
rm -rf "$tree"
echo "hostile_room: ok"
